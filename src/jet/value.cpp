// value.cpp — column type table and Value construction.
#include "jet/value.h"

#include <cmath>
#include <cstring>

namespace vsu::jet {

ColumnType ColumnTypeFromCode(uint8_t code) {
  switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10:
      return static_cast<ColumnType>(code);
    default:
      return ColumnType::kUnknown;
  }
}

const char* ColumnTypeName(ColumnType t) {
  switch (t) {
    case ColumnType::kBoolean: return "Boolean";
    case ColumnType::kByte: return "Byte";
    case ColumnType::kInt16: return "Integer";
    case ColumnType::kInt32: return "Long Integer";
    case ColumnType::kCurrency: return "Currency";
    case ColumnType::kFloat: return "Single";
    case ColumnType::kDouble: return "Double";
    case ColumnType::kDateTime: return "DateTime";
    case ColumnType::kBinary: return "Binary";
    case ColumnType::kText: return "Text";
    case ColumnType::kOle: return "OLE";
    case ColumnType::kMemo: return "Memo";
    case ColumnType::kGuid: return "Replication ID";
    case ColumnType::kDecimal: return "Numeric";
    default: return "Unknown";
  }
}

uint32_t FixedSizeOf(ColumnType t) {
  switch (t) {
    case ColumnType::kByte: return 1;
    case ColumnType::kInt16: return 2;
    case ColumnType::kInt32: return 4;
    case ColumnType::kCurrency: return 8;
    case ColumnType::kFloat: return 4;
    case ColumnType::kDouble: return 8;
    case ColumnType::kDateTime: return 8;
    case ColumnType::kGuid: return 16;
    case ColumnType::kDecimal: return 17;
    default: return 0;
  }
}

Value Value::Bool(bool b) { Value v; v.SetBool(b); return v; }
Value Value::Int(ColumnType t, int64_t i) { Value v; v.SetInt(t, i); return v; }
Value Value::Currency(int64_t scaled) { Value v; v.SetInt(ColumnType::kCurrency, scaled); return v; }
Value Value::Float(float f) { Value v; v.SetReal(ColumnType::kFloat, f); return v; }
Value Value::Double(double d) { Value v; v.SetReal(ColumnType::kDouble, d); return v; }
Value Value::DateTime(double d) { Value v; v.SetReal(ColumnType::kDateTime, d); return v; }
Value Value::Bytes(ColumnType t, std::string b) { Value v; v.ResetString(t) = std::move(b); return v; }
Value Value::Text(ColumnType t, std::string s) { Value v; v.ResetString(t) = std::move(s); return v; }
Value Value::Guid(const GuidBytes& g) {
  Value v;
  v.ResetString(ColumnType::kGuid).assign(reinterpret_cast<const char*>(g.data()), g.size());
  return v;
}
Value Value::Decimal(const DecimalValue& d) { Value v; v.SetDecimal(d); return v; }

GuidBytes Value::AsGuid() const {
  GuidBytes g{};
  if (s_.size() == g.size()) std::memcpy(g.data(), s_.data(), g.size());
  return g;
}

double Value::ToDouble() const {
  if (null_) return 0;
  switch (type_) {
    case ColumnType::kBoolean: return i_ ? -1.0 : 0.0;
    case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32:
      return static_cast<double>(i_);
    case ColumnType::kCurrency: return static_cast<double>(i_) / 10000.0;
    case ColumnType::kFloat: case ColumnType::kDouble: case ColumnType::kDateTime:
      return d_;
    case ColumnType::kDecimal: {
      double m = static_cast<double>(dec_.hi) * 18446744073709551616.0 + static_cast<double>(dec_.lo);
      m /= std::pow(10.0, dec_.scale);
      return dec_.negative ? -m : m;
    }
    default: return 0;
  }
}

bool Value::operator==(const Value& o) const {
  if (type_ != o.type_ || null_ != o.null_) return false;
  if (null_) return true;
  switch (type_) {
    case ColumnType::kBoolean: case ColumnType::kByte: case ColumnType::kInt16:
    case ColumnType::kInt32: case ColumnType::kCurrency:
      return i_ == o.i_;
    case ColumnType::kFloat: case ColumnType::kDouble: case ColumnType::kDateTime:
      return d_ == o.d_ || (std::isnan(d_) && std::isnan(o.d_));
    case ColumnType::kDecimal:
      return dec_.negative == o.dec_.negative && dec_.hi == o.dec_.hi && dec_.lo == o.dec_.lo &&
             dec_.scale == o.dec_.scale;
    default:
      return s_ == o.s_;
  }
}

}  // namespace vsu::jet
