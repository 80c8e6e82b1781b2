// usage_map_test.cpp — inline and reference usage maps, built byte by byte,
// and the reference maps of the large Jackcess-written database.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/usage_map.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

// An image of `pages` pages with a plain Jet 4 header (the masked region
// unmasks to zeros: no password, no page key).
std::vector<uint8_t> Image(uint32_t pages) {
  std::vector<uint8_t> img(size_t(pages) * kPageSize, 0);
  img[1] = 1;
  std::memcpy(&img[4], "Standard Jet DB", 16);
  img[0x14] = 1;
  const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4Apply(key, std::span<uint8_t>(&img[0x18], 128));
  return img;
}

std::string Row(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

TEST(UsageMapInline, ListsSetBitsFromTheStartPage) {
  auto pf = PageFile::FromBytes("m.mdb", Image(4));
  UsageMap m = UsageMap::FromRow(Row({0, 100, 0, 0, 0, 0b00000101, 0, 0x80}), "m.mdb", 1);
  EXPECT_EQ(m.kind(), UsageMap::Kind::kInline);
  EXPECT_EQ(m.AllPages(*pf), (std::vector<uint32_t>{100, 102, 123}));
  EXPECT_TRUE(m.Contains(*pf, 102));
  EXPECT_FALSE(m.Contains(*pf, 101));
  EXPECT_FALSE(m.Contains(*pf, 99));
  EXPECT_FALSE(m.Contains(*pf, 124));
  // Iteration resumes and ends.
  EXPECT_EQ(m.Next(*pf), std::optional<uint32_t>(100));
  EXPECT_EQ(m.Next(*pf), std::optional<uint32_t>(102));
  EXPECT_EQ(m.Next(*pf), std::optional<uint32_t>(123));
  EXPECT_EQ(m.Next(*pf), std::nullopt);
  // A start page near the top of the range never wraps around.
  UsageMap top = UsageMap::FromRow(Row({0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}), "m.mdb", 1);
  EXPECT_EQ(top.AllPages(*pf), (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF}));
}

TEST(UsageMapReference, ReadsBitmapPagesOnDemand) {
  std::vector<uint8_t> img = Image(5);
  for (uint32_t p : {3u, 4u}) {
    img[p * kPageSize] = 0x05;
    img[p * kPageSize + 1] = 0x01;
  }
  img[3 * kPageSize + 4] = 0b00100001;  // pages 0 and 5
  img[4 * kPageSize + 4] = 0b00000010;  // page 2 * 32736 + 1
  auto pf = PageFile::FromBytes("m.mdb", img);
  // pointers: page 3, none, page 4
  UsageMap m = UsageMap::FromRow(Row({1, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}), "m.mdb", 1);
  EXPECT_EQ(m.kind(), UsageMap::Kind::kReference);
  EXPECT_EQ(m.AllPages(*pf), (std::vector<uint32_t>{0, 5, 65473}));
  EXPECT_TRUE(m.Contains(*pf, 65473));
  EXPECT_FALSE(m.Contains(*pf, 32737));
  EXPECT_FALSE(m.Contains(*pf, 1000000));
  // A pointer to a page that is not a bitmap page is damage.
  UsageMap bad = UsageMap::FromRow(Row({1, 2, 0, 0, 0}), "m.mdb", 1);
  EXPECT_THROW(bad.AllPages(*pf), JetCorruptError);
  EXPECT_THROW(UsageMap::FromRow(Row({9, 0, 0}), "m.mdb", 1), JetCorruptError);
  EXPECT_THROW(UsageMap::FromRow(Row({0, 1, 2}), "m.mdb", 1), JetCorruptError);
}

TEST(UsageMapReference, LargeJackcessDatabase) {
  auto db = Database::Open((fs::path(VSU_SHARED_DIR) / "fixtures" / "jet-large" / "inventory_100k.mdb").string());
  struct Expect {
    const char* table;
    uint32_t rows;
  } tables[] = {{"stock_in", 100000}, {"products", 20000}, {"settings", 10}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    const TableDef& d = db->GetTable(t.table);
    UsageMap owned = UsageMap::Read(db->pages(), d.owned_pages_map);
    EXPECT_EQ(owned.kind(), UsageMap::Kind::kReference);
    TableScan scan = db->Scan(d);
    uint32_t rows = 0;
    while (scan.Next()) ++rows;
    EXPECT_EQ(rows, t.rows);
    EXPECT_EQ(d.row_count, t.rows);
  }
}

}  // namespace
