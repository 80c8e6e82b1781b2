// table_def.h — table definitions (tdef pages) of a Jet 4 database.
//
// A definition starts on a page of type 0x02 and may continue on further
// tdef pages (each with an 8-byte header, next-page link at offset 4). The
// reader concatenates the pieces up to the declared length (tdef_len) and
// then decodes, in order: real-index row-count blocks, column descriptors,
// column names, real index definitions, logical index definitions and
// names, and the long-value column usage maps.
//
// Column order: TableDef::columns is sorted by column number, the order in
// which the columns were made. Every position-based use (select *, a
// cursor's fields, an export) takes that order; it is the order mdbtools,
// mdb-reader and Jackcess list. The descriptors themselves may be stored in
// another order, with the descriptor's second number (offset 9) following
// them: Access keeps the system tables' descriptors sorted by name, and a
// program that adds columns may store a newer column's descriptor before an
// older one's. ColumnDef::descriptor_index keeps the stored position.
//
// Invariants of a decoded TableDef (checked while reading; violations throw
// JetCorruptError naming the tdef page):
// - columns are in ascending column number; column numbers are unique
//   and < max_cols; var indexes of var columns are < var_column_count;
// - a fixed column's fixed_offset + FixedSizeOf(type) fits a row;
// - each real index lists at most 10 columns; each logical index names a
//   real index that exists (index columns naming deleted columns are kept
//   as read: the index checker reports them);
// - the continuation chain has no loop and stays inside the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "jet/data_page.h"
#include "jet/value.h"

namespace vsu::jet {

class PageFile;

// Column descriptor flags (byte 15) and ext flags (byte 16).
inline constexpr uint8_t kColFixed = 0x01;
inline constexpr uint8_t kColUpdatable = 0x02;
inline constexpr uint8_t kColAutoNumber = 0x04;
inline constexpr uint8_t kColSystem = 0x10;
inline constexpr uint8_t kColAutoGuid = 0x40;
inline constexpr uint8_t kColHyperlink = 0x80;
inline constexpr uint8_t kColExtCompressed = 0x01;

struct ColumnDef {
  std::string name;          // UTF-8
  ColumnType type = ColumnType::kUnknown;
  uint8_t type_code = 0;     // raw descriptor byte 0
  uint16_t number = 0;       // column number: selects the null-mask bit
  uint16_t var_index = 0;    // slot in the row's var offset table (var columns)
  uint16_t number2 = 0;      // descriptor offset 9 (informational)
  uint16_t descriptor_index = 0;  // position of the descriptor in the tdef
  uint16_t sort_lcid = 0;    // text/memo: offset 11..12
  uint8_t sort_unknown = 0;  // text/memo: offset 13
  uint8_t sort_version = 0;  // text/memo: offset 14
  uint8_t precision = 0;     // decimal: offset 11
  uint8_t scale = 0;         // decimal: offset 12
  uint8_t flags = 0;         // offset 15 (kCol*)
  uint8_t ext_flags = 0;     // offset 16
  uint16_t fixed_offset = 0; // offset 21: position in the row's fixed area
  uint16_t length = 0;       // offset 23: bytes (text: 2 × chars)
  // Memo/OLE only: the column's LVAL page maps (null when absent).
  RowId lv_owned_map;
  RowId lv_free_map;

  bool is_fixed() const { return (flags & kColFixed) != 0; }
  bool is_autonumber() const { return (flags & (kColAutoNumber | kColAutoGuid)) != 0; }
  bool is_hyperlink() const { return type == ColumnType::kMemo && (flags & kColHyperlink); }
  bool is_compressed() const { return (ext_flags & kColExtCompressed) != 0; }
  // Text length in characters (text columns), else 0.
  uint32_t max_chars() const { return type == ColumnType::kText ? length / 2u : 0u; }
};

// Per-column flags of a real index entry, and the column number of an
// unused entry among its 10.
inline constexpr uint8_t kIndexColumnAscending = 0x01;
inline constexpr uint16_t kIndexColumnUnused = 0xFFFF;

struct IndexColumn {
  uint16_t column_number = 0;
  bool ascending = true;
};

inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;

// A physical index: one B-tree.
struct RealIndexDef {
  uint32_t number = 0;              // position among the real indexes
  std::vector<IndexColumn> columns; // 1..10
  RowId usage_map;                  // map of the index's pages
  uint32_t root_page = 0;
  uint8_t flags = 0;                // kIndex*
  uint32_t unique_entry_count = 0;  // from the row-count block
  uint32_t row_count_block0 = 0;    // first unknown word of that block
  bool unique() const { return (flags & kIndexUnique) != 0; }
  bool ignore_nulls() const { return (flags & kIndexIgnoreNulls) != 0; }
  bool required() const { return (flags & kIndexRequired) != 0; }
};

enum class LogicalIndexKind : uint8_t { kNormal = 0, kPrimaryKey = 1, kForeignKey = 2 };

// A named index as Access shows it; several may share one real index.
struct LogicalIndexDef {
  std::string name;
  uint32_t number = 0;
  uint32_t real_index = 0;          // index into TableDef::real_indexes
  uint8_t related_table_type = 0;
  int32_t related_index = -1;
  uint32_t related_table_page = 0;
  uint8_t cascade_updates = 0;
  uint8_t cascade_deletes = 0;
  LogicalIndexKind kind = LogicalIndexKind::kNormal;
  uint8_t kind_raw = 0;
};

// Table definition byte 40.
inline constexpr uint8_t kTableTypeUser = 0x4E;
inline constexpr uint8_t kTableTypeSystem = 0x53;

struct TableDef {
  std::string name;                 // from the catalog (empty if unknown)
  uint32_t tdef_page = 0;
  uint32_t tdef_length = 0;
  uint32_t row_count = 0;           // as recorded in the tdef
  uint32_t last_autonumber = 0;
  uint8_t table_type = 0;           // kTableTypeUser / kTableTypeSystem
  uint16_t max_cols = 0;            // including deleted columns
  uint16_t var_column_count = 0;    // including deleted columns
  uint16_t column_count = 0;        // live columns
  RowId owned_pages_map;
  RowId free_pages_map;
  std::vector<ColumnDef> columns;   // by column number (see the file comment)
  std::vector<RealIndexDef> real_indexes;
  std::vector<LogicalIndexDef> logical_indexes;
  std::vector<uint32_t> tdef_pages; // first page and continuations

  // Case-insensitive (ASCII letters) name lookup; nullptr when absent.
  const ColumnDef* FindColumn(std::string_view name) const;
  // Lookup by column number; nullptr when absent (deleted column).
  const ColumnDef* ColumnByNumber(uint16_t number) const;
  // Position in `columns` of the column named, or -1.
  int ColumnIndex(std::string_view name) const;
};

// Reads the definition starting at `tdef_page`. Throws JetCorruptError on a
// damaged definition (message names the file and page).
TableDef ReadTableDef(PageFile& file, uint32_t tdef_page, std::string name = {});

// Decodes an already concatenated definition buffer (as ReadTableDef builds
// it: first page whole, continuation pages without their 8-byte headers).
// `file` and `tdef_page` only name the location in messages. Exposed for
// tests and fuzzing.
TableDef DecodeTableDef(std::string_view buffer, const std::string& file,
                        uint32_t tdef_page);

// Whether two table, column or index names are the same name: Jet names
// compare without regard to case in the ASCII range; other characters
// compare exactly.
inline bool NameEquals(std::string_view a, std::string_view b) {
  return vsu::EqualsIgnoringAsciiCase(a, b);
}

}  // namespace vsu::jet
