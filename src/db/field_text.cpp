// field_text.cpp — text, truth and date-time forms of field values; see
// field_text.h.
#include "db/field_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/db_error.h"
#include "jet/value_format.h"

namespace vsu::db {
namespace {

FormatSettings& Settings() {
  static FormatSettings settings;
  return settings;
}

void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Lays out significant digits `digits` (no dot) with decimal exponent `exp`
// (value = d.ddd × 10^exp) the way Delphi's general float format does.
std::string LayOut(bool negative, std::string digits, int exp) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (negative) out.push_back('-');
  if (exp >= 15 || exp < -5) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    if (exp < 0) out.push_back('-');
    out += std::to_string(exp < 0 ? -exp : exp);
    return out;
  }
  if (exp >= 0) {
    const size_t int_len = static_cast<size_t>(exp) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
    } else {
      out.append(digits, 0, int_len);
      out.push_back('.');
      out.append(digits, int_len, std::string::npos);
    }
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  }
  return out;
}

// Splits to_chars' scientific output "d.ddde+XX" into digits and exponent.
void SplitScientific(std::string_view s, std::string& digits, int& exp) {
  digits.clear();
  size_t i = 0;
  for (; i < s.size() && s[i] != 'e'; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits.push_back(s[i]);
  exp = 0;
  if (i < s.size()) {
    std::string_view e = s.substr(i + 1);
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp);
  }
}

template <typename T>
std::string FormatReal(T value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  const bool negative = value < 0;
  const T magnitude = negative ? -value : value;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string digits;
  int exp = 0;
  SplitScientific(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), digits, exp);
  if (digits.size() > 15) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(magnitude),
                      std::chars_format::scientific, 14);
    SplitScientific(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), digits, exp);
  }
  return LayOut(negative, digits, exp);
}

std::string TypeName(const jet::Value& v) { return jet::ColumnTypeName(v.type()); }

}  // namespace

const FormatSettings& GetFormatSettings() { return Settings(); }
void SetFormatSettings(const FormatSettings& settings) { Settings() = settings; }

std::string FormatNumberText(double value) { return FormatReal(value); }

std::string FormatDateTimeText(double days, const FormatSettings& settings) {
  const jet::DateTimeParts p = jet::SplitDateTime(days);
  const bool has_time = p.hour != 0 || p.minute != 0 || p.second != 0;
  std::string out;
  auto render = [&](std::string_view fmt) {
    bool after_hour = false;
    size_t i = 0;
    while (i < fmt.size()) {
      const char c = fmt[i];
      if (c == '"' || c == '\'') {
        const size_t close = fmt.find(c, i + 1);
        const size_t end = close == std::string_view::npos ? fmt.size() : close;
        out.append(fmt.substr(i + 1, end - i - 1));
        i = end == fmt.size() ? end : end + 1;
        continue;
      }
      const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      size_t run = 1;
      while (i + run < fmt.size() &&
             (fmt[i + run] == c || fmt[i + run] == (lower == c ? c - 32 : lower)))
        ++run;
      switch (lower) {
        case 'y':
          if (run >= 3) AppendNumber(out, p.year, 4);
          else AppendNumber(out, p.year % 100, 2);
          after_hour = false;
          break;
        case 'm':
          if (after_hour) AppendNumber(out, p.minute, run >= 2 ? 2 : 1);
          else AppendNumber(out, p.month, run >= 2 ? 2 : 1);
          after_hour = false;
          break;
        case 'd':
          AppendNumber(out, p.day, run >= 2 ? 2 : 1);
          after_hour = false;
          break;
        case 'h':
          AppendNumber(out, p.hour, run >= 2 ? 2 : 1);
          after_hour = true;
          break;
        case 'n':
          AppendNumber(out, p.minute, run >= 2 ? 2 : 1);
          after_hour = false;
          break;
        case 's':
          AppendNumber(out, p.second, run >= 2 ? 2 : 1);
          after_hour = false;
          break;
        default:
          out.append(run, c);
          break;
      }
      i += run;
    }
  };
  render(settings.short_date_format);
  if (has_time) {
    out.push_back(' ');
    render(settings.long_time_format);
  }
  return out;
}

