// index_maintenance.cpp — index upkeep after row changes (see
// index_maintenance.h): every real index of the table is rebuilt from the
// rows as they now stand.
//
// All indexes' entries are derived and checked first, so a row that breaks
// any index's rules is refused before a single index page is written; then
// each tree is written, its pages registered in the index's usage map, and
// its unique-entry count in the definition raised to the distinct keys
// (the count never goes down, as Access keeps it).
#include "jet/index_maintenance.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "jet/index_builder.h"
#include "jet/jet_error.h"
#include "jet/table_scan.h"
#include "jet/usage_map_edit.h"

namespace vsu::jet {
namespace {

// The variable part of a definition starts with one 12-byte block per real
// index; its second word is the unique-entry count.
constexpr size_t kTdefVariablePart = 63;
constexpr size_t kRowCountBlockSize = 12;
constexpr size_t kUniqueCountInBlock = 4;

}  // namespace

void RebuildIndexes(PageWriter& w, PageFile& pages, const TableDef& def, const std::string& file) {
  if (def.real_indexes.empty()) return;
  std::vector<IndexedRow> rows;
  TableScan scan(pages, def);
  while (scan.Next()) rows.push_back({scan.CurrentRowId(), scan.Row()});

  std::vector<DerivedEntries> derived;
  derived.reserve(def.real_indexes.size());
  for (size_t i = 0; i < def.real_indexes.size(); ++i) {
    derived.push_back(DeriveIndexEntries(def, i, rows, file));
  }

  std::vector<uint8_t> tdef = w.ReadPageForWrite(def.tdef_page);
  for (size_t i = 0; i < def.real_indexes.size(); ++i) {
    const RealIndexDef& index = def.real_indexes[i];
    IndexTreeResult tree = WriteIndexTree(w, def, i, derived[i].entries, file);
    SetMapPages(w, index.usage_map, tree.pages);
    const size_t at = kTdefVariablePart + i * kRowCountBlockSize + kUniqueCountInBlock;
    if (at + 4 > tdef.size()) {
      throw JetCorruptError(file, def.tdef_page, "index statistics of " + def.name + " lie past the page");
    }
    const uint32_t old_count = Le32(tdef.data() + at);
    PutLe32(tdef.data() + at, std::max(old_count, tree.distinct_keys));
  }
  w.WritePage(def.tdef_page, tdef);
}

}  // namespace vsu::jet
