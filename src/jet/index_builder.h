// index_builder.h: writes one real index's B-tree from all of its entries,
// in the shape Access gives a freshly built index.
//
// Two steps, each all-or-nothing:
//   DeriveIndexEntries  turns the table's rows into sorted (key, row id)
//                       entries and enforces the index's rules: a unique
//                       index holds no two equal keys (a row with a null in
//                       any key column is exempt), a primary-key or
//                       "required" index holds no null, an "ignore nulls"
//                       index leaves out rows whose key columns are all
//                       null, and every key must be derivable (a text column
//                       in a sort order whose keys we do not know is
//                       refused, naming the order and the character).
//   WriteIndexTree      lays the sorted entries out and writes the pages.
// Every refusal is thrown before anything is written.
//
// Tree shape written (index_page.h has the page layout):
//   - leaves filled left to right, each up to the 3616-byte entry area;
//     a leaf whose whole entries fit is not compressed (prefix 0, as Access
//     leaves every such leaf in the fixtures), a fuller one shares the
//     common prefix of its first and last whole entries (row pointer
//     included), as Access's full leaf in compIndexTestV2000 does; a leaf
//     with fewer than 2 entries always has prefix 0;
//   - node entries = the child subtree's last entry + the child page, the
//     rightmost child of a node page in its child-tail field; nodes are not
//     prefix-compressed;
//   - every level chained by prev/next from left to right, 0 at the ends;
//   - byte 26 = 0 on leaves and the height above the leaves on nodes;
//   - the single top page is written into the index's existing root page
//     (an empty index is an empty leaf root); the other pages are the old
//     tree's pages (lowest first), then newly allocated ones; old pages left
//     over are freed.
// The caller registers the returned pages in the index's usage map and
// writes the returned distinct-key count into the tdef's statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/data_page.h"
#include "jet/jet_error.h"
#include "jet/page_writer.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

// A change that would break an index's rules (duplicate key, null in a
// required index, a key we cannot derive).  Thrown before any write.
class JetConstraintError : public JetUsageError {
 public:
  using JetUsageError::JetUsageError;
};

// One row of the table: its id and its values in TableDef::columns order.
struct IndexedRow {
  RowId row;
  std::vector<Value> values;
};

// Longest entry key a page can hold with a node's row and child pointers.
// (Jet 4 stores keys whole: Access 2003 wrote a 685-byte one.)
inline constexpr size_t kMaxEntryKeyBytes = 3616 - 8;

struct IndexBuildEntry {
  std::vector<uint8_t> key;  // capped entry key (index_key.h)
  RowId row;
};

struct DerivedEntries {
  std::vector<IndexBuildEntry> entries;  // in index order
  uint32_t distinct_keys = 0;
};

// The name an index goes by in messages: its logical names, joined by ", ".
std::string IndexDisplayName(const TableDef& def, size_t real_index);

// Derives and checks the entries of real index `real_index` of `def` from
// `rows`.  `file` names the database in errors.  Throws JetConstraintError.
DerivedEntries DeriveIndexEntries(const TableDef& def, size_t real_index,
                                  const std::vector<IndexedRow>& rows, const std::string& file);

struct IndexTreeResult {
  std::vector<uint32_t> pages;  // every page of the new tree, ascending
  uint32_t distinct_keys = 0;   // for the tdef's unique-entry count
  uint32_t levels = 0;          // 1 = a leaf root
};

// Writes `entries` (strictly increasing by key, then row id; keys at most
// kMaxEntryKeyBytes) as the tree of real index `real_index` of `def`.  Reads the old
// tree from the root through `w` to reuse its pages.  Throws JetUsageError
// for entries out of order or too long, JetCorruptError when the old tree
// cannot be walked; both before anything is written.
IndexTreeResult WriteIndexTree(PageWriter& w, const TableDef& def, size_t real_index,
                               const std::vector<IndexBuildEntry>& entries,
                               const std::string& file);

}  // namespace vsu::jet