std::string ValueText(const jet::Value& v, const FormatSettings& settings) {
  using jet::ColumnType;
  if (v.is_null()) return {};
  switch (v.type()) {
    case ColumnType::kText:
    case ColumnType::kMemo:
    case ColumnType::kBinary:
    case ColumnType::kOle:
      return v.AsString();
    case ColumnType::kBoolean:
      return v.AsBool() ? "True" : "False";
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
      return std::to_string(v.AsInt());
    case ColumnType::kFloat:
      return FormatReal(v.AsFloat());
    case ColumnType::kDouble:
      return FormatReal(v.AsDouble());
    case ColumnType::kCurrency:
      return jet::FormatCurrency(v.AsCurrencyScaled());
    case ColumnType::kDecimal:
      return jet::FormatDecimal(v.AsDecimal());
    case ColumnType::kDateTime:
      return FormatDateTimeText(v.AsDateTime(), settings);
    case ColumnType::kGuid:
      return jet::FormatGuid(v.AsGuid());
    case ColumnType::kUnknown:
      break;
  }
  return {};
}

bool ValueBool(const jet::Value& v, std::string_view field_name) {
  using jet::ColumnType;
  if (v.is_null()) return false;
  switch (v.type()) {
    case ColumnType::kBoolean:
      return v.AsBool();
    case ColumnType::kText:
    case ColumnType::kMemo: {
      const std::string& s = v.AsString();
      if (!s.empty()) {
        const char c = s[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return true;
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return false;
      }
      throw EDatabaseError("'" + s + "' is not a valid boolean value for field '" +
                           std::string(field_name) + "'");
    }
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
    case ColumnType::kCurrency:
    case ColumnType::kFloat:
    case ColumnType::kDouble:
    case ColumnType::kDecimal:
      return v.ToDouble() != 0;
    default:
      throw EDatabaseError("Field '" + std::string(field_name) + "' (" + TypeName(v) +
                           ") cannot be read as a truth value");
  }
}

double ValueDateTime(const jet::Value& v, std::string_view field_name,
                     const FormatSettings& settings) {
  using jet::ColumnType;
  if (v.is_null()) return 0;
  switch (v.type()) {
    case ColumnType::kDateTime:
      return v.AsDateTime();
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
    case ColumnType::kCurrency:
    case ColumnType::kFloat:
    case ColumnType::kDouble:
    case ColumnType::kDecimal:
      return v.ToDouble();
    case ColumnType::kText:
    case ColumnType::kMemo: {
      // The order of year, month and day follows the short date format.
      std::string order;
      for (char c : settings.short_date_format) {
        const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos)
          order.push_back(l);
      }
      if (order.size() != 3) order = "ymd";
      const std::string& s = v.AsString();
      int nums[6] = {0, 0, 0, 0, 0, 0};
      int count = 0;
      size_t i = 0;
      while (i < s.size() && count < 6) {
        if (s[i] >= '0' && s[i] <= '9') {
          int value = 0;
          auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), value);
          if (ec != std::errc()) break;
          nums[count++] = value;
          i = static_cast<size_t>(end - s.data());
        } else {
          ++i;
        }
      }
      if (count == 3 || count >= 5) {
        jet::DateTimeParts p;
        for (int k = 0; k < 3; ++k) {
          if (order[k] == 'y') p.year = nums[k];
          else if (order[k] == 'm') p.month = nums[k];
          else p.day = nums[k];
        }
        if (p.year < 100) p.year += p.year < 50 ? 2000 : 1900;
        p.hour = nums[3], p.minute = nums[4], p.second = nums[5];
        if (p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31 && p.hour < 24 &&
            p.minute < 60 && p.second < 60)
          return jet::JoinDateTime(p);
      }
      throw EDatabaseError("'" + s + "' is not a valid date and time for field '" +
                           std::string(field_name) + "'");
    }
    default:
      throw EDatabaseError("Field '" + std::string(field_name) + "' (" + TypeName(v) +
                           ") cannot be read as a date and time");
  }
}

}  // namespace vsu::db
