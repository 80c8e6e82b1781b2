// check.cpp: the integrity check (see check.h).
//
// Order of work: header; global usage map; per table (catalog order, system
// tables included): definition, rows (one scan, deriving every real index's
// expected entries on the way), each index tree against those entries, the
// index's and the table's usage maps; finally the data pages that name a
// table but are missing from its owned-pages map, and pages in use that the
// global map calls free.  Each kind of finding is capped per object so a
// badly damaged file yields a readable report, not millions of lines.
#include "jet/check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "jet/data_page.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/index_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"
#include "jet/table_scan.h"
#include "jet/usage_map.h"

namespace vsu::jet {
namespace {

// Cap on findings of one kind per index and per usage map, also applied to the file-wide
// free-space and in-use-but-free lists.
constexpr size_t kMaxIssuesPerIndex = 10;
// Cap on row-read problems listed for one table.
constexpr size_t kMaxRowErrorsPerTable = 20;

// Packs a row id into one number, with the row in the low 8 bits; page 5 row 3 gives 5 * 256 + 3 =
// 1283. Used as the key of the rows set and the by_row map.
uint64_t RowKey(RowId r) { return uint64_t(r.page) << 8 | r.row; }

std::string RowName(RowId r) {
  return "page " + std::to_string(r.page) + " row " + std::to_string(r.row);
}

// Formats up to 48 bytes as upper-case hex separated by spaces, adding " ..." when the key is
// longer; {0x7F, 0x01} gives "7F 01".
std::string HexKey(const std::vector<uint8_t>& key) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < key.size() && i < 48; ++i) {
    std::snprintf(b, sizeof b, "%02X", key[i]);
    if (i) s += ' ';
    s += b;
  }
  if (key.size() > 48) s += " ...";
  return s;
}

// Message of an engine exception without the file name (the report names
// the file once).
std::string DetailOf(const JetError& e) { return e.detail(); }

// The entry one row should have in one index: the derived key (left empty when derived is false),
// the row it must point at, and whether any indexed non-boolean column is null. seen is set when
// the tree walk meets an entry for that row.
struct Expected {
  std::vector<uint8_t> key;
  RowId row;
  bool derived = true;
  bool any_null = false;
  bool seen = false;
};

// Capped issue list for one object.
class IssueSink {
 public:
  // Each finding is added to report.errors under where until cap findings have been added; later
  // ones are only counted.
  IssueSink(CheckReport& report, std::string where, size_t cap)
      : report_(report), where_(std::move(where)), cap_(cap) {}
  // Adds one summary line for the dropped findings. The sink must therefore go out of scope before
  // the report is returned; every sink here lives inside one check method.
  ~IssueSink() {
    if (dropped_ > 0) {
      report_.errors.push_back({where_, "... and " + std::to_string(dropped_) +
                                            " more problems of this kind"});
    }
  }
  // count_ counts every finding, kept or dropped; CheckTable's row loop uses it to stop after
  // 1000.
  void Add(const std::string& what) {
    if (count_++ < cap_) {
      report_.errors.push_back({where_, what});
    } else {
      ++dropped_;
    }
  }
  size_t count() const { return count_; }

 private:
  CheckReport& report_;
  std::string where_;
  size_t cap_;
  size_t count_ = 0;
  size_t dropped_ = 0;
};

// Holds the state shared by the passes: the global usage map, which tdef page each data page
// names, the pages each table's owned map lists, and the first user of each page. Owners must be
// collected before tables are checked. CheckUnlistedDataPages and CheckInUseNotFree read maps that
// only the CheckTable calls fill.
class Checker {
 public:
  explicit Checker(Database& db) : db_(db), file_(db.pages()) {}

  // Fixes the order of the passes and returns report_ by move.
  CheckReport Run() {
    report_.file = file_.path();
    report_.pages = file_.PageCount();
    CheckHeader();
    ReadGlobalMap();
    CollectDataPageOwners();
    for (const CatalogObject* obj : db_.catalog().Tables(true)) CheckTable(*obj);
    CheckUnlistedDataPages();
    CheckInUseNotFree();
    return std::move(report_);
  }

 private:
  void Error(const std::string& where, const std::string& what) {
    report_.errors.push_back({where, what});
  }

