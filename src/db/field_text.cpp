// field_text.cpp — text, truth and date-time forms of field values; see
// field_text.h.
#include "db/field_text.h"

#include <charconv>
#include <cmath>

#include "db/db_error.h"
#include "jet/value_format.h"

namespace vsu::db {
namespace {

// The engine's date-time (days since 1899-12-30, whole seconds) as a
// calendar value, and back.
DateTime FromDays(double days) {
  const jet::DateTimeParts p = jet::SplitDateTime(days);
  return DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second, 0};
}

double ToDays(const DateTime& value) {
  jet::DateTimeParts p;
  p.year = value.year, p.month = value.month, p.day = value.day;
  p.hour = value.hour, p.minute = value.minute, p.second = value.second;
  return jet::JoinDateTime(p);
}

// Lays out significant digits `digits` (no dot) with decimal exponent `exp`
// (value = d.ddd × 10^exp) in the general number form: plain notation for
// exponents -5 to 14, otherwise one digit, the rest after a dot, "E" and
// the exponent.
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

std::string FormatNumberText(double value) { return FormatReal(value); }

std::string FormatDateTimeText(double days, const DateFormat& format) {
  return DateTimeToStr(FromDays(days), format);
}

std::string ValueText(const jet::Value& v, const DateFormat& format) {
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
      return FormatDateTimeText(v.AsDateTime(), format);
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
                     const DateFormat& format) {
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
      const std::string& s = v.AsString();
      if (const auto value = StrToDateTime(s, format)) return ToDays(*value);
      throw EDatabaseError("'" + s + "' is not a valid date and time for field '" +
                           std::string(field_name) + "'");
    }
    default:
      throw EDatabaseError("Field '" + std::string(field_name) + "' (" + TypeName(v) +
                           ") cannot be read as a date and time");
  }
}

}  // namespace vsu::db
