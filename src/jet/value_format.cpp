// value_format.cpp — locale-independent text forms of values.
#include "jet/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/date_time.h"

namespace vsu::jet {

namespace {

constexpr int64_t kJetEpochFrom1970 = kOleEpochFrom1970;  // 1899-12-30
constexpr double kMinDays = -693593.0;          // 0001-01-01
constexpr double kMaxDays = 2958465.0 + 86399.0 / 86400.0;  // 9999-12-31 23:59:59

void Append2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// Exact decimal digits of a 128-bit magnitude.
std::string Digits128(uint64_t hi, uint64_t lo) {
  if (hi == 0) return std::to_string(lo);
  uint32_t w[4] = {uint32_t(hi >> 32), uint32_t(hi), uint32_t(lo >> 32), uint32_t(lo)};
  std::string rev;
  for (;;) {
    bool zero = true;
    uint64_t rem = 0;
    for (uint32_t& x : w) {
      uint64_t cur = (rem << 32) | x;
      x = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
      if (x) zero = false;
    }
    rev.push_back(static_cast<char>('0' + rem));
    if (zero) break;
  }
  return std::string(rev.rbegin(), rev.rend());
}

// Places a decimal point `scale` digits from the right and drops trailing
// fractional zeros.
std::string ScaleDigits(std::string digits, unsigned scale, bool negative) {
  if (scale > 0) {
    if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    digits.insert(digits.size() - scale, 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return digits;
}

}  // namespace

DateTimeParts SplitDateTime(double days) {
  if (!std::isfinite(days)) days = 0;
  if (days < kMinDays) days = kMinDays;
  if (days > kMaxDays) days = kMaxDays;
  double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  int64_t secs = std::llround(std::fabs(days - whole) * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    day += days < 0 ? -1 : 1;
  }
  DateTimeParts p;
  CivilFromDays(day + kJetEpochFrom1970, p.year, p.month, p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

double JoinDateTime(const DateTimeParts& p) {
  int64_t day = DaysFromCivil(p.year, p.month, p.day) - kJetEpochFrom1970;
  double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
  // Before 1899-12-30 the fraction counts away from zero.
  return day < 0 ? static_cast<double>(day) - frac : static_cast<double>(day) + frac;
}

std::string FormatDateTime(double days, bool time_only_when_set) {
  DateTimeParts p = SplitDateTime(days);
  std::string out;
  out.reserve(19);
  int y = p.year;
  out.push_back(static_cast<char>('0' + y / 1000 % 10));
  out.push_back(static_cast<char>('0' + y / 100 % 10));
  Append2(out, y % 100);
  out.push_back('-');
  Append2(out, p.month);
  out.push_back('-');
  Append2(out, p.day);
  if (time_only_when_set && p.hour == 0 && p.minute == 0 && p.second == 0) return out;
  out.push_back(' ');
  Append2(out, p.hour);
  out.push_back(':');
  Append2(out, p.minute);
  out.push_back(':');
  Append2(out, p.second);
  return out;
}

std::string FormatDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string FormatFloat(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  if (f == 0) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string FormatCurrency(int64_t scaled) {
  bool neg = scaled < 0;
  uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  return ScaleDigits(std::to_string(mag), 4, neg);
}

std::string FormatDecimal(const DecimalValue& d) {
  return ScaleDigits(Digits128(d.hi, d.lo), d.scale, d.negative);
}

std::string FormatGuid(const GuidBytes& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11],
                g[12], g[13], g[14], g[15]);
  return buf;
}

std::string HexBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

void AppendForExport(const Value& v, std::string& out) {
  if (v.is_null()) return;
  switch (v.type()) {
    case ColumnType::kBoolean: out.push_back(v.AsBool() ? '1' : '0'); return;
    case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.AsInt());
      out.append(buf, r.ptr);
      return;
    }
    case ColumnType::kCurrency: out += FormatCurrency(v.AsCurrencyScaled()); return;
    case ColumnType::kFloat: out += FormatFloat(v.AsFloat()); return;
    case ColumnType::kDouble: out += FormatDouble(v.AsDouble()); return;
    case ColumnType::kDateTime: out += FormatDateTime(v.AsDateTime()); return;
    case ColumnType::kBinary: case ColumnType::kOle: {
      static const char kHex[] = "0123456789ABCDEF";
      const std::string& b = v.AsString();
      size_t at = out.size();
      out.resize(at + b.size() * 2);
      for (unsigned char c : b) {
        out[at++] = kHex[c >> 4];
        out[at++] = kHex[c & 15];
      }
      return;
    }
    case ColumnType::kText: case ColumnType::kMemo: out += v.AsString(); return;
    case ColumnType::kGuid: out += FormatGuid(v.AsGuid()); return;
    case ColumnType::kDecimal: out += FormatDecimal(v.AsDecimal()); return;
    default: return;
  }
}

std::string FormatForExport(const Value& v) {
  std::string s;
  AppendForExport(v, s);
  return s;
}

}  // namespace vsu::jet