  // A sort order other than General is only a note, not an error; text keys of such columns are
  // then not derived, and their index entries count as unverified.
  void CheckHeader() {
    const HeaderInfo& h = file_.header();
    if (h.version != 1) Error("header", "version byte is " + std::to_string(h.version) + ", not 1 (Jet 4)");
    PageRef p0 = file_.ReadPage(0);
    if (p0->type() != static_cast<uint8_t>(PageType::kHeader)) {
      Error("header", "page 0 is not a header page");
    }
    if (file_.PageCount() < 3) Error("header", "the file has fewer than 3 pages");
    if (h.sort_order_lcid != kGeneralSortLcid || h.sort_order_version != kGeneralLegacySortVersion) {
      report_.notes.push_back("the database's default sort order is " +
                              std::to_string(h.sort_order_lcid) + " version " +
                              std::to_string(h.sort_order_version) +
                              "; text keys are derived only for General (1033 version 0) columns");
    }
  }

  // The global map is read from row 0 of page 1. If it cannot be read, that is reported once and
  // global_ stays empty; MarkedFree then always answers false and CheckInUseNotFree does nothing.
  void ReadGlobalMap() {
    try {
      global_.emplace(UsageMap::Read(file_, RowId{1, 0}));
    } catch (const JetError& e) {
      Error("global usage map", DetailOf(e));
    }
  }

  // True only when the global map lists the page as free. A missing map or a read error counts as
  // not free, so the checks that skip free pages report such a page instead of passing over it.
  bool MarkedFree(uint32_t page) {
    if (!global_) return false;
    try {
      return global_->Contains(file_, page);
    } catch (const JetError&) {
      return false;
    }
  }

  // One pass over every page: which data pages name which tdef page and hold
  // live rows, and whether each data page in use keeps its free-space field
  // (offset 2) equal to the gap between its slot table and its lowest row.
  void CollectDataPageOwners() {
    size_t free_space_errors = 0;
    // Page 0 is the header and is not scanned here.
    for (uint32_t n = 1; n < file_.PageCount(); ++n) {
      PageRef p;
      try {
        p = file_.ReadPage(n);
      } catch (const JetError& e) {
        Error("page " + std::to_string(n), DetailOf(e));
        continue;
      }
      if (p->type() != static_cast<uint8_t>(PageType::kData)) continue;
      const uint16_t slots = DataRowCount(*p);
      // A slot count too large for the page makes its slot table unusable, so the page is skipped.
      // It is reported only if the global map does not call it free.
      if (!RowCountFits(slots)) {
        if (!MarkedFree(n)) {
          Error("page " + std::to_string(n), "data page claims " + std::to_string(slots) +
                                                 " row slots, more than the page holds");
        }
        continue;
      }
      // Starting from kPageSize means that a page with no nonzero offset is compared against the
      // gap from its slot table to the end of the page.
      uint32_t lowest = kPageSize;
      bool live = false;
      for (uint16_t s = 0; s < slots; ++s) {
        const uint16_t slot = DataSlot(*p, s);
        // Deleted slots still count towards lowest, since their offset is part of the computation.
        const uint32_t offset = slot & kSlotOffsetMask;
        if (offset != 0 && offset < lowest) lowest = offset;
        live = live || (slot & kSlotDeleted) == 0;
      }
      // Expected free bytes are the lowest row offset minus the end of the two-byte slot table.
      // With lowest 4000 and 3 slots, this is 4000 - kDataRowTableOffset - 6.
      const int64_t gap = int64_t(lowest) - (kDataRowTableOffset + 2 * int64_t(slots));
      // free_space_errors counts every mismatch, but only the first kMaxIssuesPerIndex are
      // reported; the rest are summed after the loop.
      if (gap != DataFreeSpace(*p) && !MarkedFree(n) && free_space_errors++ < kMaxIssuesPerIndex) {
        Error("page " + std::to_string(n),
              "data page records " + std::to_string(DataFreeSpace(*p)) +
                  " bytes free, but its slots and rows leave " + std::to_string(gap));
      }
      // Long-value pages and pages with only deleted rows get no owner entry, so
      // CheckUnlistedDataPages never asks about them.
      if (IsLongValuePage(*p)) continue;
      if (live) data_page_owner_[n] = DataOwner(*p);
    }
    if (free_space_errors > kMaxIssuesPerIndex) {
      Error("data pages", "... and " + std::to_string(free_space_errors - kMaxIssuesPerIndex) +
                              " more pages with a wrong free-space field");
    }
  }

