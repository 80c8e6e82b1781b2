// table_writer.h — inserting and deleting the rows of one table inside a
// write transaction.
//
// A TableWriter is made for one statement: it reads the table's definition
// from the transaction's pages, counts the table's live rows (so a stale
// row count in the definition is set right by the write), takes rows to
// insert and delete, and Finish() stores the definition's row count and
// last autonumber and, for a table with real indexes, calls
// RebuildIndexes (index_maintenance.h), which rebuilds every index from
// the rows or refuses (the transaction is then rolled back and the file
// keeps its old content).
//
// Insert: values by position in TableDef::columns (std::nullopt =
// omitted: an autonumber column gets its next number — the last one plus
// the definition's increment, wrapping as a 32-bit integer; a GUID
// autonumber a random version-4 GUID; any other column is null; an
// explicit autonumber value above the last one becomes the last one). Values are
// converted to the column types (value_convert.h); text longer than its
// column, a binary value longer than its column and a record over 4060
// bytes (long values counted by their 12-byte fields) are refused with
// JetUsageError before any page changes. Memo/OLE values go inline up to 64
// bytes while the record has room, else to LVAL rows (long_value_writer.h).
// The row goes onto a page of the table's free-space map that has room
// (a page that cannot take it leaves the map), else onto a new data page
// that joins the owned and free-space maps.
//
// Delete: every live row the predicate accepts; its slot becomes deleted
// (0xC000, bytes removed), a moved (overflow) row's copy too, and its
// long values' LVAL rows. A data page (other than the table's first) or an
// LVAL page left without rows leaves the table's or column's maps, gets the
// page type 0x09 (Access's mark of a page emptied by a delete) and returns
// to the global map for reuse; the first page, when emptied, joins the
// free-space map so that the next rows fill it again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/page_file.h"
#include "jet/page_writer.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

// A random version-4 GUID in the byte order Jet stores (the first three
// groups little-endian), for GUID autonumbers and GenGUID() defaults.
GuidBytes RandomGuid();

class TableWriter {
 public:
  TableWriter(PageWriter& w, PageFile& pages, uint32_t tdef_page, std::string table_name,
              std::string file);

  const TableDef& def() const { return def_; }

  void Insert(const std::vector<std::optional<Value>>& values);
  // Deletes the rows `predicate` accepts (a null predicate: every row);
  // returns how many were deleted.
  uint64_t Delete(const std::function<bool(const std::vector<Value>&)>& predicate);

  // Stores row count and autonumber; keeps indexes (see the file comment).
  void Finish();

  uint64_t row_count() const { return row_count_; }

 private:
  void PlaceRow(const std::string& row);
  void ReleaseEmptiedPages(std::vector<uint32_t> data_pages,
                           std::vector<std::pair<size_t, uint32_t>> lval_pages);
  std::string EncodeFields(const std::vector<Value>& values);

  PageWriter& w_;
  PageFile& pages_;
  std::string file_;
  TableDef def_;
  uint64_t row_count_ = 0;
  uint32_t last_autonumber_ = 0;
  int32_t increment_ = 1;
  bool changed_ = false;
};

// Number of live rows of a table: slots without the deleted flag on the
// data pages of its owned map that name it. Reads no row.
uint64_t CountLiveRows(PageFile& pages, const TableDef& def);

}  // namespace vsu::jet
