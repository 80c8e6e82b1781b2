// value.h — typed column values as the row decoder yields them.
//
// A Value is one field of one row: a column type plus either null or the
// field's content. Text, memo and hyperlink values are UTF-8 (Jet stores
// UCS-2; the row decoder converts). Binary and OLE values are raw bytes in
// a std::string. Numbers keep their stored representation exactly:
// currency as the scaled int64 (value × 10^4), date/time as the stored
// double (days since 1899-12-30, fraction = time of day), decimal as sign +
// 128-bit magnitude + scale. Formatting lives in value_format.h.
//
// Values are cheap to reuse: the Set* members keep the string capacity, so
// a scan that decodes into the same std::vector<Value> allocates little.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vsu::jet {

// Jet 4 column type codes (descriptor byte 0).
enum class ColumnType : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInt16 = 0x03,     // "Integer"
  kInt32 = 0x04,     // "Long Integer"
  kCurrency = 0x05,
  kFloat = 0x06,     // "Single"
  kDouble = 0x07,
  kDateTime = 0x08,
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,      // replication id
  kDecimal = 0x10,   // "Numeric"
  kUnknown = 0xFF,   // any other code (ACE types): read as null
};

// Maps a descriptor type byte; unknown codes give kUnknown.
ColumnType ColumnTypeFromCode(uint8_t code);
// Access's names: "Boolean", "Byte", "Integer", "Long Integer", "Currency",
// "Single", "Double", "DateTime", "Binary", "Text", "OLE", "Memo",
// "Replication ID", "Numeric", "Unknown".
const char* ColumnTypeName(ColumnType type);
// Size in the fixed area of a row (0 for booleans, var types and unknown).
uint32_t FixedSizeOf(ColumnType type);
inline bool IsLongValueType(ColumnType t) {
  return t == ColumnType::kMemo || t == ColumnType::kOle;
}
inline bool IsTextType(ColumnType t) {
  return t == ColumnType::kText || t == ColumnType::kMemo;
}

// Jet's Numeric: sign + 128-bit magnitude, value = ±magnitude / 10^scale.
struct DecimalValue {
  bool negative = false;
  uint64_t hi = 0;  // upper 64 bits of the magnitude
  uint64_t lo = 0;  // lower 64 bits
  uint8_t precision = 0;
  uint8_t scale = 0;
};

using GuidBytes = std::array<uint8_t, 16>;  // as stored (Windows layout)

class Value {
 public:
  Value() = default;  // null of unknown type

  static Value Null(ColumnType t) { Value v; v.type_ = t; return v; }
  static Value Bool(bool b);
  static Value Int(ColumnType t, int64_t i);  // kByte, kInt16, kInt32
  static Value Currency(int64_t scaled);      // value × 10^4
  static Value Float(float f);
  static Value Double(double d);
  static Value DateTime(double days);
  static Value Bytes(ColumnType t, std::string bytes);  // kBinary, kOle
  static Value Text(ColumnType t, std::string utf8);    // kText, kMemo
  static Value Guid(const GuidBytes& g);
  static Value Decimal(const DecimalValue& d);

  ColumnType type() const { return type_; }
  bool is_null() const { return null_; }

  // Accessors; each requires !is_null() and the matching type family.
  bool AsBool() const { return i_ != 0; }
  int64_t AsInt() const { return i_; }           // Byte/Int16/Int32; Currency scaled
  int64_t AsCurrencyScaled() const { return i_; }
  float AsFloat() const { return static_cast<float>(d_); }
  double AsDouble() const { return d_; }         // Float/Double/DateTime
  double AsDateTime() const { return d_; }
  const std::string& AsString() const { return s_; }  // text UTF-8 / raw bytes
  GuidBytes AsGuid() const;
  DecimalValue AsDecimal() const { return dec_; }

  // Any numeric value as a double (Boolean true = -1 as Access shows it,
  // currency divided by 10^4, decimal rounded). 0 for null and non-numbers.
  double ToDouble() const;

  // In-place setters used by the row decoder (keep string capacity).
  void SetNull(ColumnType t) { type_ = t; null_ = true; }
  void SetBool(bool b) { type_ = ColumnType::kBoolean; null_ = false; i_ = b ? 1 : 0; }
  void SetInt(ColumnType t, int64_t i) { type_ = t; null_ = false; i_ = i; }
  void SetReal(ColumnType t, double d) { type_ = t; null_ = false; d_ = d; }
  void SetDecimal(const DecimalValue& d) { type_ = ColumnType::kDecimal; null_ = false; dec_ = d; }
  // Marks the value non-null of type t and returns its emptied buffer.
  std::string& ResetString(ColumnType t) { type_ = t; null_ = false; s_.clear(); return s_; }

  bool operator==(const Value& o) const;

 private:
  ColumnType type_ = ColumnType::kUnknown;
  bool null_ = true;
  int64_t i_ = 0;
  double d_ = 0;
  DecimalValue dec_;
  std::string s_;
};

}  // namespace vsu::jet
