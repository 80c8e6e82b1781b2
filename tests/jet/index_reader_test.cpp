// Walking index B-trees: the 2-level descending index Access wrote in
// compIndexTestV2000, the text index of testUnicodeCompV2003, and trees
// damaged in memory (a loop, a child past the end, a page of the wrong type,
// leaf links out of step) that must be reported without hanging.
#include "jet/index_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/database.h"
#include "jet/index_page.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace vsu::jet {
namespace {

const std::string kFixtures = std::string(VSU_SHARED_DIR) + "/fixtures/jet/";

std::vector<uint8_t> ReadImage(const std::string& name) {
  std::ifstream in(kFixtures + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<IndexWalkEntry> WalkAll(IndexReader& r) {
  std::vector<IndexWalkEntry> out;
  IndexWalkEntry e;
  while (r.Next(e)) out.push_back(e);
  return out;
}

void PutLe32At(std::vector<uint8_t>& img, size_t at, uint32_t v) { vsu::PutLe32(img.data() + at, v); }

class CompIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = ReadImage("jackcess__compIndexTestV2000.mdb");
    auto db = Database::Open(kFixtures + "jackcess__compIndexTestV2000.mdb");
    const TableDef& t = db->GetTable("Table1");
    ASSERT_EQ(t.real_indexes.size(), 1u);
    root_ = t.real_indexes[0].root_page;
    tdef_ = t.tdef_page;
    ASSERT_FALSE(t.real_indexes[0].columns[0].ascending);
  }
  std::unique_ptr<PageFile> File(std::vector<uint8_t> img) {
    return PageFile::FromBytes("comp.mdb", std::move(img));
  }
  IndexPage PageAt(const std::vector<uint8_t>& img, uint32_t n) {
    return ParseIndexPage(std::span<const uint8_t>(img.data() + size_t(n) * kPageSize, kPageSize),
                          n, "comp.mdb");
  }
  std::vector<uint8_t> image_;
  uint32_t root_ = 0;
  uint32_t tdef_ = 0;
};

TEST_F(CompIndex, TwoLevelTreeWalksAllEntriesInOrder) {
  // Root node: one entry for the first leaf, the second leaf in the tail.
  IndexPage root = PageAt(image_, root_);
  ASSERT_FALSE(root.leaf);
  ASSERT_EQ(root.entries.size(), 1u);
  ASSERT_NE(root.child_tail, 0u);
  EXPECT_TRUE(PageAt(image_, root.entries[0].child).leaf);
  EXPECT_TRUE(PageAt(image_, root.child_tail).leaf);
  EXPECT_GT(PageAt(image_, root.entries[0].child).prefix_len, 0u);

  auto pf = File(image_);
  IndexReader reader(*pf, root_, tdef_);
  std::vector<IndexWalkEntry> all = WalkAll(reader);
  EXPECT_TRUE(reader.problems().empty()) << reader.problems().front();
  EXPECT_EQ(all.size(), 512u);
  EXPECT_EQ(reader.max_depth(), 2u);
  EXPECT_EQ(reader.pages().size(), 3u);
  // The node entry is the first leaf's last entry.
  size_t first_leaf_count = 0;
  while (first_leaf_count < all.size() && all[first_leaf_count].leaf_page == root.entries[0].child) ++first_leaf_count;
  ASSERT_GT(first_leaf_count, 0u);
  EXPECT_EQ(all[first_leaf_count - 1].key, root.entries[0].key);
  EXPECT_EQ(all[first_leaf_count - 1].row, root.entries[0].row);

  // Descending LONG keys: 0x80 + inverted value, nulls (0xFF) last; in byte
  // order the values therefore descend.
  bool seen_null = false;
  int64_t prev = INT64_MAX;
  std::set<std::pair<uint32_t, uint8_t>> rows;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& k = all[i].key;
    if (i > 0) {
      EXPECT_LT(CompareIndexEntries(all[i - 1].key, all[i - 1].row, k, all[i].row), 0);
    }
    rows.insert({all[i].row.page, all[i].row.row});
    if (k.size() == 1) {
      EXPECT_EQ(k[0], 0xFF);
      seen_null = true;
      continue;
    }
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k[0], 0x80);
    EXPECT_FALSE(seen_null) << "a value after a null in a descending index";
    uint32_t u = 0;
    for (int b = 1; b <= 4; ++b) u = u << 8 | static_cast<uint8_t>(~k[b]);
    const int64_t v = static_cast<int32_t>(u ^ 0x80000000u);
    EXPECT_LE(v, prev);
    prev = v;
  }
  EXPECT_EQ(rows.size(), 512u);
}

