// index_builder.cpp: entries from rows, and the bulk layout of an index
// tree (see index_builder.h).
#include "jet/index_builder.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/byte_reader.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/index_reader.h"
#include "jet/value_format.h"

namespace vsu::jet {
namespace {

constexpr uint32_t kNodeTrailer = 8;  // data page (3) + row (1) + child page (4)
constexpr uint32_t kIndexHeightOffset = 26;
constexpr uint32_t kIndexFreeSpaceOffset = 2;
constexpr uint32_t kIndexTdefOffset = 4;

// An entry as stored: key + row pointer (+ child page on nodes).
std::vector<uint8_t> WholeEntry(const std::vector<uint8_t>& key, RowId row) {
  std::vector<uint8_t> e(key);
  e.push_back(static_cast<uint8_t>(row.page >> 16));
  e.push_back(static_cast<uint8_t>(row.page >> 8));
  e.push_back(static_cast<uint8_t>(row.page));
  e.push_back(row.row);
  return e;
}

size_t CommonPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One page of the planned tree.
struct PlannedPage {
  bool leaf = true;
  uint32_t height = 0;
  std::vector<std::vector<uint8_t>> entries;  // whole entries (nodes: child page appended later)
  std::vector<size_t> children;               // nodes: indexes into the level below
  size_t tail = SIZE_MAX;                     // nodes: child in the tail field
  std::vector<uint8_t> last_key;              // subtree's last entry
  RowId last_row;
  bool has_last = false;
  uint32_t number = 0;
};

std::string ShownValues(const TableDef& def, const RealIndexDef& ix, const IndexedRow& r) {
  std::string s;
  for (const IndexColumn& ic : ix.columns) {
    const ColumnDef* c = def.ColumnByNumber(ic.column_number);
    if (!s.empty()) s += ", ";
    if (c == nullptr) {
      s += "?";
      continue;
    }
    const size_t pos = static_cast<size_t>(c - def.columns.data());
    const Value v = pos < r.values.size() ? r.values[pos] : Value::Null(c->type);
    s += c->name + " = " + (v.is_null() ? std::string("Null") : "\"" + FormatForExport(v) + "\"");
  }
  return s;
}

std::string RowText(RowId r) {
  return "page " + std::to_string(r.page) + " row " + std::to_string(r.row);
}

}  // namespace

std::string IndexDisplayName(const TableDef& def, size_t real_index) {
  std::string name;
  for (const LogicalIndexDef& li : def.logical_indexes) {
    if (li.real_index != real_index) continue;
    if (!name.empty()) name += ", ";
    name += li.name;
  }
  if (name.empty() && real_index < def.real_indexes.size()) {
    name = "#" + std::to_string(def.real_indexes[real_index].number);
  }
  return name;
}

DerivedEntries DeriveIndexEntries(const TableDef& def, size_t real_index,
                                  const std::vector<IndexedRow>& rows, const std::string& file) {
  if (real_index >= def.real_indexes.size()) {
    throw JetUsageError(file,
                        "table " + def.name + " has no real index " + std::to_string(real_index));
  }
  const RealIndexDef& ix = def.real_indexes[real_index];
  const std::string where = "table " + def.name + ", index " + IndexDisplayName(def, real_index);
  bool primary = false;
  for (const LogicalIndexDef& li : def.logical_indexes)
    primary = primary || (li.real_index == real_index && li.kind == LogicalIndexKind::kPrimaryKey);
  const bool no_nulls = primary || ix.required();

  {
    std::vector<uint32_t> ids;
    ids.reserve(rows.size());
    for (const IndexedRow& r : rows) ids.push_back(r.row.page << 8 | r.row.row);
    std::sort(ids.begin(), ids.end());
    const auto twice = std::adjacent_find(ids.begin(), ids.end());
    if (twice != ids.end()) {
      throw JetUsageError(file, where + ": " + RowText(RowId{*twice >> 8, uint8_t(*twice & 0xFF)}) +
                                    " is given twice");
    }
  }

  struct Item {
    IndexBuildEntry e;
    size_t source;
    bool any_null;
  };
  std::vector<Item> items;
  items.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const IndexedRow& r = rows[i];
    Item it;
    it.source = i;
    it.e.row = r.row;
    it.any_null = false;
    for (const IndexColumn& ic : ix.columns) {
      const ColumnDef* c = def.ColumnByNumber(ic.column_number);
      if (c == nullptr || c->type == ColumnType::kBoolean) continue;
      const size_t pos = static_cast<size_t>(c - def.columns.data());
      if (pos >= r.values.size() || r.values[pos].is_null()) it.any_null = true;
    }
    if (it.any_null && no_nulls) {
      throw JetConstraintError(file, where + ": " + (primary ? "the primary key" : "the index") +
                                         " does not allow a null, but " + RowText(r.row) + " has " +
                                         ShownValues(def, ix, r));
    }
    bool skip = false;
    const KeyResult k = BuildIndexKey(def, ix, r.values, it.e.key, &skip);
    if (!k.derived) {
      throw JetConstraintError(file, where + ": cannot write the key of " + RowText(r.row) + " (" +
                                         ShownValues(def, ix, r) + "): " + k.why);
    }
    if (skip) continue;
    items.push_back(std::move(it));
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return CompareIndexEntries(a.e.key, a.e.row, b.e.key, b.e.row) < 0;
  });
  DerivedEntries out;
  out.entries.reserve(items.size());
  // Every check runs before any entry is moved out of `items`.
  for (size_t i = 1; i < items.size(); ++i) {
    const Item& a = items[i - 1];
    const Item& b = items[i];
    if (a.e.key != b.e.key) continue;
    if (ix.unique() && !a.any_null && !b.any_null) {
      throw JetConstraintError(file, where + ": the index is unique, but " + RowText(a.e.row) +
                                         " and " + RowText(b.e.row) + " both have " +
                                         ShownValues(def, ix, rows[b.source]));
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i == 0 || items[i].e.key != out.entries.back().key) ++out.distinct_keys;
    out.entries.push_back(std::move(items[i].e));
  }
  return out;
}

