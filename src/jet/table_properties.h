// table_properties.h — the properties Access keeps for a table and its
// columns (MSysObjects.LvProp), and the ones a write must honour.
//
// The blob starts with "MR2\0" and is a sequence of chunks, each
// length (4, including its 6-byte header) + type (2):
//   0x80  the pool of property names: length (2) + UTF-16LE name, repeated;
//   0x00  properties of the table itself, 0x01 of one column: a sub-header
//         length (4, counted from its own start) + name length (2) +
//         UTF-16LE name (the column's; empty for the table), then entries
//         of length (2, whole entry), DDL flag (1), data type (1, a column
//         type code), name index (2, into the pool), value length (2),
//         value.
// A name pool chunk comes before the entries that use it. The decoder
// checks every length and index against the blob and the chunk it sits in
// and throws JetCorruptError naming the file and the object otherwise;
// counts and lengths in the blob are never trusted.
//
// Of all properties a write honours these (absent ones mean "no rule"):
//   column: DefaultValue (text), Required (yes/no), AllowZeroLength (yes/no;
//           absent = zero-length text allowed), ValidationRule,
//           ValidationText (texts);
//   table:  ValidationRule, ValidationText, CheckConstraints (CHECK
//           constraints made by DDL: one text "name\0expression\0..." ).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/value.h"

namespace vsu::jet {

class PageFile;

struct Property {
  std::string name;
  uint8_t type_code = 0;  // a column type code (value.h)
  bool ddl = false;       // the DDL flag: set by the engine, not the UI
  Value value;            // decoded per type; unknown types as kBinary bytes
};

inline constexpr uint16_t kPropertyChunkObject = 0x00;
inline constexpr uint16_t kPropertyChunkColumn = 0x01;
inline constexpr uint16_t kPropertyChunkNames = 0x80;

struct PropertyBlock {
  uint16_t chunk_type = kPropertyChunkObject;  // kPropertyChunkObject / Column
  std::string name;                            // column name; "" for the table
  std::vector<Property> properties;            // in stored order
  // Case-insensitive lookup; nullptr when absent.
  const Property* Find(std::string_view property) const;
};

// Decodes a whole LvProp blob. An empty blob has no blocks. `file` and
// `object` name the place in messages. Throws JetCorruptError.
std::vector<PropertyBlock> DecodePropertiesBlob(std::string_view blob, const std::string& file,
                                                const std::string& object);

// The rules of one column, as the properties give them.
struct ColumnProperties {
  std::string column;
  std::optional<std::string> default_value;  // expression text
  bool required = false;
  bool allow_zero_length = true;
  std::string validation_rule;  // "" = none
  std::string validation_text;
};

struct TableProperties {
  std::string table;
  std::string validation_rule;  // table-level rule; "" = none
  std::string validation_text;
  struct CheckConstraint {
    std::string name;
    std::string expression;
  };
  std::vector<CheckConstraint> check_constraints;
  std::vector<ColumnProperties> columns;  // columns that have a block
  std::vector<PropertyBlock> blocks;      // everything as read

  // Case-insensitive lookup; nullptr when the column has no properties.
  const ColumnProperties* ForColumn(std::string_view column) const;
};

// The write rules of decoded blocks. A rule property of the wrong type (a
// DefaultValue that is not text, a Required that is not yes/no) throws
// JetCorruptError.
TableProperties TablePropertiesFromBlocks(std::string table, std::vector<PropertyBlock> blocks,
                                          const std::string& file);

// Reads the properties of the table whose definition starts at `tdef_page`
// from its MSysObjects row (Type 1). A table without a row or without
// LvProp has no properties. Throws JetCorruptError.
TableProperties ReadTableProperties(PageFile& file, uint32_t tdef_page, std::string table);

}  // namespace vsu::jet
