// The index writer: every real index of every Jet 4 fixture (and of the
// Chinese 2052 files) rebuilt from the entries Access wrote gives the same
// leaf entry sequence, the Access-made bulk tree of compIndexTestV2000 page
// for page, and a file the integrity check still passes; small trees of
// every shape; the rules a unique, primary-key, required or "ignore nulls"
// index enforces, refused before anything is written; keys over 510 bytes,
// which Jet 4 stores whole; sort orders whose keys we do not know.
#include "jet/index_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/index_reader.h"
#include "jet/page_file.h"
#include "jet/table_scan.h"

namespace vsu::jet {
namespace {

// Test stand-in for SetMapPages (usage_map_edit.h), which the write layer
// provides; named apart so that the two never meet at link time.  Rewrites
// a map in place: an inline row within its window, a reference map within
// its existing bitmap pages (enough for a rebuild that keeps its pages).
void FakeSetMapPages(PageWriter& w, RowId map_ref, const std::vector<uint32_t>& pages) {
  std::vector<uint8_t> p = w.ReadPageForWrite(map_ref.page);
  const uint32_t start = Le16(p.data() + 14 + 2 * map_ref.row) & 0x1FFF;
  const uint32_t end =
      map_ref.row == 0 ? kPageSize : Le16(p.data() + 14 + 2 * (map_ref.row - 1)) & 0x1FFF;
  ASSERT_LT(start + 5, end);
  if (p[start] == 1) {
    constexpr uint32_t kPerPage = (kPageSize - 4) * 8;
    std::map<uint32_t, std::vector<uint8_t>> bitmaps;  // pointer slot -> page
    for (uint32_t k = 0; start + 1 + 4 * k + 4 <= end; ++k) {
      const uint32_t bp = Le32(p.data() + start + 1 + 4 * k);
      if (bp == 0) continue;
      bitmaps[k] = w.ReadPageForWrite(bp);
      std::fill(bitmaps[k].begin() + 4, bitmaps[k].end(), 0);
    }
    for (uint32_t n : pages) {
      auto it = bitmaps.find(n / kPerPage);
      ASSERT_NE(it, bitmaps.end()) << "page " << n << " has no bitmap page in the map";
      const uint32_t bit = n % kPerPage;
      it->second[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    for (const auto& [k, bytes] : bitmaps) w.WritePage(Le32(p.data() + start + 1 + 4 * k), bytes);
    return;
  }
  ASSERT_EQ(p[start], 0) << "unknown map kind";
  const uint32_t first = Le32(p.data() + start + 1);
  std::fill(p.begin() + start + 5, p.begin() + end, 0);
  for (uint32_t n : pages) {
    ASSERT_GE(n, first);
    const uint32_t bit = n - first;
    ASSERT_LT(start + 5 + bit / 8, end) << "page " << n << " outside the inline map";
    p[start + 5 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  w.WritePage(map_ref.page, p);
}

namespace fs = std::filesystem;
const std::string kShared = std::string(VSU_SHARED_DIR) + "/fixtures/";

// A PageWriter over an in-memory copy of a database's decoded pages.  New
// pages are appended; the global map (page 1, row 0, inline) is kept in
// step when a page falls inside its window.
class FakePageWriter : public PageWriter {
 public:
  explicit FakePageWriter(PageFile& file) : db_key_(file.header().db_key) {
    for (uint32_t n = 0; n < file.PageCount(); ++n) {
      PageRef r = file.ReadPage(n);
      pages_.emplace_back(r->bytes, r->bytes + kPageSize);
    }
  }
  uint32_t AllocatePage() override {
    pages_.emplace_back(kPageSize, 0);
    const uint32_t n = static_cast<uint32_t>(pages_.size() - 1);
    allocated.push_back(n);
    SetGlobalBit(n, false);
    return n;
  }
  void FreePage(uint32_t page) override {
    freed.push_back(page);
    SetGlobalBit(page, true);
  }
  std::vector<uint8_t> ReadPageForWrite(uint32_t page) override {
    EXPECT_LT(page, pages_.size());
    return pages_.at(page);
  }
  void WritePage(uint32_t page, std::span<const uint8_t> bytes) override {
    ASSERT_LT(page, pages_.size());
    ASSERT_EQ(bytes.size(), kPageSize);
    pages_[page].assign(bytes.begin(), bytes.end());
    ++writes;
  }
  uint32_t PageCount() const override { return static_cast<uint32_t>(pages_.size()); }

  const std::vector<uint8_t>& page(uint32_t n) const { return pages_.at(n); }

  // The file as it would be on disk (pages RC4-encoded again when the
  // database is encoded).
  std::vector<uint8_t> Image() const {
    std::vector<uint8_t> img;
    img.reserve(pages_.size() * kPageSize);
    for (uint32_t n = 0; n < pages_.size(); ++n) {
      std::vector<uint8_t> p = pages_[n];
      if (n != 0 && db_key_ != 0) {
        uint8_t key[4];
        PutLe32(key, db_key_ ^ n);
        Rc4Apply(key, p);
      }
      img.insert(img.end(), p.begin(), p.end());
    }
    return img;
  }

  std::vector<uint32_t> allocated, freed;
  size_t writes = 0;

 private:
  void SetGlobalBit(uint32_t n, bool free) {
    std::vector<uint8_t>& p = pages_[1];
    const uint32_t start = Le16(p.data() + 14) & 0x1FFF;
    if (p[start] != 0) return;
    const uint32_t first = Le32(p.data() + start + 1);
    if (n < first || start + 5 + (n - first) / 8 >= kPageSize) return;
    uint8_t& b = p[start + 5 + (n - first) / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << ((n - first) % 8));
    b = free ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
  }
  uint32_t db_key_;
  std::vector<std::vector<uint8_t>> pages_;
};

std::vector<IndexBuildEntry> ReadEntries(PageFile& file, uint32_t root, uint32_t tdef,
                                         std::vector<std::string>* problems = nullptr) {
  IndexReader reader(file, root, tdef);
  std::vector<IndexBuildEntry> out;
  IndexWalkEntry e;
  while (reader.Next(e)) out.push_back({e.key, e.row});
  if (problems) *problems = reader.problems();
  return out;
}

// The pages of a tree, level by level from the root, each level left to
// right.
std::vector<std::vector<uint32_t>> Levels(const std::vector<uint8_t>& image, uint32_t root) {
  std::vector<std::vector<uint32_t>> levels = {{root}};
  for (;;) {
    std::vector<uint32_t> next;
    for (uint32_t n : levels.back()) {
      const IndexPage p = ParseIndexPage(
          std::span<const uint8_t>(image.data() + size_t(n) * kPageSize, kPageSize), n, "image");
      if (p.leaf) return levels;
      for (const IndexEntry& e : p.entries) next.push_back(e.child);
      if (p.child_tail) next.push_back(p.child_tail);
    }
    levels.push_back(next);
  }
}

std::string Hex(std::span<const uint8_t> b) {
  std::string s;
  char x[4];
  for (uint8_t c : b) {
    std::snprintf(x, sizeof x, "%02X ", c);
    s += x;
  }
  return s;
}

struct RebuildStats {
  size_t indexes = 0, entries = 0, same_shape = 0, same_bytes = 0, longest_key = 0;
  size_t stale_tails = 0;  // Access pages with old bytes past their entries
  std::vector<std::string> differences;
};

// Rebuilds every real index of `path` from the entries Access wrote and
// checks the result; returns figures for the report.
RebuildStats RebuildAll(const std::string& path) {
  RebuildStats stats;
  auto db = Database::Open(path, std::string("password"));
  PageFile& file = db->pages();
  const CheckReport before = CheckDatabase(*db);
  FakePageWriter w(file);
  std::vector<uint8_t> original(size_t(file.PageCount()) * kPageSize);
  for (uint32_t n = 0; n < file.PageCount(); ++n) {
    PageRef r = file.ReadPage(n);
    std::memcpy(original.data() + size_t(n) * kPageSize, r->bytes, kPageSize);
  }
  struct Built {
    std::string table;
    uint32_t tdef, root;
    std::vector<IndexBuildEntry> entries;
  };
  std::vector<Built> built;
  for (const CatalogObject* obj : db->catalog().Tables(true)) {
    const TableDef& def = db->GetTableByPage(obj->tdef_page, obj->name);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      SCOPED_TRACE(def.name + " / " + IndexDisplayName(def, i));
      std::vector<std::string> problems;
      std::vector<IndexBuildEntry> entries =
          ReadEntries(file, def.real_indexes[i].root_page, def.tdef_page, &problems);
      EXPECT_TRUE(problems.empty()) << problems.front();
      for (const auto& e : entries) stats.longest_key = std::max(stats.longest_key, e.key.size());
      const IndexTreeResult res = WriteIndexTree(w, def, i, entries, path);
      if (!def.real_indexes[i].usage_map.is_null())
        FakeSetMapPages(w, def.real_indexes[i].usage_map, res.pages);
      ++stats.indexes;
      stats.entries += entries.size();
      built.push_back({def.name + " / " + IndexDisplayName(def, i), def.tdef_page,
                       def.real_indexes[i].root_page, std::move(entries)});
    }
  }
  const std::vector<uint8_t> image = w.Image();
  auto rebuilt =
      Database::Open(PageFile::FromBytes(path + " (rebuilt)", image), std::string("password"));
  for (const Built& b : built) {
    SCOPED_TRACE(b.table);
    std::vector<std::string> problems;
    const std::vector<IndexBuildEntry> again =
        ReadEntries(rebuilt->pages(), b.root, b.tdef, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(again.size(), b.entries.size());
    bool same = again.size() == b.entries.size();
    for (size_t k = 0; same && k < again.size(); ++k)
      same = again[k].key == b.entries[k].key && again[k].row == b.entries[k].row;
    EXPECT_TRUE(same) << "leaf entry sequence differs";
    // Shape and bytes against Access's own tree.
    const auto old_levels = Levels(original, b.root);
    std::vector<uint8_t> plain(size_t(rebuilt->pages().PageCount()) * kPageSize);
    for (uint32_t n = 0; n < rebuilt->pages().PageCount(); ++n) {
      PageRef r = rebuilt->pages().ReadPage(n);
      std::memcpy(plain.data() + size_t(n) * kPageSize, r->bytes, kPageSize);
    }
    const auto new_levels = Levels(plain, b.root);
    std::vector<size_t> old_counts, new_counts;
    for (const auto& l : old_levels) old_counts.push_back(l.size());
    for (const auto& l : new_levels) new_counts.push_back(l.size());
    if (old_counts != new_counts) {
      std::string o, n;
      for (size_t c : old_counts) o += std::to_string(c) + " ";
      for (size_t c : new_counts) n += std::to_string(c) + " ";
      stats.differences.push_back(b.table + ": pages per level Access " + o + "/ rebuilt " + n);
      continue;
    }
    ++stats.same_shape;
    bool bytes_same = true;
    for (const auto& l : old_levels) {
      for (uint32_t n : l) {
        const uint8_t* a = original.data() + size_t(n) * kPageSize;
        const uint8_t* c = plain.data() + size_t(n) * kPageSize;
        const size_t used = kIndexEntriesOffset + (kIndexEntryArea - Le16(a + 2));
        if (std::memcmp(a, c, used) != 0 || Le16(a + 2) != Le16(c + 2)) {
          size_t at = 0;
          while (a[at] == c[at]) ++at;
          if (bytes_same) {
            stats.differences.push_back(
                b.table + ": page " + std::to_string(n) + " differs from byte " +
                std::to_string(at) + ": Access " +
                Hex(std::span<const uint8_t>(a + at, std::min<size_t>(8, kPageSize - at))) +
                "/ rebuilt " +
                Hex(std::span<const uint8_t>(c + at, std::min<size_t>(8, kPageSize - at))));
          }
          bytes_same = false;
        }
      }
    }
    if (bytes_same) ++stats.same_bytes;
    for (const auto& l : old_levels)
      for (uint32_t n : l)
        if (std::memcmp(original.data() + size_t(n) * kPageSize,
                        plain.data() + size_t(n) * kPageSize, kPageSize) != 0)
          ++stats.stale_tails;
  }
  // The rebuilt file passes the check, with every key verified as before.
  const CheckReport after = CheckDatabase(*rebuilt);
  std::string errors;
  for (const auto& e : after.errors) errors += e.where + ": " + e.what + "\n";
  EXPECT_EQ(after.errors.size(), before.errors.size()) << errors;
  EXPECT_EQ(after.index_entries, before.index_entries);
  EXPECT_EQ(after.unverified_keys, before.unverified_keys);
  return stats;
}

// Access's own trees, rebuilt from their entries: same leaf sequence, same
// page bytes up to the end of the entries, and the check still passes with
// every key verified as before.  Access leaves old bytes past the entries
// on some pages; we write zeros there (counted, not compared).
TEST(IndexBuilderFixtures, EveryRealIndexRebuildsToAccessPagesAndPassesTheCheck) {
  size_t files = 0, indexes = 0, entries = 0, same_shape = 0, same_bytes = 0;
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(kShared + "jet")) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".mdb" && name.find("_jet3") == std::string::npos)
      paths.push_back(e.path().string());
  }
  for (const auto& e : fs::directory_iterator(kShared + "jet-cn"))
    if (e.path().extension() == ".mdb") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const RebuildStats s = RebuildAll(path);
    ++files;
    indexes += s.indexes;
    entries += s.entries;
    same_shape += s.same_shape;
    same_bytes += s.same_bytes;
    std::cout << fs::path(path).filename().string() << ": " << s.indexes << " indexes, "
              << s.entries << " entries, same shape " << s.same_shape << ", same bytes "
              << s.same_bytes << ", longest key " << s.longest_key
              << ", pages with stale bytes past the entries " << s.stale_tails << "\n";
    for (const auto& d : s.differences) std::cout << "    " << d << "\n";
  }
  std::cout << "total: " << files << " files, " << indexes << " indexes, " << entries
            << " entries, same shape " << same_shape << ", same bytes " << same_bytes << "\n";
  EXPECT_GE(files, 21u);
  // Every tree Access wrote, the two-level one of compIndexTestV2000
  // included, comes out with the same pages: header, links, prefix, mask,
  // entries and free space.
  EXPECT_EQ(same_shape, indexes);
  EXPECT_EQ(same_bytes, indexes);
}

// The 100,000-row database from an independent writer: multi-level trees
// with other page fills.  Rebuilt, they hold the same leaf entries and the
// file passes the check with every key verified.
TEST(IndexBuilderFixtures, LargeDatabaseRebuildsAndPassesTheCheck) {
  const RebuildStats s = RebuildAll(kShared + "jet-large/inventory_100k.mdb");
  std::cout << "inventory_100k.mdb: " << s.indexes << " indexes, " << s.entries
            << " entries, same shape " << s.same_shape << ", same bytes " << s.same_bytes << "\n";
  for (const auto& d : s.differences) std::cout << "    " << d << "\n";
  EXPECT_GT(s.entries, 300000u);
}

// The rows of every fixture table give, through DeriveIndexEntries, exactly
// the entries Access holds in each index whose keys we can derive, and no
// rule refuses what Access accepted (unique indexes with nulls, ignore-nulls
// indexes, primary keys).  Booleans in indexes are counted for the report.
TEST(IndexBuilderFixtures, EntriesDerivedFromRowsEqualAccessEntries) {
  size_t compared = 0, refused_underivable = 0, boolean_indexes = 0, stats_equal = 0;
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(kShared + "jet")) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".mdb" && name.find("_jet3") == std::string::npos)
      paths.push_back(e.path().string());
  }
  for (const auto& e : fs::directory_iterator(kShared + "jet-cn"))
    if (e.path().extension() == ".mdb") paths.push_back(e.path().string());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto db = Database::Open(path, std::string("password"));
    for (const CatalogObject* obj : db->catalog().Tables(true)) {
      const TableDef& def = db->GetTableByPage(obj->tdef_page, obj->name);
      std::vector<IndexedRow> rows;
      TableScan scan(db->pages(), def);
      while (scan.Next()) rows.push_back({scan.CurrentRowId(), scan.Row()});
      for (size_t i = 0; i < def.real_indexes.size(); ++i) {
        SCOPED_TRACE(def.name + " / " + IndexDisplayName(def, i));
        const std::vector<IndexBuildEntry> access =
            ReadEntries(db->pages(), def.real_indexes[i].root_page, def.tdef_page);
        DerivedEntries derived;
        try {
          derived = DeriveIndexEntries(def, i, rows, path);
        } catch (const JetConstraintError& e) {
          // Only a key we cannot derive may stop us; never a rule.
          EXPECT_NE(std::string(e.what()).find("cannot write the key"), std::string::npos)
              << e.what();
          ++refused_underivable;
          continue;
        }
        for (const IndexColumn& ic : def.real_indexes[i].columns) {
          const ColumnDef* c = def.ColumnByNumber(ic.column_number);
          if (c && c->type == ColumnType::kBoolean) {
            boolean_indexes += rows.empty() ? 0 : 1;
            std::cout << fs::path(path).filename().string() << ": Yes/No column " << c->name
                      << " indexed in " << def.name << " with " << rows.size() << " rows\n";
          }
        }
        ASSERT_EQ(derived.entries.size(), access.size());
        for (size_t k = 0; k < access.size(); ++k) {
          ASSERT_EQ(derived.entries[k].key, access[k].key) << "entry " << k;
          ASSERT_EQ(derived.entries[k].row, access[k].row) << "entry " << k;
        }
        ++compared;
        stats_equal += derived.distinct_keys == def.real_indexes[i].unique_entry_count;
      }
    }
  }
  std::cout << compared << " indexes derived from rows equal Access's, " << refused_underivable
            << " refused for keys we cannot derive, " << boolean_indexes
            << " indexes with a Yes/No column and rows; the tdef's unique-entry count equals the"
            << " distinct keys in " << stats_equal << "\n";
  EXPECT_GE(compared, 270u);
}

