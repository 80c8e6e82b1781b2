// index_key.cpp: per-type encoding of index key columns (see index_key.h).
#include "jet/index_key.h"

#include <cstdio>
#include <cstring>

#include "jet/collation.h"
#include "jet/text_codec.h"

namespace vsu::jet {
namespace {

// The top bit of a value's first big-endian byte: the sign of integers,
// floats and decimals.
constexpr uint8_t kSignBit = 0x80;

// Flips every byte from `from` to the end. Callers pass the offset where the value bytes start, so
// the flag byte pushed before them is left as it is.
void Invert(std::vector<uint8_t>& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) out[i] = static_cast<uint8_t>(~out[i]);
}

// Writes the low `bytes` bytes of `v`, most significant first, and drops any higher bytes. For
// example, -1 written with 2 bytes gives FF FF.
void AppendBigEndian(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Integer types: big-endian two's complement with the sign bit flipped.
void AppendInteger(std::vector<uint8_t>& out, int64_t v, int bytes, bool asc) {
  // Flipping the top bit makes signed order match unsigned byte order. For an Int16, -1 (FF FF)
  // becomes 7F FF and 0 (00 00) becomes 80 00, so -1 sorts first.
  const size_t at = out.size();
  AppendBigEndian(out, static_cast<uint64_t>(v), bytes);
  out[at] ^= kSignBit;
  if (!asc) Invert(out, at);
}

// Floating point: non-negative values get the sign bit flipped, negative
// ones are inverted entirely; descending inverts the result.
void AppendFloatBits(std::vector<uint8_t>& out, uint64_t bits, int bytes, bool asc) {
  const size_t at = out.size();
  AppendBigEndian(out, bits, bytes);
  // A bigger negative magnitude is a smaller value, so negative values are fully inverted when
  // ascending. A non-negative value is inverted only when descending. Both cases come down to the
  // one test `negative == asc`.
  const bool negative = (out[at] & kSignBit) != 0;
  if (!negative) out[at] ^= kSignBit;
  if (negative == asc) Invert(out, at);
}

// Binary data in 8-byte groups, each followed by 9 ("more follows") except
// the last, which is zero-padded and followed by its length.
void AppendBinary(std::vector<uint8_t>& out, const uint8_t* data, size_t len, bool asc) {
  size_t pos = 0;
  // The test is strict, so a value of exactly 8 bytes becomes one final group with length byte 8
  // and no 0x09. A 10-byte value gives 8 bytes and 0x09, then 2 bytes, 6 zeros and the length 2.
  // An empty value appends nothing after the flag byte.
  while (len - pos > 8) {
    const size_t at = out.size();
    out.insert(out.end(), data + pos, data + pos + 8);
    // This inverts before the 0x09 is pushed, so in descending order the marker stays 0x09. The
    // final group is inverted after its length byte is pushed, so that byte is inverted too.
    if (!asc) Invert(out, at);
    out.push_back(9);
    pos += 8;
  }
  if (len - pos > 0) {
    const size_t at = out.size();
    const size_t n = len - pos;
    out.insert(out.end(), data + pos, data + len);
    out.insert(out.end(), 8 - n, 0);
    out.push_back(static_cast<uint8_t>(n));
    if (!asc) Invert(out, at);
  }
}

}  // namespace

// Only LCID 1033 version 0 passes; the Chinese orders are not accepted by this test.
bool TextSortOrderSupported(const ColumnDef& col) {
  return col.sort_lcid == kGeneralSortLcid && col.sort_version == kGeneralLegacySortVersion;
}

KeyResult AppendColumnKey(const ColumnDef& col, bool asc, const Value& v,
                          std::vector<uint8_t>& out) {
  KeyResult result;
  // Booleans live in the null mask and are never null; a row written before
  // the column existed reads as false.
  if (col.type == ColumnType::kBoolean) {
    const bool value = !v.is_null() && v.AsBool();
    out.push_back(asc ? kKeyAscStart : kKeyDescStart);
    // Ascending puts true (0x00) before false (0xFF); descending swaps the two.
    out.push_back(value == asc ? 0x00 : 0xFF);
    return result;
  }
  if (v.is_null()) {
    out.push_back(asc ? kKeyAscNull : kKeyDescNull);
    return result;
  }
  // A failure keeps the bytes already appended, including this column's flag byte, in `out`.
  auto fail = [&](std::string why) {
    result.derived = false;
    result.why = std::move(why);
    return result;
  };
  out.push_back(asc ? kKeyAscStart : kKeyDescStart);
  switch (col.type) {
    case ColumnType::kByte: {
      // A Byte is unsigned, so there is no sign flip; descending just inverts the one byte.
      out.push_back(static_cast<uint8_t>(v.AsInt()));
      if (!asc) out.back() = static_cast<uint8_t>(~out.back());
      return result;
    }
    case ColumnType::kInt16:
      AppendInteger(out, v.AsInt(), 2, asc);
      return result;
    case ColumnType::kInt32:
      AppendInteger(out, v.AsInt(), 4, asc);
      return result;
    case ColumnType::kCurrency:
      // Currency is keyed as its scaled 64-bit integer, so it sorts like an Int32 but over 8
      // bytes.
      AppendInteger(out, v.AsCurrencyScaled(), 8, asc);
      return result;
    case ColumnType::kFloat: {
      const float f = v.AsFloat();
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      AppendFloatBits(out, bits, 4, asc);
      return result;
    }
    case ColumnType::kDouble:
    case ColumnType::kDateTime: {
      const double d = v.AsDouble();
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      AppendFloatBits(out, bits, 8, asc);
      return result;
    }
    case ColumnType::kBinary: {
      const std::string& s = v.AsString();
      AppendBinary(out, reinterpret_cast<const uint8_t*>(s.data()), s.size(), asc);
      return result;
    }
    case ColumnType::kGuid: {
      const GuidBytes g = v.AsGuid();
      // Stored with the first three fields little-endian; keys use the
      // canonical big-endian order.
      const uint8_t canon[16] = {g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6],
                                 g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]};
      AppendBinary(out, canon, sizeof canon, asc);
      return result;
    }
    case ColumnType::kDecimal: {
      const DecimalValue d = v.AsDecimal();
      const size_t at = out.size();
      out.push_back(d.negative ? kSignBit : 0x00);
      AppendBigEndian(out, d.hi, 8);
      AppendBigEndian(out, d.lo, 8);
      // Byte 0 is inverted along with the magnitude but is then overwritten. So a positive value
      // always starts 0xFF and a negative one 0x00, whatever the direction.
      if (d.negative == asc) Invert(out, at);
      out[at] = d.negative ? 0x00 : 0xFF;
      return result;
    }
    case ColumnType::kText:
    case ColumnType::kMemo: {
      if (!TextSortOrderSupported(col)) {
        return fail("column \"" + col.name + "\" uses sort order " +
                    std::to_string(col.sort_lcid) + " version " +
                    std::to_string(col.sort_version) +
                    ", whose keys we cannot derive");
      }
      const std::u16string text = Utf8ToUtf16(v.AsString());
      char16_t bad = 0;
      if (!AppendGeneralLegacyTextKey(text, asc, out, &bad)) {
        char hex[8];
        // `bad` is printed as four uppercase hex digits for the message.
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(bad));
        return fail("column \"" + col.name + "\" holds U+" + hex +
                    ", a character outside our General sort-key rules");
      }
      return result;
    }
    default:
      return fail("column \"" + col.name + "\" has type " + ColumnTypeName(col.type) +
                  ", which has no index key encoding");
  }
}

