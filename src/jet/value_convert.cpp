// value_convert.cpp — values converted to a column's type (see value_convert.h).
#include "jet/value_convert.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "jet/jet_error.h"
#include "jet/value_format.h"

namespace vsu::jet {

namespace {

[[noreturn]] void Mismatch(const ColumnDef& c, const Value& v, const std::string& file, const std::string& why = {}) {
  throw JetUsageError(file, "Data type mismatch: column " + c.name + " (" + ColumnTypeName(c.type) +
                                ") cannot take a " + ColumnTypeName(v.type()) + " value" +
                                (why.empty() ? "" : " (" + why + ")"));
}

bool IsNumeric(ColumnType t) {
  switch (t) {
    case ColumnType::kBoolean: case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32:
    case ColumnType::kCurrency: case ColumnType::kFloat: case ColumnType::kDouble: case ColumnType::kDateTime:
    case ColumnType::kDecimal:
      return true;
    default:
      return false;
  }
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool ParseNumber(const std::string& text, double& out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(out);
}

bool ParseDate(const std::string& text, double& out) {
  const std::string t = Trim(text);
  DateTimeParts p;
  char s1 = 0, s2 = 0;
  int n = 0;
  if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &p.year, &s1, &p.month, &s2, &p.day, &n) != 5 || s1 != s2 ||
      (s1 != '-' && s1 != '/'))
    return false;
  std::string rest = Trim(t.substr(static_cast<size_t>(n)));
  if (!rest.empty()) {
    int m = 0;
    p.second = 0;
    if (std::sscanf(rest.c_str(), "%d:%d:%d%n", &p.hour, &p.minute, &p.second, &m) != 3) {
      p.second = 0;
      if (std::sscanf(rest.c_str(), "%d:%d%n", &p.hour, &p.minute, &m) != 2) return false;
    }
    if (static_cast<size_t>(m) != rest.size()) return false;
  }
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23 ||
      p.minute > 59 || p.second > 59 || p.hour < 0 || p.minute < 0 || p.second < 0)
    return false;
  out = JoinDateTime(p);
  DateTimeParts back = SplitDateTime(out);
  return back.day == p.day && back.month == p.month;  // 2023-02-30 is not a date
}

bool ParseGuid(const std::string& text, GuidBytes& g) {
  std::string t = Trim(text);
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
  std::string hex;
  for (char ch : t)
    if (ch != '-') hex.push_back(ch);
  uint8_t b[16];
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    if (!std::isxdigit(static_cast<unsigned char>(hex[2 * i])) || !std::isxdigit(static_cast<unsigned char>(hex[2 * i + 1])))
      return false;
    std::sscanf(hex.c_str() + 2 * i, "%2x", &v);
    b[i] = static_cast<uint8_t>(v);
  }
  // Stored in the Windows layout: the first three groups little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g[i] = b[order[i]];
  return true;
}

// Decimal from a double with the column's scale (precision checked).
Value DecimalFrom(const ColumnDef& c, double d, const Value& v, const std::string& file) {
  const double scaled = std::nearbyint(d * std::pow(10.0, c.scale));
  if (!std::isfinite(scaled) || std::fabs(scaled) >= std::pow(10.0, c.precision ? c.precision : 18) ||
      std::fabs(scaled) >= 1.8e19)
    Mismatch(c, v, file, "out of range");
  DecimalValue dv;
  dv.negative = scaled < 0;
  dv.lo = static_cast<uint64_t>(std::fabs(scaled));
  dv.precision = c.precision;
  dv.scale = c.scale;
  return Value::Decimal(dv);
}

double DecimalToDouble(const DecimalValue& d) {
  double m = std::ldexp(static_cast<double>(d.hi), 64) + static_cast<double>(d.lo);
  m /= std::pow(10.0, d.scale);
  return d.negative ? -m : m;
}

}  // namespace