  // Records the first object that uses a page; later users are ignored by emplace, and page 0
  // stands for no page.
  void UseOf(uint32_t page, const std::string& what) {
    if (page != 0) in_use_.emplace(page, what);
  }

  // Reads the table's definition, then runs one scan that collects every row id and each real
  // index's expected entries. After that it checks the row count, the owned map, each index, the
  // free-space map and the long-value maps, in that order. CheckOwnedMap must run before
  // CheckFreeSpaceMap, which reads owned_listed_.
  void CheckTable(const CatalogObject& obj) {
    const std::string where = "table " + obj.name;
    const TableDef* defp = nullptr;
    try {
      defp = &db_.GetTableByPage(obj.tdef_page, obj.name);
    } catch (const JetError& e) {
      Error(where, "definition unreadable: " + DetailOf(e));
      return;
    }
    const TableDef& def = *defp;
    ++report_.tables;
    // Lets CheckUnlistedDataPages name the table of a stray data page.
    tables_by_tdef_[def.tdef_page] = &def;
    for (uint32_t p : def.tdef_pages) UseOf(p, where + " (definition)");
    UseOf(def.owned_pages_map.page, where + " (usage maps)");
    UseOf(def.free_pages_map.page, where + " (usage maps)");

    // Rows, deriving every index's expected entries on the way.
    std::vector<std::vector<Expected>> expected(def.real_indexes.size());
    // why[i] keeps the first reason a key of index i could not be derived; it becomes that index's
    // unverified_reason.
    std::vector<std::string> why(def.real_indexes.size());
    std::set<uint64_t> rows;
    // Turns false on any read problem. After that, the row count is not compared, and an entry
    // pointing at a missing row is not reported.
    bool rows_complete = true;
    uint64_t row_count = 0;
    {
      // The braces end row_issues here, so its summary line comes after the row errors and before
      // the index findings.
      IssueSink row_issues(report_, where, kMaxRowErrorsPerTable);
      try {
        TableScan scan(file_, def);
        std::vector<uint8_t> key;
        for (;;) {
          bool more;
          try {
            more = scan.Next();
          } catch (const JetError& e) {
            row_issues.Add("row unreadable: " + DetailOf(e));
            rows_complete = false;
            // A failing Next is retried; once more than 1000 problems have been counted, the scan
            // stops.
            if (row_issues.count() > 1000) break;
            continue;
          }
          if (!more) break;
          ++row_count;
          const RowId id = scan.CurrentRowId();
          rows.insert(RowKey(id));
          UseOf(id.page, where + " (rows)");
          for (size_t i = 0; i < def.real_indexes.size(); ++i) {
            const RealIndexDef& ix = def.real_indexes[i];
            bool skip = false;
            // skip means this row gets no entry in index i. The walk reports an entry found for
            // such a row as one for all-null values.
            KeyResult r = BuildIndexKey(def, ix, scan.Row(), key, &skip);
            if (skip) continue;
            Expected e;
            e.row = id;
            e.derived = r.derived;
            if (r.derived) {
              e.key = key;
            } else if (why[i].empty()) {
              why[i] = r.why;
            }
            // any_null marks a row with a null in an indexed non-boolean column; CheckUnique
            // leaves such keys out of its duplicate search.
            for (const IndexColumn& ic : ix.columns) {
              const ColumnDef* c = def.ColumnByNumber(ic.column_number);
              const int pos = c ? static_cast<int>(c - def.columns.data()) : -1;
              if (c && c->type != ColumnType::kBoolean && pos >= 0 &&
                  static_cast<size_t>(pos) < scan.Row().size() && scan.Row()[pos].is_null()) {
                e.any_null = true;
              }
            }
            expected[i].push_back(std::move(e));
          }
        }
      } catch (const JetError& e) {
        row_issues.Add("table scan failed: " + DetailOf(e));
        rows_complete = false;
      }
    }
    // Rows are added to the file total even when the scan was incomplete.
    report_.rows += row_count;
    // Access does not keep the count of its own system tables exact (it
    // fixes them on compacting); a user table's count must match.
    if (rows_complete && def.table_type != kTableTypeSystem && row_count != def.row_count) {
      Error(where, "the definition records " + std::to_string(def.row_count) +
                       " rows but the table holds " + std::to_string(row_count));
    }

    // Must come before CheckFreeSpaceMap, because it stores the listed pages in owned_listed_.
    CheckOwnedMap(def, where);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      CheckIndex(def, i, expected[i], why[i], rows, rows_complete);
    }
    CheckFreeSpaceMap(def, where);
    // Memo and OLE columns have their own pair of maps. Both are recorded as in use, but only the
    // owned one is checked.
    for (const ColumnDef& c : def.columns) {
      if (!IsLongValueType(c.type)) continue;
      UseOf(c.lv_owned_map.page, where + " (usage maps)");
      UseOf(c.lv_free_map.page, where + " (usage maps)");
      CheckLongValueMap(c, where);
    }
  }

  // The free-space map is a hint for inserts: every page it lists that is in
  // use must also be one of the table's own pages.
  void CheckFreeSpaceMap(const TableDef& def, const std::string& where) {
    // Skipped when the owned map could not be read, or when the table has no free-space map.
    auto owned = owned_listed_.find(def.tdef_page);
    if (owned == owned_listed_.end() || def.free_pages_map.is_null()) return;
    IssueSink issues(report_, where + ", free-space map", kMaxIssuesPerIndex);
    try {
      UsageMap map = UsageMap::Read(file_, def.free_pages_map);
      while (auto n = map.Next(file_)) {
        // A page past the end stops the reading of this map.
        if (*n >= file_.PageCount()) {
          issues.Add("lists page " + std::to_string(*n) + ", past the end of the file");
          break;
        }
        // Pages the global map calls free are accepted, as in CheckOwnedMap.
        if (!owned->second.count(*n) && !MarkedFree(*n)) {
          issues.Add("lists page " + std::to_string(*n) + ", which the table does not own");
        }
      }
    } catch (const JetError& e) {
      issues.Add("unreadable: " + DetailOf(e));
    }
  }

  // A memo/OLE column's owned map lists its long-value pages.
  void CheckLongValueMap(const ColumnDef& c, const std::string& where) {
    if (c.lv_owned_map.is_null()) return;
    IssueSink issues(report_, where + ", column " + c.name + ", long-value map", kMaxIssuesPerIndex);
    try {
      UsageMap map = UsageMap::Read(file_, c.lv_owned_map);
      while (auto n = map.Next(file_)) {
        if (*n >= file_.PageCount()) {
          issues.Add("lists page " + std::to_string(*n) + ", past the end of the file");
          break;
        }
        // Freed pages are skipped without being read. Every other listed page must be a long-value
        // data page.
        if (MarkedFree(*n)) continue;
        PageRef p = file_.ReadPage(*n);
        if (p->type() != static_cast<uint8_t>(PageType::kData) || !IsLongValuePage(*p)) {
          issues.Add("lists page " + std::to_string(*n) + ", which is not a long-value page");
        } else {
          UseOf(*n, where + " (long values)");
        }
      }
    } catch (const JetError& e) {
      issues.Add("unreadable: " + DetailOf(e));
    }
  }

  // The owned-pages map must list only this table's data pages (pages the
  // global map calls free may linger: Jet leaves them there).
  void CheckOwnedMap(const TableDef& def, const std::string& where) {
    IssueSink issues(report_, where + ", owned-pages map", kMaxIssuesPerIndex);
    try {
      UsageMap map = UsageMap::Read(file_, def.owned_pages_map);
      std::set<uint32_t> listed;
      while (auto n = map.Next(file_)) {
        if (*n >= file_.PageCount()) {
          issues.Add("lists page " + std::to_string(*n) + ", past the end of the file");
          break;
        }
        listed.insert(*n);
        // listed also keeps freed pages, so CheckFreeSpaceMap and CheckUnlistedDataPages accept
        // them; only pages still in use are read.
        if (MarkedFree(*n)) continue;
        PageRef p = file_.ReadPage(*n);
        if (p->type() != static_cast<uint8_t>(PageType::kData)) {
          char t[8];
          std::snprintf(t, sizeof t, "0x%02X", p->type());
          issues.Add("lists page " + std::to_string(*n) + " of type " + t + ", not a data page");
        } else if (DataOwner(*p) != def.tdef_page) {
          auto it = data_page_owner_.find(*n);
          if (it != data_page_owner_.end()) {
            issues.Add("lists page " + std::to_string(*n) + ", a data page of tdef page " +
                       std::to_string(it->second));
          }
        }
      }
      // Stored only after the whole map has been read. An unreadable map leaves no entry, so
      // CheckFreeSpaceMap and CheckUnlistedDataPages skip this table.
      owned_listed_[def.tdef_page] = std::move(listed);
    } catch (const JetError& e) {
      issues.Add("unreadable: " + DetailOf(e));
    }
  }

  // Walks the index tree and matches each entry, by row id, against the entries the scan expects.
  // An entry with no expected counterpart, a second entry for a row, or a derived key that differs
  // is reported; keys that could not be derived count as unverified. After the walk, rows whose
  // entry never appeared are reported.
  void CheckIndex(const TableDef& def, size_t i, std::vector<Expected>& expected,
                  const std::string& why, const std::set<uint64_t>& rows, bool rows_complete) {
    const RealIndexDef& ix = def.real_indexes[i];
    IndexCheckSummary sum;
    sum.table = def.name;
    sum.real_index = ix.number;
    // Names every logical index that uses this real index; two logical indexes a and b give "a,
    // b". With none, the name is "#" followed by the real index number.
    for (const LogicalIndexDef& li : def.logical_indexes) {
      if (li.real_index != i) continue;
      if (!sum.index.empty()) sum.index += ", ";
      sum.index += li.name;
    }
    if (sum.index.empty()) sum.index = "#" + std::to_string(ix.number);
    const std::string where = "table " + def.name + ", index " + sum.index;
    IssueSink issues(report_, where, kMaxIssuesPerIndex);
    UseOf(ix.usage_map.page, "table " + def.name + " (usage maps)");

    std::unordered_map<uint64_t, size_t> by_row;
    by_row.reserve(expected.size());
    // Maps RowKey of each expected row to its position in expected.
    for (size_t k = 0; k < expected.size(); ++k) by_row.emplace(RowKey(expected[k].row), k);

    bool tree_complete = false;
    IndexReader reader(file_, ix.root_page, def.tdef_page);
    try {
      IndexWalkEntry e;
      while (reader.Next(e)) {
        ++sum.entries;
        auto it = by_row.find(RowKey(e.row));
        if (it == by_row.end()) {
          // An entry for a row that is not in the table is reported only when the row scan was
          // complete; otherwise that row may simply have been unreadable.
          if (!rows.count(RowKey(e.row))) {
            if (rows_complete) {
              issues.Add("entry on page " + std::to_string(e.leaf_page) + " points to " +
                         RowName(e.row) + ", which holds no row of the table");
            }
          } else {
            issues.Add("entry on page " + std::to_string(e.leaf_page) + " for " +
                       RowName(e.row) + ", whose values are all null in an index that ignores nulls");
          }
          continue;
        }
        Expected& x = expected[it->second];
        // A second entry for the same row is reported and not compared.
        if (x.seen) {
          issues.Add("second entry for " + RowName(e.row) + " on page " + std::to_string(e.leaf_page));
          continue;
        }
        x.seen = true;
        // Keys that could not be derived are counted, not compared.
        if (!x.derived) {
          ++sum.unverified;
        } else if (x.key != e.key) {
          issues.Add("entry for " + RowName(e.row) + " on page " + std::to_string(e.leaf_page) +
                     " has key [" + HexKey(e.key) + "], the row's values give [" +
                     HexKey(x.key) + "]");
        } else {
          ++sum.verified;
        }
      }
      tree_complete = true;
    } catch (const JetError& e) {
      issues.Add("index tree unreadable: " + DetailOf(e));
    }
    // Findings before a walk stopped still stand, and the pages it reached
    // are still the index's.
    for (const std::string& p : reader.problems()) issues.Add(p);
    const std::vector<uint32_t>& tree_pages = reader.pages();
    // A row whose entry never appeared is reported, even if the walk stopped early.
    for (const Expected& x : expected) {
      if (!x.seen) issues.Add("no entry for " + RowName(x.row));
    }
    // Duplicate keys are checked only for unique indexes.
    if (ix.unique()) CheckUnique(expected, issues);
    CheckIndexMap(ix, tree_pages, tree_complete, issues, "table " + def.name);

    // The reason is kept only when at least one key was unverified.
    sum.unverified_reason = sum.unverified ? why : std::string();
    report_.index_entries += sum.entries;
    report_.unverified_keys += sum.unverified;
    report_.indexes.push_back(std::move(sum));
  }

  // Sorts pointers to derived, null-free keys by byte order so that equal keys sit side by side,
  // then reports each adjacent equal pair; three rows with one key give two findings.
  void CheckUnique(std::vector<Expected>& expected, IssueSink& issues) {
    std::vector<const Expected*> keys;
    for (const Expected& x : expected)
      if (x.derived && !x.any_null) keys.push_back(&x);
    std::sort(keys.begin(), keys.end(),
              [](const Expected* a, const Expected* b) { return a->key < b->key; });
    for (size_t k = 1; k < keys.size(); ++k) {
      if (keys[k]->key == keys[k - 1]->key) {
        issues.Add("unique index holds the same key for " + RowName(keys[k - 1]->row) +
                   " and " + RowName(keys[k]->row));
      }
    }
  }

  // The index's usage map must list every page of its tree.
  void CheckIndexMap(const RealIndexDef& ix, const std::vector<uint32_t>& tree_pages,
                     bool tree_complete, IssueSink& issues, const std::string& owner) {
    // Every page the walk reached counts as in use, whether or not the usage map can be read.
    for (uint32_t p : tree_pages) UseOf(p, owner + " (index pages)");
    if (ix.usage_map.is_null()) return;
    try {
      UsageMap map = UsageMap::Read(file_, ix.usage_map);
      // Each page the walk reached must be in the map. The reverse check below runs only if the
      // walk finished, because a partial walk would make listed pages look unused.
      for (uint32_t p : tree_pages) {
        if (!map.Contains(file_, p)) {
          issues.Add("index page " + std::to_string(p) + " is missing from the index's usage map");
        }
      }
      if (!tree_complete) return;
      const std::set<uint32_t> tree(tree_pages.begin(), tree_pages.end());
      while (auto n = map.Next(file_)) {
        if (*n >= file_.PageCount()) {
          issues.Add("the index's usage map lists page " + std::to_string(*n) +
                     ", past the end of the file");
          break;
        }
        if (!tree.count(*n) && !MarkedFree(*n)) {
          issues.Add("the index's usage map lists page " + std::to_string(*n) +
                     ", which its tree does not use");
        }
      }
    } catch (const JetError& e) {
      issues.Add("index usage map unreadable: " + DetailOf(e));
    }
  }

  // Data pages holding live rows of a table must be in its owned-pages map,
  // or a scan never sees those rows.
  void CheckUnlistedDataPages() {
    // Runs after every table has been checked. It skips tdef pages with no checked table, tables
    // whose owned map was unreadable, and pages the global map calls free.
    for (const auto& [page, tdef] : data_page_owner_) {
      auto t = tables_by_tdef_.find(tdef);
      if (t == tables_by_tdef_.end()) continue;
      auto listed = owned_listed_.find(tdef);
      if (listed == owned_listed_.end()) continue;
      if (MarkedFree(page)) continue;
      if (!listed->second.count(page)) {
        Error("table " + t->second->name + ", owned-pages map",
              "data page " + std::to_string(page) +
                  " holds rows of the table but is missing from the map");
      }
    }
  }

  // in_use_ is filled by UseOf during all earlier passes. Each used page that is marked free is
  // one finding, capped and summed like the free-space errors; pages past the end of the file are
  // skipped.
  void CheckInUseNotFree() {
    if (!global_) return;
    size_t n = 0;
    for (const auto& [page, what] : in_use_) {
      if (page >= file_.PageCount()) continue;
      if (MarkedFree(page)) {
        if (n++ < kMaxIssuesPerIndex) {
          Error("global usage map", "page " + std::to_string(page) + " is used by " + what +
                                        " but marked free");
        }
      }
    }
    if (n > kMaxIssuesPerIndex) {
      Error("global usage map", "... and " + std::to_string(n - kMaxIssuesPerIndex) +
                                    " more pages in use but marked free");
    }
  }

  Database& db_;
  PageFile& file_;
  CheckReport report_;
  std::optional<UsageMap> global_;
  // Holds only pages with live rows that are not long-value pages.
  std::map<uint32_t, uint32_t> data_page_owner_;            // data page -> tdef page
  std::map<uint32_t, const TableDef*> tables_by_tdef_;
  // Filled by CheckOwnedMap, freed pages included.
  std::map<uint32_t, std::set<uint32_t>> owned_listed_;     // tdef -> listed pages
  // Keeps only the first user recorded for each page.
  std::map<uint32_t, std::string> in_use_;                  // page -> user
};

}  // namespace

// Runs one Checker over db and returns its report.
CheckReport CheckDatabase(Database& db) {
  Checker checker(db);
  return checker.Run();
}

}  // namespace vsu::jet