// ---- Small trees over a real file's pages ----

// A two-column table (Long "id", Text "name") on tdef page 2, with one
// index whose root is a fresh empty leaf.
struct Bench {
  std::unique_ptr<Database> db = Database::Open(kShared + "jet/jackcess__emptyJet4.mdb");
  FakePageWriter w{db->pages()};
  TableDef def;
  uint32_t root = 0;

  Bench() {
    def.name = "T";
    def.tdef_page = 2;
    ColumnDef id;
    id.name = "id";
    id.type = ColumnType::kInt32;
    id.number = 0;
    ColumnDef name;
    name.name = "name";
    name.type = ColumnType::kText;
    name.number = 1;
    name.sort_lcid = 1033;
    def.columns = {id, name};
    root = w.AllocatePage();
    std::vector<uint8_t> leaf(kPageSize, 0);
    leaf[0] = 0x04;
    leaf[1] = 0x01;
    PutLe16(leaf.data() + 2, kIndexEntryArea);
    PutLe32(leaf.data() + 4, def.tdef_page);
    w.WritePage(root, leaf);
    RealIndexDef ix;
    ix.columns = {{0, true}};
    ix.root_page = root;
    def.real_indexes = {ix};
    LogicalIndexDef li;
    li.name = "ix";
    def.logical_indexes = {li};
    w.allocated.clear();
    w.writes = 0;
  }
  std::vector<uint8_t> Page(uint32_t n) const { return w.page(n); }
  // Walks the written tree with the engine's reader (order, links, node
  // bounds, free-space fields, tdef page).
  std::vector<IndexBuildEntry> Walk() {
    auto file = PageFile::FromBytes("bench", w.Image());
    std::vector<std::string> problems;
    auto out = ReadEntries(*file, root, def.tdef_page, &problems);
    for (const auto& p : problems) ADD_FAILURE() << p;
    return out;
  }
};