Value ConvertForColumn(const ColumnDef& c, const Value& v, const std::string& file) {
  if (v.is_null()) return Value::Null(c.type);
  if (v.type() == c.type) {
    if (c.type == ColumnType::kDecimal) {
      DecimalValue d = v.AsDecimal();
      if (d.scale == c.scale) return v;
      return DecimalFrom(c, DecimalToDouble(d), v, file);
    }
    return v;
  }
  // The value as a number, when it has one.
  double num = 0;
  bool has_num = false;
  if (IsNumeric(v.type())) {
    has_num = true;
    num = v.type() == ColumnType::kDecimal ? DecimalToDouble(v.AsDecimal()) : v.ToDouble();
  }
  const bool is_text = IsTextType(v.type());
  switch (c.type) {
    case ColumnType::kBoolean: {
      if (is_text) {
        const std::string t = Trim(v.AsString());
        if (EqualsIgnoringAsciiCase(t, "true") || EqualsIgnoringAsciiCase(t, "yes") || EqualsIgnoringAsciiCase(t, "on"))
          return Value::Bool(true);
        if (EqualsIgnoringAsciiCase(t, "false") || EqualsIgnoringAsciiCase(t, "no") || EqualsIgnoringAsciiCase(t, "off"))
          return Value::Bool(false);
        has_num = ParseNumber(t, num);
      }
      if (!has_num) Mismatch(c, v, file);
      return Value::Bool(num != 0);
    }
    case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32: case ColumnType::kCurrency:
    case ColumnType::kFloat: case ColumnType::kDouble: case ColumnType::kDecimal: case ColumnType::kDateTime: {
      if (is_text) {
        if (c.type == ColumnType::kDateTime && ParseDate(v.AsString(), num)) return Value::DateTime(num);
        has_num = ParseNumber(v.AsString(), num);
        if (!has_num) Mismatch(c, v, file, "'" + v.AsString() + "' is not a " +
                                               (c.type == ColumnType::kDateTime ? "date" : "number"));
      }
      if (!has_num) Mismatch(c, v, file);
      switch (c.type) {
        case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32: {
          const double r = std::nearbyint(num);
          const double lo = c.type == ColumnType::kByte ? 0 : c.type == ColumnType::kInt16 ? -32768.0 : -2147483648.0;
          const double hi = c.type == ColumnType::kByte ? 255 : c.type == ColumnType::kInt16 ? 32767.0 : 2147483647.0;
          if (!(r >= lo && r <= hi)) Mismatch(c, v, file, "out of range");
          return Value::Int(c.type, static_cast<int64_t>(r));
        }
        case ColumnType::kCurrency: {
          const double r = std::nearbyint(num * 10000.0);
          if (!(std::fabs(r) < 9.2e18)) Mismatch(c, v, file, "out of range");
          return Value::Currency(static_cast<int64_t>(r));
        }
        case ColumnType::kFloat:
          if (std::fabs(num) > 3.4028234663852886e38) Mismatch(c, v, file, "out of range");
          return Value::Float(static_cast<float>(num));
        case ColumnType::kDouble: return Value::Double(num);
        case ColumnType::kDateTime: return Value::DateTime(num);
        default: return DecimalFrom(c, num, v, file);
      }
    }
    case ColumnType::kText: case ColumnType::kMemo: {
      std::string t;
      switch (v.type()) {
        case ColumnType::kText: case ColumnType::kMemo: t = v.AsString(); break;
        case ColumnType::kBoolean: t = v.AsBool() ? "True" : "False"; break;
        case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32: t = std::to_string(v.AsInt()); break;
        case ColumnType::kCurrency: t = FormatCurrency(v.AsCurrencyScaled()); break;
        case ColumnType::kFloat: t = FormatFloat(v.AsFloat()); break;
        case ColumnType::kDouble: t = FormatDouble(v.AsDouble()); break;
        case ColumnType::kDateTime: t = FormatDateTime(v.AsDateTime(), true); break;
        case ColumnType::kDecimal: t = FormatDecimal(v.AsDecimal()); break;
        default: Mismatch(c, v, file);
      }
      return Value::Text(c.type, std::move(t));
    }
    case ColumnType::kBinary: case ColumnType::kOle:
      if (is_text || v.type() == ColumnType::kBinary || v.type() == ColumnType::kOle)
        return Value::Bytes(c.type, v.AsString());
      Mismatch(c, v, file);
    case ColumnType::kGuid: {
      GuidBytes g{};
      if (is_text && ParseGuid(v.AsString(), g)) return Value::Guid(g);
      Mismatch(c, v, file);
    }
    default:
      Mismatch(c, v, file, "the column's type cannot be written");
  }
}

}  // namespace vsu::jet
