// table_properties.cpp — decoding MSysObjects.LvProp (see table_properties.h).
#include "jet/table_properties.h"

#include <cstring>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "jet/text_codec.h"

namespace vsu::jet {

namespace {

// The definition page of MSysObjects; ReadTableProperties reads the catalog from it.
constexpr uint32_t kCatalogPage = 2;
// The explicit length keeps the trailing NUL in the 4-byte signature.
constexpr std::string_view kMagicJet4("MR2\0", 4);
constexpr std::string_view kMagicJet3("KKD\0", 4);

// Holds references to the file and object strings, so it must not outlive them.
// DecodePropertiesBlob uses it only as a temporary. names_ is the state shared across chunks: a
// names chunk fills it, and every later block looks its property names up in it.
class BlobDecoder {
 public:
  BlobDecoder(std::string_view blob, const std::string& file, const std::string& object)
      : r_(blob), file_(file), object_(object) {}

  // An empty blob gives no blocks. Otherwise the blob must start with MR2, and its chunks follow
  // back to back until the end.
  std::vector<PropertyBlock> Decode() {
    std::vector<PropertyBlock> blocks;
    if (r_.size() == 0) return blocks;
    if (!r_.Fits(0, 4)) Fail(0, "shorter than its 4-byte signature");
    if (r_.Slice(0, 4) == kMagicJet3) Fail(0, "a Jet 3 properties blob (KKD)");
    if (r_.Slice(0, 4) != kMagicJet4) Fail(0, "no MR2 signature");
    size_t pos = 4;
    while (pos < r_.size()) {
      if (!r_.Fits(pos, 6)) Fail(pos, "a chunk header runs past the end");
      const uint32_t len = r_.U32(pos);
      const uint16_t type = r_.U16(pos + 4);
      // A length below 6 cannot hold the chunk's own header. Rejecting it also guarantees that pos
      // advances, so the loop ends. The Fits check keeps end within the blob.
      if (len < 6 || !r_.Fits(pos, len))
        Fail(pos, "a chunk of " + std::to_string(len) + " bytes does not fit the blob");
      const size_t end = pos + len;
      switch (type) {
        case kPropertyChunkNames:
          ReadNames(pos + 6, end);
          break;
        case kPropertyChunkObject:
        case kPropertyChunkColumn:
          blocks.push_back(ReadBlock(type, pos + 6, end));
          break;
        default:
          break;  // other chunk kinds carry nothing a write needs
      }
      pos = end;
    }
    return blocks;
  }

 private:
  [[noreturn]] void Fail(size_t at, const std::string& what) const {
    throw JetCorruptError(
        file_, "properties of " + object_ + ": at byte " + std::to_string(at) + ": " + what);
  }

  // Clears the pool first, so a second names chunk replaces the first rather than extending it.
  void ReadNames(size_t pos, size_t end) {
    names_.clear();
    while (pos < end) {
      if (pos + 2 > end) Fail(pos, "a property name's length runs past its chunk");
      const uint16_t n = r_.U16(pos);
      // An odd byte count cannot be UTF-16. For example, n = 6 is three code units, and pos moves
      // on by 8.
      if (n % 2 != 0 || pos + 2 + n > end) Fail(pos, "a property name runs past its chunk");
      std::string name;
      DecodeUtf16Le(r_.Slice(pos + 2, n), name);
      names_.push_back(std::move(name));
      pos += 2 + size_t{n};
    }
  }

  PropertyBlock ReadBlock(uint16_t type, size_t pos, size_t end) {
    PropertyBlock block;
    block.chunk_type = type;
    if (pos + 6 > end) Fail(pos, "a block header runs past its chunk");
    const uint32_t header = r_.U32(pos);
    const uint16_t name_len = r_.U16(pos + 4);
    // The check at 505 ensures pos + 6 <= end, so end - pos cannot wrap.
    if (header < 6 || header > end - pos) Fail(pos, "a block header length does not fit its chunk");
    if (name_len % 2 != 0 || size_t{name_len} + 6 > header)
      Fail(pos, "a block name runs past its header");
    DecodeUtf16Le(r_.Slice(pos + 6, name_len), block.name);
    // Jumps by the declared header length, which may be larger than the name needs.
    pos += header;
    while (pos < end) {
      if (pos + 8 > end) Fail(pos, "a property entry header runs past its chunk");
      const uint16_t len = r_.U16(pos);
      const uint8_t ddl = r_.U8(pos + 2);
      const uint8_t data_type = r_.U8(pos + 3);
      const uint16_t name_index = r_.U16(pos + 4);
      const uint16_t value_len = r_.U16(pos + 6);
      // A length below 8 is refused, so each entry moves pos forward.
      if (len < 8 || pos + len > end) Fail(pos, "a property entry does not fit its chunk");
      // The value may be shorter than the entry. Any bytes after it are skipped by pos += len.
      if (size_t{value_len} + 8 > len) Fail(pos, "a property value runs past its entry");
      // An entry read before any names chunk finds an empty pool and fails here.
      if (name_index >= names_.size())
        Fail(pos, "property name " + std::to_string(name_index) + " is not in the name pool (" +
                      std::to_string(names_.size()) + " names)");
      Property p;
      p.name = names_[name_index];
      p.type_code = data_type;
      p.ddl = ddl != 0;
      p.value = DecodeValue(data_type, r_.Slice(pos + 8, value_len), pos, p.name);
      block.properties.push_back(std::move(p));
      pos += len;
    }
    return block;
  }

