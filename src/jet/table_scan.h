// table_scan.h — a forward row cursor over one table.
//
// The scan walks the table's owned-pages usage map in page order. On each
// data page owned by the table (type 0x01, owner = the tdef page) it visits
// the row slots in order:
//   - slots flagged deleted (0x8000) are skipped — this includes the moved
//     copies of overflow rows, which are reached through their pointer;
//   - slots flagged overflow (0x4000) hold row (1) + page (3) of the moved
//     row, which is decoded in their place (a chain of at most 8 hops);
//   - other slots are decoded as rows.
// Pages in the map that are not data pages of this table are skipped (Jet
// leaves freed pages in owned maps); a page number past the end of the file
// is damage. Only the current page is held: memory does not grow with the
// table. The cursor reports the row id of the slot the row was reached
// through (the id indexes refer to).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "jet/page_file.h"
#include "jet/row.h"
#include "jet/table_def.h"
#include "jet/usage_map.h"
#include "jet/value.h"

namespace vsu::jet {

class TableScan {
 public:
  // `file` and `def` must outlive the scan.
  TableScan(PageFile& file, const TableDef& def);

  // Advances to the next live row; false at the end. Throws JetCorruptError
  // for a broken row or page.
  bool Next();

  // The current row (valid after Next() returned true, until the next call).
  const std::vector<Value>& Row() const { return row_; }
  const Value& operator[](size_t i) const { return row_[i]; }
  RowId CurrentRowId() const { return current_; }
  // The current row's bytes (after following an overflow pointer).
  std::string_view CurrentRawRow() const { return raw_; }

  // Restricts decoding to the columns marked true (display positions);
  // the others read as null. Speeds up scans that need a few columns.
  void SelectColumns(std::vector<bool> wanted) { wanted_ = std::move(wanted); }

  const TableDef& def() const { return def_; }

 private:
  bool NextSlot();

  PageFile& file_;
  const TableDef& def_;
  UsageMap map_;
  RowDecoder decoder_;
  PageRef page_;          // current data page (null before the first)
  PageRef target_page_;   // page of a followed overflow row
  uint32_t slot_ = 0;
  uint32_t slot_count_ = 0;
  RowId current_;
  std::string_view raw_;
  std::vector<Value> row_;
  std::vector<bool> wanted_;
};

}  // namespace vsu::jet
