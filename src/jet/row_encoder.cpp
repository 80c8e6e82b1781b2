// row_encoder.cpp — row layout and stored forms of values.
#include "jet/row_encoder.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/text_codec.h"

namespace vsu::jet {

namespace {
constexpr size_t kMaxCompressedChars = 1024;
constexpr size_t kMinCompressedChars = 3;
constexpr size_t kMinRowSize = 4;
}  // namespace

size_t Utf16Length(std::string_view utf8) { return Utf8ToUtf16(utf8).size(); }

std::string EncodeJetText(std::string_view utf8, bool may_compress, const std::string& file) {
  const std::u16string u = Utf8ToUtf16(utf8);
  std::string out;
  const bool latin = std::all_of(u.begin(), u.end(), [](char16_t c) { return c >= 1 && c <= 0xFF; });
  if (may_compress && latin && u.size() >= kMinCompressedChars && u.size() <= kMaxCompressedChars) {
    out.reserve(2 + u.size());
    out.push_back('\xFF');
    out.push_back('\xFE');
    for (char16_t c : u) out.push_back(static_cast<char>(c));
    return out;
  }
  if (!u.empty() && u[0] == 0xFEFF) {
    if (std::any_of(u.begin(), u.end(), [](char16_t c) { return (c & 0xFF) == 0; }))
      throw JetUsageError(file, "a text starting with U+FEFF and holding a character of the form U+xx00 "
                                "cannot be stored");
    out.assign("\xFF\xFE", 2);
    out.push_back('\0');
  }
  for (char16_t c : u) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::string FixedBytes(const ColumnDef& c, const Value& v, const std::string& file) {
  std::string out(FixedSizeOf(c.type), '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  auto mismatch = [&]() {
    throw JetUsageError(file, std::string("column ") + c.name + ": a " + ColumnTypeName(v.type()) +
                                  " value cannot be stored in a " + ColumnTypeName(c.type) + " column");
  };
  if (v.type() != c.type) mismatch();
  switch (c.type) {
    case ColumnType::kByte: p[0] = static_cast<uint8_t>(v.AsInt()); break;
    case ColumnType::kInt16: PutLe16(p, static_cast<uint16_t>(v.AsInt())); break;
    case ColumnType::kInt32: PutLe32(p, static_cast<uint32_t>(v.AsInt())); break;
    case ColumnType::kCurrency: {
      const uint64_t u = static_cast<uint64_t>(v.AsCurrencyScaled());
      PutLe32(p, static_cast<uint32_t>(u));
      PutLe32(p + 4, static_cast<uint32_t>(u >> 32));
      break;
    }
    case ColumnType::kFloat: {
      const float f = v.AsFloat();
      std::memcpy(p, &f, 4);
      break;
    }
    case ColumnType::kDouble: case ColumnType::kDateTime: {
      const double d = v.AsDouble();
      std::memcpy(p, &d, 8);
      break;
    }
    case ColumnType::kGuid: {
      const GuidBytes g = v.AsGuid();
      std::memcpy(p, g.data(), 16);
      break;
    }
    case ColumnType::kDecimal: {
      const DecimalValue d = v.AsDecimal();
      p[0] = d.negative ? 0x80 : 0x00;
      PutLe32(p + 1, static_cast<uint32_t>(d.hi >> 32));
      PutLe32(p + 5, static_cast<uint32_t>(d.hi));
      PutLe32(p + 9, static_cast<uint32_t>(d.lo >> 32));
      PutLe32(p + 13, static_cast<uint32_t>(d.lo));
      break;
    }
    default: mismatch();
  }
  return out;
}

std::string LayoutRow(const TableDef& def, const std::vector<FieldBytes>& fields, const std::string& file) {
  uint32_t count = 0;
  size_t fixed_end = 0;
  for (const ColumnDef& c : def.columns) {
    count = std::max<uint32_t>(count, uint32_t(c.number) + 1);
    if (c.is_fixed() && c.type != ColumnType::kBoolean) {
      size_t size = FixedSizeOf(c.type);
      if (size == 0) size = c.length;
      fixed_end = std::max(fixed_end, size_t(c.fixed_offset) + size);
    }
  }
  std::string row(2 + fixed_end, '\0');
  PutLe16(reinterpret_cast<uint8_t*>(row.data()), static_cast<uint16_t>(count));
  std::string mask((count + 7) / 8, '\0');
  std::vector<const std::string*> var_data(def.var_column_count, nullptr);
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    const FieldBytes& f = fields[i];
    if (!f.present) continue;
    mask[c.number / 8] |= static_cast<char>(1u << (c.number % 8));
    if (c.type == ColumnType::kBoolean) continue;
    if (c.is_fixed()) {
      size_t size = FixedSizeOf(c.type);
      if (size == 0) size = c.length;
      if (f.bytes.size() != size)
        throw JetUsageError(file, "column " + c.name + ": a fixed field of " + std::to_string(f.bytes.size()) +
                                      " bytes where " + std::to_string(size) + " are stored");
      std::memcpy(&row[2 + c.fixed_offset], f.bytes.data(), size);
      continue;
    }
    if (c.var_index < var_data.size()) var_data[c.var_index] = &f.bytes;
  }
  if (def.var_column_count > 0) {
    std::vector<uint16_t> offsets;
    for (const std::string* d : var_data) {
      offsets.push_back(static_cast<uint16_t>(row.size()));
      if (d != nullptr) row.append(*d);
    }
    if (row.size() > 0xFFFF) throw JetUsageError(file, "Record is too large");
    uint8_t two[2];
    PutLe16(two, static_cast<uint16_t>(row.size()));  // EOD
    row.append(reinterpret_cast<char*>(two), 2);
    for (size_t i = offsets.size(); i-- > 0;) {
      PutLe16(two, offsets[i]);
      row.append(reinterpret_cast<char*>(two), 2);
    }
    PutLe16(two, static_cast<uint16_t>(offsets.size()));
    row.append(reinterpret_cast<char*>(two), 2);
  } else if (row.size() + mask.size() < kMinRowSize) {
    row.resize(kMinRowSize - mask.size(), '\0');
  }
  row.append(mask);
  return row;
}

}  // namespace vsu::jet