  // The size rule depends on the type. Fixed-width types must match their width exactly, integers
  // accept 1, 2 or 4 bytes, and text, OLE and unknown types take any size.
  Value DecodeValue(uint8_t code, std::string_view v, size_t at, const std::string& name) const {
    const ColumnType t = ColumnTypeFromCode(code);
    auto need = [&](size_t n) {
      if (v.size() != n)
        Fail(at, "property " + name + " of type " + ColumnTypeName(t) + " has " +
                     std::to_string(v.size()) + " bytes, not " + std::to_string(n));
    };
    const auto* b = reinterpret_cast<const uint8_t*>(v.data());
    switch (t) {
      case ColumnType::kBoolean: {
        // Access stores yes/no properties in one byte or in four.
        if (v.empty()) return Value::Null(t);
        bool set = false;
        for (char c : v) set = set || c != 0;
        return Value::Bool(set);
      }
      case ColumnType::kByte:
      case ColumnType::kInt16:
      case ColumnType::kInt32:
        // Access writes some Integer properties (ColumnWidth) in four bytes.
        switch (v.size()) {
          case 1:
            return Value::Int(t, b[0]);
          case 2:
            return Value::Int(t, static_cast<int16_t>(Le16(b)));
          case 4:
            return Value::Int(t, static_cast<int32_t>(Le32(b)));
          default:
            break;
        }
        // Fail never returns, so control cannot fall into the currency case.
        Fail(at, "property " + name + " of type " + ColumnTypeName(t) + " has " +
                     std::to_string(v.size()) + " bytes, not 1, 2 or 4");
      case ColumnType::kCurrency:
        need(8);
        return Value::Currency(static_cast<int64_t>(Le64(b)));
      case ColumnType::kFloat: {
        need(4);
        const uint32_t u = Le32(b);
        // Copies the little-endian bits into the float without any numeric conversion.
        float f;
        std::memcpy(&f, &u, 4);
        return Value::Float(f);
      }
      case ColumnType::kDouble:
      case ColumnType::kDateTime: {
        need(8);
        const uint64_t u = Le64(b);
        double d;
        std::memcpy(&d, &u, 8);
        return t == ColumnType::kDouble ? Value::Double(d) : Value::DateTime(d);
      }
      case ColumnType::kText:
      case ColumnType::kMemo: {
        std::string s;
        DecodeJetText(v, s);
        return Value::Text(t, std::move(s));
      }
      case ColumnType::kGuid:
        // A GUID-typed value of any other length is kept as plain binary bytes.
        if (v.size() == 16) {
          GuidBytes g;
          std::memcpy(g.data(), v.data(), 16);
          return Value::Guid(g);
        }
        return Value::Bytes(ColumnType::kBinary, std::string(v));
      case ColumnType::kOle:
        return Value::Bytes(ColumnType::kOle, std::string(v));
      default:
        return Value::Bytes(ColumnType::kBinary, std::string(v));
    }
  }