IndexTreeResult WriteIndexTree(PageWriter& w, const TableDef& def, size_t real_index,
                               const std::vector<IndexBuildEntry>& entries,
                               const std::string& file) {
  if (real_index >= def.real_indexes.size()) {
    throw JetUsageError(file,
                        "table " + def.name + " has no real index " + std::to_string(real_index));
  }
  const RealIndexDef& ix = def.real_indexes[real_index];
  const std::string where = "table " + def.name + ", index " + IndexDisplayName(def, real_index);
  IndexTreeResult result;

  // Check the entries before anything else.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key.size() > kMaxEntryKeyBytes) {
      throw JetUsageError(file, where + ": the key of " + RowText(entries[i].row) + " is " +
                                    std::to_string(entries[i].key.size()) +
                                    " bytes, more than an index page holds (" +
                                    std::to_string(kMaxEntryKeyBytes) + ")");
    }
    if (i > 0) {
      const int c = CompareIndexEntries(entries[i - 1].key, entries[i - 1].row, entries[i].key,
                                        entries[i].row);
      if (c >= 0) {
        throw JetUsageError(file,
                            where + ": entries given out of order at " + RowText(entries[i].row));
      }
      if (entries[i - 1].key != entries[i].key) ++result.distinct_keys;
    }
  }
  if (!entries.empty()) ++result.distinct_keys;

  // The old tree's pages, read before anything is written.
  const uint32_t root = ix.root_page;
  if (root == 0 || root >= w.PageCount()) {
    throw JetCorruptError(file,
                          where + ": root page " + std::to_string(root) + " is not in the file");
  }
  std::vector<uint32_t> old_pages;
  {
    std::vector<std::pair<uint32_t, size_t>> todo = {{root, 0}};
    std::unordered_set<uint32_t> seen = {root};
    while (!todo.empty()) {
      const auto [n, depth] = todo.back();
      todo.pop_back();
      const std::vector<uint8_t> bytes = w.ReadPageForWrite(n);
      const IndexPage p = ParseIndexPage(bytes, n, file);
      // Only pages of this table are reused: a wrong pointer must not make
      // the rebuild overwrite another object's page.
      if (p.tdef_page != def.tdef_page) {
        throw JetCorruptError(file, n,
                              "index page of " + where + " names tdef page " +
                                  std::to_string(p.tdef_page) + ", not " +
                                  std::to_string(def.tdef_page));
      }
      if (n != root) old_pages.push_back(n);
      if (p.leaf) continue;
      if (depth + 1 >= kMaxIndexDepth) {
        throw JetCorruptError(
            file, n, "index tree deeper than " + std::to_string(kMaxIndexDepth) + " levels");
      }
      std::vector<uint32_t> kids;
      for (const IndexEntry& e : p.entries) kids.push_back(e.child);
      if (p.child_tail != 0) kids.push_back(p.child_tail);
      for (uint32_t k : kids) {
        if (k == 0 || k >= w.PageCount() || !seen.insert(k).second) {
          throw JetCorruptError(file, n,
                                "index node points to page " + std::to_string(k) +
                                    ", outside the file or reached twice");
        }
        todo.push_back({k, depth + 1});
      }
    }
    std::sort(old_pages.begin(), old_pages.end());
  }

  // Leaves, filled left to right.
  std::vector<std::vector<PlannedPage>> levels(1);
  {
    std::vector<PlannedPage>& leaves = levels[0];
    size_t i = 0;
    do {
      PlannedPage page;
      if (i < entries.size()) {
        std::vector<uint8_t> first = WholeEntry(entries[i].key, entries[i].row);
        size_t prefix = first.size();  // with one entry the prefix does not matter
        size_t others = 0;             // sum of whole lengths after the first
        size_t count = 0;              // entries after the first
        page.entries.push_back(first);
        size_t j = i + 1;
        for (; j < entries.size(); ++j) {
          std::vector<uint8_t> e = WholeEntry(entries[j].key, entries[j].row);
          const size_t p = std::min(prefix, CommonPrefix(first, e));
          const size_t size = first.size() + others + e.size() - (count + 1) * p;
          if (size > kIndexEntryArea) break;
          prefix = p;
          others += e.size();
          ++count;
          page.entries.push_back(std::move(e));
        }
        page.last_key = entries[j - 1].key;
        page.last_row = entries[j - 1].row;
        page.has_last = true;
        i = j;
      }
      leaves.push_back(std::move(page));
    } while (i < entries.size());
  }

  // Node levels until one page remains.
  while (levels.back().size() > 1) {
    const std::vector<PlannedPage>& below = levels.back();
    std::vector<PlannedPage> level;
    const uint32_t height = static_cast<uint32_t>(levels.size());
    size_t i = 0;
    while (i < below.size()) {
      PlannedPage page;
      page.leaf = false;
      page.height = height;
      size_t size = 0;
      size_t j = i;
      while (j + 1 < below.size()) {
        const size_t len = below[j].last_key.size() + kNodeTrailer;
        if (size + len > kIndexEntryArea) break;
        size += len;
        page.children.push_back(j);
        ++j;
      }
      page.tail = j;
      level.push_back(std::move(page));
      i = j + 1;
    }
    // A last page with only a tail takes the previous page's tail as its
    // one listed child instead.
    if (level.size() > 1 && level.back().children.empty()) {
      PlannedPage& prev = level[level.size() - 2];
      level.back().children.push_back(prev.tail);
      prev.tail = prev.children.back();
      prev.children.pop_back();
    }
    for (PlannedPage& page : level) {
      for (size_t c : page.children) {
        page.entries.push_back(WholeEntry(below[c].last_key, below[c].last_row));
      }
      const PlannedPage& last = below[page.tail];
      page.last_key = last.last_key;
      page.last_row = last.last_row;
      page.has_last = true;
    }
    levels.push_back(std::move(level));
  }

  // Page numbers: the root on top, then old pages lowest first, leaves
  // left to right first; then newly allocated pages.
  size_t next_old = 0;
  std::vector<uint32_t> allocated;
  auto take = [&]() -> uint32_t {
    if (next_old < old_pages.size()) return old_pages[next_old++];
    const uint32_t n = w.AllocatePage();
    allocated.push_back(n);
    return n;
  };
  levels.back()[0].number = root;
  for (size_t l = 0; l + 1 < levels.size(); ++l)
    for (PlannedPage& p : levels[l]) p.number = take();

  // Every page's bytes, then the writes.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  for (size_t l = 0; l < levels.size(); ++l) {
    std::vector<PlannedPage>& level = levels[l];
    for (size_t k = 0; k < level.size(); ++k) {
      PlannedPage& page = level[k];
      std::vector<uint8_t> bytes(kPageSize, 0);
      bytes[0] = static_cast<uint8_t>(page.leaf ? PageType::kIndexLeaf : PageType::kIndexNode);
      bytes[1] = 0x01;
      PutLe32(bytes.data() + kIndexTdefOffset, def.tdef_page);
      PutLe32(bytes.data() + kIndexPrevOffset, k > 0 ? level[k - 1].number : 0);
      PutLe32(bytes.data() + kIndexNextOffset, k + 1 < level.size() ? level[k + 1].number : 0);
      if (!page.leaf) {
        PutLe32(bytes.data() + kIndexChildTailOffset, levels[l - 1][page.tail].number);
        for (size_t c = 0; c < page.children.size(); ++c) {
          const uint32_t child = levels[l - 1][page.children[c]].number;
          std::vector<uint8_t>& e = page.entries[c];
          e.push_back(static_cast<uint8_t>(child >> 24));
          e.push_back(static_cast<uint8_t>(child >> 16));
          e.push_back(static_cast<uint8_t>(child >> 8));
          e.push_back(static_cast<uint8_t>(child));
        }
      }
      // Jet compresses a leaf only when its entries do not fit whole.
      size_t prefix = 0;
      size_t whole_size = 0;
      for (const auto& e : page.entries) whole_size += e.size();
      if (page.leaf && page.entries.size() >= 2 && whole_size > kIndexEntryArea) {
        prefix = CommonPrefix(page.entries.front(), page.entries.back());
      }
      PutLe16(bytes.data() + kIndexPrefixOffset, static_cast<uint16_t>(prefix));
      bytes[kIndexHeightOffset] = static_cast<uint8_t>(page.height);
      size_t at = 0;
      for (size_t e = 0; e < page.entries.size(); ++e) {
        const std::vector<uint8_t>& whole = page.entries[e];
        const size_t skip = e == 0 ? 0 : prefix;
        const size_t len = whole.size() - skip;
        if (at + len > kIndexEntryArea) {
          throw JetUsageError(file, where + ": internal layout overflow on a planned page");
        }
        std::memcpy(bytes.data() + kIndexEntriesOffset + at, whole.data() + skip, len);
        at += len;
        bytes[kIndexMaskOffset + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
      }
      PutLe16(bytes.data() + kIndexFreeSpaceOffset, static_cast<uint16_t>(kIndexEntryArea - at));
      out.emplace_back(page.number, std::move(bytes));
      result.pages.push_back(page.number);
    }
  }
  for (const auto& [n, bytes] : out) w.WritePage(n, bytes);
  for (size_t k = next_old; k < old_pages.size(); ++k) w.FreePage(old_pages[k]);
  std::sort(result.pages.begin(), result.pages.end());
  result.levels = static_cast<uint32_t>(levels.size());
  return result;
}

}  // namespace vsu::jet