// Entries of `n` keys of `key_len` bytes: first byte rising slowly from 0 to
// about 200 (so a page spanning two values cannot be compressed), then the
// entry number, then filler; row ids rising.
std::vector<IndexBuildEntry> Entries(size_t n, size_t key_len, bool duplicates = false) {
  std::vector<IndexBuildEntry> out;
  for (size_t i = 0; i < n; ++i) {
    const size_t k = duplicates ? i / 3 : i;
    std::vector<uint8_t> key(key_len, 0x55);
    key[0] = static_cast<uint8_t>(k * 200 / std::max<size_t>(n, 1));
    if (key_len > 2) {
      key[1] = static_cast<uint8_t>(k >> 8);
      key[2] = static_cast<uint8_t>(k);
    }
    out.push_back({key, RowId{static_cast<uint32_t>(100 + i / 50), static_cast<uint8_t>(i % 50)}});
  }
  return out;
}

TEST(IndexBuilderShapes, TableOfTrees) {
  struct Case {
    const char* name;
    size_t n, key_len;
    bool duplicates;
    uint32_t levels;
    size_t leaves;  // 0: not checked
    uint32_t distinct;
  } cases[] = {
      {"empty index: an empty leaf root", 0, 5, false, 1, 1, 0},
      {"one entry", 1, 5, false, 1, 1, 1},
      {"a page filled exactly (226 x 16 bytes)", 226, 12, false, 1, 1, 226},
      {"one entry more than a page", 227, 12, false, 2, 2, 227},
      {"two levels", 1000, 12, false, 2, 0, 1000},
      {"three levels", 400, 500, false, 3, 0, 400},
      {"four levels", 600, 500, false, 4, 0, 600},
      // 9 leaves of 7: the first node page takes 8 children, leaving one;
      // that page borrows a child so that no node page is a bare tail.
      {"a node level whose last page would hold only a tail", 63, 500, false, 3, 9, 63},
      {"duplicate keys in a non-unique index", 300, 12, true, 2, 0, 100},
      {"keys longer than 510 bytes stay whole", 20, 685, false, 2, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const std::vector<IndexBuildEntry> entries = Entries(c.n, c.key_len, c.duplicates);
    const IndexTreeResult res = WriteIndexTree(b.w, b.def, 0, entries, "bench");
    EXPECT_EQ(res.levels, c.levels);
    EXPECT_EQ(res.distinct_keys, c.distinct);
    const std::vector<IndexBuildEntry> back = b.Walk();
    ASSERT_EQ(back.size(), entries.size());
    for (size_t k = 0; k < back.size(); ++k) {
      ASSERT_EQ(back[k].key, entries[k].key);
      ASSERT_EQ(back[k].row, entries[k].row);
    }
    const std::vector<uint8_t> image = b.w.Image();
    const auto levels = Levels(image, b.root);
    ASSERT_EQ(levels.size(), c.levels);
    EXPECT_EQ(levels[0], std::vector<uint32_t>{b.root}) << "the root never moves";
    if (c.leaves) {
      EXPECT_EQ(levels.back().size(), c.leaves);
    }
    std::set<uint32_t> pages;
    for (size_t l = 0; l < levels.size(); ++l) {
      const uint32_t height = static_cast<uint32_t>(levels.size() - 1 - l);
      for (size_t k = 0; k < levels[l].size(); ++k) {
        const uint32_t n = levels[l][k];
        pages.insert(n);
        const uint8_t* p = image.data() + size_t(n) * kPageSize;
        const IndexPage page = ParseIndexPage(std::span<const uint8_t>(p, kPageSize), n, "bench");
        SCOPED_TRACE("page " + std::to_string(n));
        EXPECT_EQ(p[1], 0x01);
        EXPECT_EQ(Le32(p + 8), 0u);
        EXPECT_EQ(p[26], height) << "byte 26: 0 on leaves, the height on nodes";
        EXPECT_EQ(page.leaf, height == 0);
        EXPECT_EQ(page.prev, k > 0 ? levels[l][k - 1] : 0u);
        EXPECT_EQ(page.next, k + 1 < levels[l].size() ? levels[l][k + 1] : 0u);
        if (!page.leaf || page.entries.size() < 2) {
          EXPECT_EQ(page.prefix_len, 0u);
        }
        if (page.leaf && page.entries.size() >= 2) {
          size_t whole = 0;
          for (const auto& e : page.entries) whole += e.key.size() + 4;
          // Compressed only when the whole entries do not fit.
          EXPECT_EQ(page.prefix_len != 0, whole > kIndexEntryArea);
        }
        if (!page.leaf) {
          EXPECT_NE(page.child_tail, 0u);
          EXPECT_FALSE(page.entries.empty());
        }
        EXPECT_EQ(page.free_space, kIndexEntryArea - page.entry_bytes);
      }
    }
    EXPECT_EQ(std::vector<uint32_t>(pages.begin(), pages.end()), res.pages);
    if (c.n == 0) {
      const std::vector<uint8_t> p = b.Page(b.root);
      EXPECT_EQ(Le16(p.data() + 2), kIndexEntryArea);
      EXPECT_TRUE(
          std::all_of(p.begin() + kIndexMaskOffset, p.end(), [](uint8_t x) { return x == 0; }));
    }
    if (c.n == 226) {
      EXPECT_EQ(Le16(b.Page(b.root).data() + 2), 0u);
    }
  }
}

// Keys from a two-letter alphabet with random lengths and many repeats, so
// pages share long prefixes that reach into the row pointers: every tree
// reads back entry for entry with no finding by the reader, and no page
// holds more than its entry area.
TEST(IndexBuilderShapes, RandomKeysWithLongSharedPrefixesReadBack) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const size_t n = rng() % 3000;
    const size_t max_len = 1 + rng() % 700;
    std::vector<IndexBuildEntry> entries;
    for (size_t i = 0; i < n; ++i) {
      std::vector<uint8_t> key(1 + rng() % max_len, 0x7F);
      for (size_t k = 1; k < key.size(); ++k) key[k] = (rng() % 8 == 0) ? 0x4C : 0x4A;
      if (rng() % 4 == 0 && !entries.empty()) key = entries[rng() % entries.size()].key;
      entries.push_back({key, RowId{static_cast<uint32_t>(rng() % 0x1000000), uint8_t(rng())}});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return CompareIndexEntries(a.key, a.row, b.key, b.row) < 0;
    });
    entries.erase(
        std::unique(entries.begin(), entries.end(),
                    [](const auto& a, const auto& b) { return a.key == b.key && a.row == b.row; }),
        entries.end());
    Bench b;
    WriteIndexTree(b.w, b.def, 0, entries, "bench");
    const std::vector<IndexBuildEntry> back = b.Walk();
    ASSERT_EQ(back.size(), entries.size());
    for (size_t k = 0; k < back.size(); ++k) {
      ASSERT_EQ(back[k].key, entries[k].key) << k;
      ASSERT_EQ(back[k].row, entries[k].row) << k;
    }
  }
}