  ByteReader r_;
  const std::string& file_;
  const std::string& object_;
  std::vector<std::string> names_;
};

// Returns nullopt when the property is absent or null. It throws when the property exists but is
// not text.
std::optional<std::string> TextProperty(const PropertyBlock& b, std::string_view name,
                                        const std::string& file, const std::string& object) {
  const Property* p = b.Find(name);
  if (!p || p->value.is_null()) return std::nullopt;
  if (!IsTextType(p->value.type()))
    throw JetCorruptError(file, "properties of " + object + ": " + std::string(name) +
                                    " is of type " + ColumnTypeName(p->value.type()) +
                                    ", not text");
  return p->value.AsString();
}

// Same contract as TextProperty, but only a boolean value is accepted.
std::optional<bool> BoolProperty(const PropertyBlock& b, std::string_view name,
                                 const std::string& file, const std::string& object) {
  const Property* p = b.Find(name);
  if (!p || p->value.is_null()) return std::nullopt;
  if (p->value.type() != ColumnType::kBoolean)
    throw JetCorruptError(file, "properties of " + object + ": " + std::string(name) +
                                    " is of type " + ColumnTypeName(p->value.type()) +
                                    ", not yes/no");
  return p->value.AsBool();
}

}  // namespace

const Property* PropertyBlock::Find(std::string_view property) const {
  for (const Property& p : properties)
    if (NameEquals(p.name, property)) return &p;
  return nullptr;
}

const ColumnProperties* TableProperties::ForColumn(std::string_view column) const {
  for (const ColumnProperties& c : columns)
    if (NameEquals(c.column, column)) return &c;
  return nullptr;
}

std::vector<PropertyBlock> DecodePropertiesBlob(std::string_view blob, const std::string& file,
                                                const std::string& object) {
  return BlobDecoder(blob, file, object).Decode();
}

// Object blocks supply the table-level rules. Every other block becomes one ColumnProperties in
// block order, with defaults for absent properties.
TableProperties TablePropertiesFromBlocks(std::string table, std::vector<PropertyBlock> blocks,
                                          const std::string& file) {
  TableProperties out;
  out.table = std::move(table);
  const std::string object = "table " + out.table;
  for (const PropertyBlock& b : blocks) {
    if (b.chunk_type == kPropertyChunkObject) {
      // A table may carry more than one object block; the first rule wins.
      if (out.validation_rule.empty())
        out.validation_rule = TextProperty(b, "ValidationRule", file, object).value_or("");
      if (out.validation_text.empty())
        out.validation_text = TextProperty(b, "ValidationText", file, object).value_or("");
      // Constraints from every object block are accumulated, not just those from the first.
      if (const auto checks = TextProperty(b, "CheckConstraints", file, object)) {
        // "name\0expression\0" per constraint.
        std::vector<std::string> parts;
        size_t pos = 0;
        // Splits on NUL. For example, "c1\0[a]>0\0" gives "c1" then "[a]>0", with pos ending at 9.
        // A missing final NUL still yields the last part, via npos.
        while (pos < checks->size()) {
          size_t nul = checks->find('\0', pos);
          if (nul == std::string::npos) nul = checks->size();
          parts.push_back(checks->substr(pos, nul - pos));
          pos = nul + 1;
        }
        // An odd count with an empty last part comes from an extra closing NUL, such as
        // "c1\0e\0\0". Dropping that part restores the pairs.
        if (parts.size() % 2 != 0 && parts.back().empty()) parts.pop_back();  // a closing NUL
        if (parts.size() % 2 != 0)
          throw JetCorruptError(file, "properties of " + object +
                                          ": CheckConstraints holds a name without an expression");
        for (size_t i = 0; i < parts.size(); i += 2)
          out.check_constraints.push_back({parts[i], parts[i + 1]});
      }
      continue;
    }
    const std::string where = object + ", column " + b.name;
    ColumnProperties c;
    c.column = b.name;
    c.default_value = TextProperty(b, "DefaultValue", file, where);
    // An absent Required means not required; an absent AllowZeroLength means zero-length text is
    // allowed.
    c.required = BoolProperty(b, "Required", file, where).value_or(false);
    c.allow_zero_length = BoolProperty(b, "AllowZeroLength", file, where).value_or(true);
    c.validation_rule = TextProperty(b, "ValidationRule", file, where).value_or("");
    c.validation_text = TextProperty(b, "ValidationText", file, where).value_or("");
    out.columns.push_back(std::move(c));
  }
  out.blocks = std::move(blocks);
  return out;
}

TableProperties ReadTableProperties(PageFile& file, uint32_t tdef_page, std::string table) {
  // Reads the catalog's own definition from page 2 to find its Id, Type and LvProp columns by
  // name.
  TableDef objects = ReadTableDef(file, kCatalogPage, "MSysObjects");
  const int c_id = objects.ColumnIndex("Id");
  const int c_type = objects.ColumnIndex("Type");
  const int c_prop = objects.ColumnIndex("LvProp");
  if (c_id < 0 || c_type < 0)
    file.Corrupt(kCatalogPage, "the system catalog has no Id or Type column");
  std::string blob;
  // Without an LvProp column the blob stays empty, and the result has no blocks.
  if (c_prop >= 0) {
    // Only Id and Type are decoded for each scanned row. The long LvProp value is decoded once,
    // for the matching row alone.
    std::vector<bool> wanted(objects.columns.size(), false);
    wanted[c_id] = wanted[c_type] = true;
    TableScan scan(file, objects);
    scan.SelectColumns(wanted);
    bool found = false;
    // The scan stops at the first matching row.
    while (!found && scan.Next()) {
      const auto& r = scan.Row();
      if (r[c_type].is_null() || r[c_type].AsInt() != 1 || r[c_id].is_null()) continue;
      // Only the low 24 bits of Id are compared with the page. For example, Id 0x01000123 matches
      // page 0x123.
      if ((static_cast<uint32_t>(r[c_id].AsInt()) & 0x00FFFFFFu) != tdef_page) continue;
      found = true;
      // Decode the (long) LvProp of this row only.
      std::vector<Value> full;
      RowDecoder decoder(file, objects);
      std::vector<bool> prop_only(objects.columns.size(), false);
      prop_only[c_prop] = true;
      decoder.DecodeSome(scan.CurrentRawRow(), full, prop_only, scan.CurrentRowId());
      // A null LvProp leaves the blob empty, the same as having no row at all.
      if (!full[c_prop].is_null()) blob = full[c_prop].AsString();
    }
  }
  std::vector<PropertyBlock> blocks = DecodePropertiesBlob(blob, file.path(), "table " + table);
  return TablePropertiesFromBlocks(std::move(table), std::move(blocks), file.path());
}

}  // namespace vsu::jet