KeyResult BuildIndexKey(const TableDef& def, const RealIndexDef& index,
                        const std::vector<Value>& row, std::vector<uint8_t>& out,
                        bool* skip) {
  out.clear();
  if (skip) *skip = false;
  bool all_null = true;
  const Value null_value;
  // Each key column is found by column number with a linear search, and its position gives the
  // value's slot in `row`. A missing column number fails with `out` partly filled.
  for (const IndexColumn& ic : index.columns) {
    const ColumnDef* col = nullptr;
    size_t pos = 0;
    for (; pos < def.columns.size(); ++pos) {
      if (def.columns[pos].number == ic.column_number) {
        col = &def.columns[pos];
        break;
      }
    }
    if (col == nullptr) {
      KeyResult r;
      r.derived = false;
      r.why = "index column number " + std::to_string(ic.column_number) + " does not exist";
      return r;
    }
    // A row shorter than the column list reads the missing value as null.
    const Value& v = pos < row.size() ? row[pos] : null_value;
    // Booleans never count as null, so an index with a Boolean column never skips a row.
    if (col->type == ColumnType::kBoolean || !v.is_null()) all_null = false;
    KeyResult r = AppendColumnKey(*col, ic.ascending, v, out);
    if (!r.derived) return r;
  }
  // A row is skipped only when every column is null, the index ignores nulls, and the caller
  // passed `skip`; otherwise its key is built like any other.
  if (all_null && index.ignore_nulls() && skip) *skip = true;
  return {};
}

}  // namespace vsu::jet