// A rebuild reuses the old tree's pages, lowest first, frees what it no
// longer needs and allocates only what is missing.
TEST(IndexBuilderShapes, OldPagesAreReusedThenFreedOrAdded) {
  Bench b;
  const IndexTreeResult big = WriteIndexTree(b.w, b.def, 0, Entries(1000, 12), "bench");
  ASSERT_EQ(big.pages.size(), 6u);  // root + 5 leaves
  EXPECT_EQ(b.w.allocated.size(), 5u);
  const std::vector<uint32_t> first_alloc = b.w.allocated;
  b.w.allocated.clear();

  const IndexTreeResult same = WriteIndexTree(b.w, b.def, 0, Entries(1000, 12), "bench");
  EXPECT_EQ(same.pages, big.pages);
  EXPECT_TRUE(b.w.allocated.empty());
  EXPECT_TRUE(b.w.freed.empty());

  const IndexTreeResult small = WriteIndexTree(b.w, b.def, 0, Entries(3, 12), "bench");
  EXPECT_EQ(small.pages, std::vector<uint32_t>{b.root});
  std::vector<uint32_t> freed = b.w.freed;
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, first_alloc);
  EXPECT_EQ(b.Walk().size(), 3u);
}

TEST(IndexBuilderShapes, BadEntriesAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::vector<IndexBuildEntry> entries;
    const char* says;
  } cases[] = {
      {"out of order", {{{0x7F, 2}, {5, 1}}, {{0x7F, 1}, {5, 2}}}, "out of order"},
      {"the same entry twice", {{{0x7F, 2}, {5, 1}}, {{0x7F, 2}, {5, 1}}}, "out of order"},
      {"a key no page can hold",
       {{std::vector<uint8_t>(kMaxEntryKeyBytes + 1, 0x7F), {5, 1}}},
       "more than an index page holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    try {
      WriteIndexTree(b.w, b.def, 0, c.entries, "bench");
      ADD_FAILURE() << "accepted";
    } catch (const JetUsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("table T, index ix"), std::string::npos) << e.what();
    }
    EXPECT_EQ(b.w.writes, 0u);
    EXPECT_TRUE(b.w.allocated.empty());
  }
}