TEST_F(CompIndex, ALoopingChildPointerIsReportedNotFollowed) {
  std::vector<uint8_t> img = image_;
  PutLe32At(img, size_t(root_) * kPageSize + kIndexChildTailOffset, root_);
  auto pf = File(img);
  IndexReader reader(*pf, root_, tdef_);
  try {
    WalkAll(reader);
    FAIL() << "loop not detected";
  } catch (const JetCorruptError& e) {
    EXPECT_NE(std::string(e.what()).find("second time"), std::string::npos) << e.what();
  }
}

TEST_F(CompIndex, AChildPastTheEndOrOfTheWrongTypeStopsTheWalk) {
  const uint32_t pages = static_cast<uint32_t>(image_.size() / kPageSize);
  for (uint32_t target : {pages + 5, tdef_, 0u}) {
    std::vector<uint8_t> img = image_;
    PutLe32At(img, size_t(root_) * kPageSize + kIndexChildTailOffset, target);
    auto pf = File(img);
    IndexReader reader(*pf, root_, tdef_);
    if (target == 0) {
      // A zero tail simply ends the node: the tail leaf's entries are gone.
      EXPECT_LT(WalkAll(reader).size(), 512u);
    } else {
      EXPECT_THROW(WalkAll(reader), JetCorruptError) << target;
    }
  }
}

TEST_F(CompIndex, BrokenLeafLinksAndForeignTdefAreProblems) {
  std::vector<uint8_t> img = image_;
  IndexPage root = PageAt(image_, root_);
  const uint32_t leaf = root.entries[0].child;
  PutLe32At(img, size_t(leaf) * kPageSize + kIndexNextOffset, 3);
  PutLe32At(img, size_t(root.child_tail) * kPageSize + 4, tdef_ + 1);
  auto pf = File(img);
  IndexReader reader(*pf, root_, tdef_);
  EXPECT_EQ(WalkAll(reader).size(), 512u);
  ASSERT_EQ(reader.problems().size(), 2u);
  std::string all;
  for (const auto& p : reader.problems()) all += p + "\n";
  EXPECT_NE(all.find("next-leaf link is 3"), std::string::npos) << all;
  EXPECT_NE(all.find("belongs to tdef page"), std::string::npos) << all;
}

TEST_F(CompIndex, SwappedEntriesBreakTheOrder) {
  // Raise the first entry's key byte: it now sorts after its neighbours and
  // above the node entry bounding its leaf.
  std::vector<uint8_t> img = image_;
  IndexPage root = PageAt(image_, root_);
  const size_t at = size_t(root.entries[0].child) * kPageSize + kIndexEntriesOffset + 1;
  img[at] = 0xFE;
  auto pf = File(img);
  IndexReader reader(*pf, root_, tdef_);
  WalkAll(reader);
  ASSERT_FALSE(reader.problems().empty());
  bool order = false;
  for (const auto& p : reader.problems()) {
    order |= p.find("not greater") != std::string::npos ||
             p.find("above the node entry") != std::string::npos;
  }
  EXPECT_TRUE(order) << reader.problems().front();
}

TEST(IndexReader, ChineseTextIndexWalksInCodePointOrder) {
  auto db = Database::Open(kFixtures + "jackcess__testUnicodeCompV2003.mdb");
  const TableDef& t = db->GetTable("Table");
  const LogicalIndexDef* unicode = nullptr;
  for (const auto& li : t.logical_indexes)
    if (li.name == "Unicode") unicode = &li;
  ASSERT_NE(unicode, nullptr);
  IndexReader reader(db->pages(), t.real_indexes[unicode->real_index].root_page, t.tdef_page);
  std::vector<IndexWalkEntry> all = WalkAll(reader);
  EXPECT_TRUE(reader.problems().empty());
  ASSERT_EQ(all.size(), 8u);
  // 漢字仮名交じり文 begins with 漢 U+6F22, a 2-byte ideograph code.
  bool found = false;
  for (const auto& e : all) found |= e.key.size() > 3 && e.key[0] == 0x7F && e.key[1] >= 0x9F;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace vsu::jet
