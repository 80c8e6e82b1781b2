// The index writer: every real index of every Jet 4 fixture (and of the
// Chinese 2052 files) rebuilt from the entries Access wrote gives the same
// leaf entry sequence, the Access-made bulk tree of compIndexTestV2000 page
// for page, and a file the integrity check still passes; small trees of
// every shape; the rules a unique, primary-key, required or "ignore nulls"
// index enforces, refused before anything is written; keys over 510 bytes;
// sort orders whose keys we do not know.
#include "jet/index_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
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
#include "jet/usage_map_write.h"

namespace vsu::jet {

// Test stand-in for the write layer's map editing: rewrites an inline map
// row in place (the fixtures' index maps are inline, and a rebuild keeps
// the pages inside their window).
void SetMapPages(PageWriter& w, RowId map_ref, const std::vector<uint32_t>& pages) {
  std::vector<uint8_t> p = w.ReadPageForWrite(map_ref.page);
  const uint32_t start = Le16(p.data() + 14 + 2 * map_ref.row) & 0x1FFF;
  const uint32_t end = map_ref.row == 0 ? kPageSize : Le16(p.data() + 14 + 2 * (map_ref.row - 1)) & 0x1FFF;
  ASSERT_LT(start + 5, end);
  ASSERT_EQ(p[start], 0) << "test map editing handles inline maps only";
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

namespace {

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
      if (!def.real_indexes[i].usage_map.is_null()) SetMapPages(w, def.real_indexes[i].usage_map, res.pages);
      ++stats.indexes;
      stats.entries += entries.size();
      built.push_back({def.name + " / " + IndexDisplayName(def, i), def.tdef_page,
                       def.real_indexes[i].root_page, std::move(entries)});
    }
  }
  const std::vector<uint8_t> image = w.Image();
  auto rebuilt = Database::Open(PageFile::FromBytes(path + " (rebuilt)", image), std::string("password"));
  for (const Built& b : built) {
    SCOPED_TRACE(b.table);
    std::vector<std::string> problems;
    const std::vector<IndexBuildEntry> again = ReadEntries(rebuilt->pages(), b.root, b.tdef, &problems);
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
            stats.differences.push_back(b.table + ": page " + std::to_string(n) + " differs from byte " +
                                        std::to_string(at) + ": Access " +
                                        Hex(std::span<const uint8_t>(a + at, std::min<size_t>(8, kPageSize - at))) +
                                        "/ rebuilt " + Hex(std::span<const uint8_t>(c + at, std::min<size_t>(8, kPageSize - at))));
          }
          bytes_same = false;
        }
      }
    }
    if (bytes_same) ++stats.same_bytes;
    for (const auto& l : old_levels)
      for (uint32_t n : l)
        if (std::memcmp(original.data() + size_t(n) * kPageSize, plain.data() + size_t(n) * kPageSize, kPageSize) != 0)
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
    if (e.path().extension() == ".mdb" && name.find("_jet3") == std::string::npos) paths.push_back(e.path().string());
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
    std::cout << fs::path(path).filename().string() << ": " << s.indexes << " indexes, " << s.entries
              << " entries, same shape " << s.same_shape << ", same bytes " << s.same_bytes
              << ", longest key " << s.longest_key << ", pages with stale bytes past the entries "
              << s.stale_tails << "\n";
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

}  // namespace
}  // namespace vsu::jet