// An old tree that cannot be trusted stops the rebuild before any write:
// its pages would otherwise be reused blindly.
TEST(IndexBuilderShapes, ADamagedOldTreeIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>& root_page, uint32_t root)> plant;
    const char* says;
  } cases[] = {
      {"root is a data page", [](std::vector<uint8_t>& p, uint32_t) { p[0] = 0x01; },
       "expected an index page"},
      {"root of another table",
       [](std::vector<uint8_t>& p, uint32_t) { PutLe32(p.data() + 4, 77); }, "names tdef page 77"},
      {"node whose tail is itself",
       [](std::vector<uint8_t>& p, uint32_t root) {
         p[0] = 0x03;
         PutLe32(p.data() + kIndexChildTailOffset, root);
       },
       "reached twice"},
      {"node whose tail is past the end",
       [](std::vector<uint8_t>& p, uint32_t) {
         p[0] = 0x03;
         PutLe32(p.data() + kIndexChildTailOffset, 999999);
       },
       "outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    std::vector<uint8_t> root = b.Page(b.root);
    c.plant(root, b.root);
    b.w.WritePage(b.root, root);
    b.w.writes = 0;
    try {
      WriteIndexTree(b.w, b.def, 0, Entries(10, 5), "bench");
      ADD_FAILURE() << "accepted";
    } catch (const JetCorruptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(b.w.writes, 0u);
    EXPECT_TRUE(b.w.allocated.empty());
    EXPECT_TRUE(b.w.freed.empty());
  }
}

// ---- The rules an index enforces ----

// Table "People": Long id, Text name (General), Text cn (2052), Yes/No ok.
TableDef People() {
  TableDef def;
  def.name = "People";
  def.tdef_page = 2;
  auto col = [](const char* name, ColumnType t, uint16_t number, uint16_t lcid) {
    ColumnDef c;
    c.name = name;
    c.type = t;
    c.number = number;
    c.sort_lcid = lcid;
    return c;
  };
  def.columns = {col("id", ColumnType::kInt32, 0, 0), col("name", ColumnType::kText, 1, 1033),
                 col("cn", ColumnType::kText, 2, 2052), col("ok", ColumnType::kBoolean, 3, 0)};
  return def;
}

IndexedRow Person(uint8_t row, std::optional<int> id, std::optional<std::string> name,
                  std::string cn = "x") {
  return {RowId{9, row},
          {id ? Value::Int(ColumnType::kInt32, *id) : Value::Null(ColumnType::kInt32),
           name ? Value::Text(ColumnType::kText, *name) : Value::Null(ColumnType::kText),
           Value::Text(ColumnType::kText, cn), Value::Bool(row % 2 == 0)}};
}

// One index over `columns` with `flags`; `pk` makes its logical index the
// primary key.
TableDef WithIndex(std::vector<IndexColumn> columns, uint8_t flags, bool pk = false) {
  TableDef def = People();
  RealIndexDef ix;
  ix.columns = std::move(columns);
  ix.flags = flags;
  ix.root_page = 3;
  def.real_indexes = {ix};
  LogicalIndexDef li;
  li.name = pk ? "PrimaryKey" : "ByName";
  li.kind = pk ? LogicalIndexKind::kPrimaryKey : LogicalIndexKind::kNormal;
  def.logical_indexes = {li};
  return def;
}

TEST(IndexBuilderRules, RefusalsNameTableIndexAndValue) {
  struct Case {
    const char* name;
    TableDef def;
    std::vector<IndexedRow> rows;
    std::vector<const char*> says;  // empty: accepted
    size_t entries;                 // when accepted
  } cases[] = {
      {"unique index, two equal names (case folded)",
       WithIndex({{1, true}}, kIndexUnique),
       {Person(0, 1, "Bob"), Person(1, 2, "bob")},
       {"table People, index ByName", "unique", "name = \"bob\"", "page 9 row 0", "page 9 row 1"},
       0},
      {"unique index, nulls exempt",
       WithIndex({{1, true}}, kIndexUnique),
       {Person(0, 1, std::nullopt), Person(1, 2, std::nullopt), Person(2, 3, "a")},
       {},
       3},
      {"unique two-column index, a null in one column exempts the row",
       WithIndex({{0, true}, {1, true}}, kIndexUnique),
       {Person(0, 1, std::nullopt), Person(1, 1, std::nullopt)},
       {},
       2},
      {"primary key, a null id",
       WithIndex({{0, true}}, kIndexUnique | kIndexRequired | 0x80, true),
       {Person(0, 1, "a"), Person(1, std::nullopt, "b")},
       {"table People, index PrimaryKey", "primary key does not allow a null", "id = Null",
        "page 9 row 1"},
       0},
      {"primary key, duplicate id",
       WithIndex({{0, true}}, kIndexUnique | kIndexRequired | 0x80, true),
       {Person(0, 7, "a"), Person(1, 7, "b")},
       {"index PrimaryKey", "id = \"7\""},
       0},
      {"required index, a null",
       WithIndex({{1, true}}, kIndexRequired),
       {Person(0, 1, std::nullopt)},
       {"index ByName", "does not allow a null", "name = Null"},
       0},
      {"ignore nulls: all-null rows left out",
       WithIndex({{1, true}}, kIndexIgnoreNulls),
       {Person(0, 1, std::nullopt), Person(1, 2, "a"), Person(2, 3, std::nullopt)},
       {},
       1},
      {"ignore nulls: a row with one value kept",
       WithIndex({{0, true}, {1, true}}, kIndexIgnoreNulls),
       {Person(0, 1, std::nullopt), Person(1, std::nullopt, std::nullopt)},
       {},
       1},
      {"not unique: duplicates kept",
       WithIndex({{1, true}}, 0),
       {Person(0, 1, "a"), Person(1, 2, "A"), Person(2, 3, "a")},
       {},
       3},
      {"2052 text, ASCII: General keys",
       WithIndex({{2, true}}, 0),
       {Person(0, 1, "a", "zblog"), Person(1, 2, "b", "Admin")},
       {},
       2},
      {"2052 text, a Chinese character",
       WithIndex({{2, true}}, 0),
       {Person(0, 1, "a", "zblog"), Person(1, 2, "b", "\xE4\xB8\xAD\xE6\x96\x87")},
       {"index ByName", "2052", "U+4E2D", "cn = \"\xE4\xB8\xAD\xE6\x96\x87\""},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const DerivedEntries d = DeriveIndexEntries(c.def, 0, c.rows, "people.mdb");
      EXPECT_TRUE(c.says.empty()) << "accepted";
      EXPECT_EQ(d.entries.size(), c.entries);
    } catch (const JetConstraintError& e) {
      EXPECT_FALSE(c.says.empty()) << e.what();
      for (const char* s : c.says)
        EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
      EXPECT_EQ(e.file(), "people.mdb");
    }
  }
}

TEST(IndexBuilderRules, ARowGivenTwiceIsRefused) {
  TableDef def = WithIndex({{1, true}}, 0);
  try {
    DeriveIndexEntries(def, 0, {Person(4, 1, "a"), Person(5, 2, "b"), Person(4, 3, "c")}, "p");
    ADD_FAILURE() << "accepted";
  } catch (const JetUsageError& e) {
    EXPECT_NE(std::string(e.what()).find("page 9 row 4 is given twice"), std::string::npos)
        << e.what();
  }
}

TEST(IndexBuilderRules, OtherSortOrdersAreRefusedForAnyText) {
  TableDef def = WithIndex({{1, true}}, 0);
  def.columns[1].sort_lcid = 1041;
  try {
    DeriveIndexEntries(def, 0, {Person(0, 1, "abc")}, "people.mdb");
    ADD_FAILURE() << "accepted";
  } catch (const JetConstraintError& e) {
    EXPECT_NE(std::string(e.what()).find("1041"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("index ByName"), std::string::npos) << e.what();
  }
}

// Descending and multi-column keys: entries come out in key-byte order,
// which for a descending column is the reverse of the values.
TEST(IndexBuilderRules, DescendingAndMultiColumnOrder) {
  TableDef def = WithIndex({{1, true}, {0, false}}, 0);
  const DerivedEntries d = DeriveIndexEntries(
      def, 0, {Person(0, 1, "b"), Person(1, 2, "a"), Person(2, 3, "a"), Person(3, 1, "a")}, "p");
  ASSERT_EQ(d.entries.size(), 4u);
  // name ascending, then id descending: (a,3) (a,2) (a,1) (b,1).
  EXPECT_EQ(d.entries[0].row.row, 2);
  EXPECT_EQ(d.entries[1].row.row, 1);
  EXPECT_EQ(d.entries[2].row.row, 3);
  EXPECT_EQ(d.entries[3].row.row, 0);
  EXPECT_EQ(d.distinct_keys, 4u);
  // Boolean keys in an index: 7F then 00 (true) / FF (false).
  TableDef b = WithIndex({{3, true}}, 0);
  const DerivedEntries e = DeriveIndexEntries(b, 0, {Person(0, 1, "a"), Person(1, 2, "b")}, "p");
  ASSERT_EQ(e.entries.size(), 2u);
  EXPECT_EQ(e.entries[0].key, (std::vector<uint8_t>{0x7F, 0x00}));
  EXPECT_EQ(e.entries[1].key, (std::vector<uint8_t>{0x7F, 0xFF}));
}

}  // namespace
}  // namespace vsu::jet
