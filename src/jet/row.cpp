// row.cpp — Jet 4 row decoding.
#include "jet/row.h"

#include <cstring>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/long_value.h"
#include "jet/page_file.h"
#include "jet/text_codec.h"

namespace vsu::jet {

using vsu::Le16;
using vsu::Le32;
using vsu::Le64;

RowDecoder::RowDecoder(PageFile& file, const TableDef& def) : file_(file), def_(def) {}

void RowDecoder::Broken(RowId where, const std::string& what) const {
  if (where.is_null()) file_.Corrupt("table " + def_.name + ": " + what);
  file_.Corrupt(where.page, "row " + std::to_string(where.row) + " of table " + def_.name + ": " + what);
}

void RowDecoder::Decode(std::string_view row, std::vector<Value>& out, RowId where) {
  DecodeImpl(row, out, nullptr, where);
}

void RowDecoder::DecodeSome(std::string_view row, std::vector<Value>& out,
                            const std::vector<bool>& wanted, RowId where) {
  DecodeImpl(row, out, wanted.empty() ? nullptr : &wanted, where);
}

namespace {

// Decimal: a sign byte, then the 128-bit magnitude as four little-endian
// 32-bit words, most significant first.
constexpr uint8_t kDecimalNegative = 0x80;

// Decodes a fixed-size value of `type` from exactly FixedSizeOf(type)
// bytes (or `len` bytes for text/binary).
void DecodeFixed(const ColumnDef& c, const uint8_t* p, size_t len, Value& v) {
  switch (c.type) {
    case ColumnType::kByte: v.SetInt(c.type, p[0]); return;
    case ColumnType::kInt16: v.SetInt(c.type, static_cast<int16_t>(Le16(p))); return;
    case ColumnType::kInt32: v.SetInt(c.type, static_cast<int32_t>(Le32(p))); return;
    case ColumnType::kCurrency: v.SetInt(c.type, static_cast<int64_t>(Le64(p))); return;
    case ColumnType::kFloat: {
      float f;
      std::memcpy(&f, p, 4);
      v.SetReal(c.type, f);
      return;
    }
    case ColumnType::kDouble: case ColumnType::kDateTime: {
      double d;
      std::memcpy(&d, p, 8);
      v.SetReal(c.type, d);
      return;
    }
    case ColumnType::kGuid:
      v.ResetString(c.type).assign(reinterpret_cast<const char*>(p), 16);
      return;
    case ColumnType::kDecimal: {
      DecimalValue d;
      d.negative = (p[0] & kDecimalNegative) != 0;
      d.hi = uint64_t(Le32(p + 1)) << 32 | Le32(p + 5);
      d.lo = uint64_t(Le32(p + 9)) << 32 | Le32(p + 13);
      d.precision = c.precision;
      d.scale = c.scale;
      v.SetDecimal(d);
      return;
    }
    case ColumnType::kText:
      DecodeJetText(std::string_view(reinterpret_cast<const char*>(p), len), v.ResetString(c.type));
      return;
    case ColumnType::kBinary:
      v.ResetString(c.type).assign(reinterpret_cast<const char*>(p), len);
      return;
    default:
      v.SetNull(c.type);
      return;
  }
}

}  // namespace

void RowDecoder::DecodeImpl(std::string_view row, std::vector<Value>& out,
                            const std::vector<bool>* wanted, RowId where) {
  const size_t n = row.size();
  const auto* b = reinterpret_cast<const uint8_t*>(row.data());
  if (n < 2) Broken(where, "shorter than its column count");
  const uint32_t row_cols = Le16(b);
  const size_t mask_len = (row_cols + 7) / 8;
  if (mask_len > n - 2) Broken(where, "the null mask does not fit the row");
  const uint8_t* mask = b + n - mask_len;
  size_t data_end = n - mask_len;  // end of fixed + var data

  // Var offset table (only when the table has variable columns).
  uint32_t row_vars = 0;
  size_t table_pos = 0;  // position of var offset entry 0
  if (def_.var_column_count > 0) {
    if (data_end < 2 + 2) Broken(where, "too short for its variable-column count");
    row_vars = Le16(b + data_end - 2);
    // entries 0..row_vars (the last is the end of the var data)
    uint64_t need = 2 + 2 + 2ull * (row_vars + 1);
    if (need > data_end) Broken(where, "the variable-column table does not fit the row");
    table_pos = data_end - 4;
    data_end = data_end - 2 - 2ull * (row_vars + 1);
  }
  auto var_offset = [&](uint32_t i) -> uint32_t { return Le16(b + table_pos - 2 * i); };

  out.resize(def_.columns.size());
  for (size_t ci = 0; ci < def_.columns.size(); ++ci) {
    const ColumnDef& c = def_.columns[ci];
    Value& v = out[ci];
    if (wanted && (ci >= wanted->size() || !(*wanted)[ci])) {
      v.SetNull(c.type);
      continue;
    }
    const bool in_row = c.number < row_cols;
    const bool present = in_row && ((mask[c.number >> 3] >> (c.number & 7)) & 1);
    if (c.type == ColumnType::kBoolean) {
      if (!in_row) v.SetNull(c.type);
      else v.SetBool(present);
      continue;
    }
    if (!present) {
      v.SetNull(c.type);
      continue;
    }
    if (c.is_fixed()) {
      size_t size = FixedSizeOf(c.type);
      if (size == 0) size = c.length;  // fixed text / binary
      size_t start = 2 + size_t(c.fixed_offset);
      if (c.type == ColumnType::kUnknown) {
        v.SetNull(c.type);
        continue;
      }
      if (start + size > data_end)
        Broken(where, "fixed column " + c.name + " lies outside the row");
      DecodeFixed(c, b + start, size, v);
      continue;
    }
    if (c.var_index >= row_vars) {  // column added after this row was written
      v.SetNull(c.type);
      continue;
    }
    uint32_t start = var_offset(c.var_index);
    uint32_t end = var_offset(c.var_index + 1);
    if (start > end || end > data_end || start < 2)
      Broken(where, "variable column " + c.name + " has broken bounds (" + std::to_string(start) + ".." +
                        std::to_string(end) + ")");
    std::string_view field = row.substr(start, end - start);
    switch (c.type) {
      case ColumnType::kText:
        DecodeJetText(field, v.ResetString(c.type));
        break;
      case ColumnType::kBinary:
        v.ResetString(c.type).assign(field);
        break;
      case ColumnType::kMemo:
      case ColumnType::kOle:
        if (field.empty()) {
          v.SetNull(c.type);
          break;
        }
        if (c.type == ColumnType::kOle) {
          ReadLongValue(file_, field, v.ResetString(c.type));
        } else {
          lv_buf_.clear();
          ReadLongValue(file_, field, lv_buf_);
          DecodeJetText(lv_buf_, v.ResetString(c.type));
        }
        break;
      default: {
        size_t size = FixedSizeOf(c.type);
        if (size == 0 || field.size() < size) {
          v.SetNull(c.type);
          break;
        }
        DecodeFixed(c, reinterpret_cast<const uint8_t*>(field.data()), size, v);
      }
    }
  }
}

}  // namespace vsu::jet
