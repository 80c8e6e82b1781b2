// Index page parsing on pages built byte by byte: the entry bitmask, prefix
// compression (including a prefix that reaches into the row id), node child
// pointers, and the damage that must be refused.
#include "jet/index_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace vsu::jet {
namespace {

// Builds an index page from whole entries, storing the first in full and
// the others without `prefix` bytes, with the bitmask marking each end.
std::vector<uint8_t> BuildPage(bool leaf, const std::vector<std::vector<uint8_t>>& entries,
                               uint16_t prefix, uint32_t child_tail = 0) {
  std::vector<uint8_t> p(kPageSize, 0);
  p[0] = leaf ? 0x04 : 0x03;
  p[1] = 0x01;
  p[4] = 7;  // tdef page
  p[kIndexChildTailOffset] = static_cast<uint8_t>(child_tail);
  p[kIndexPrefixOffset] = static_cast<uint8_t>(prefix);
  uint32_t pos = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const size_t skip = i == 0 ? 0 : prefix;
    std::memcpy(&p[kIndexEntriesOffset + pos], e.data() + skip, e.size() - skip);
    pos += static_cast<uint32_t>(e.size() - skip);
    p[kIndexMaskOffset + pos / 8] |= static_cast<uint8_t>(1u << (pos % 8));
  }
  return p;
}

IndexPage Parse(const std::vector<uint8_t>& p) {
  return ParseIndexPage(std::span<const uint8_t>(p.data(), p.size()), 9, "test.mdb");
}

TEST(IndexPage, LeafEntriesWithAPrefixReachingIntoTheRowId) {
  // Two entries with key 7F 80 00 00 05 on data page 0x000102, rows 3 and 4:
  // they share 8 bytes (the key and the whole page number).
  const std::vector<uint8_t> a = {0x7F, 0x80, 0x00, 0x00, 0x05, 0x00, 0x01, 0x02, 0x03};
  const std::vector<uint8_t> b = {0x7F, 0x80, 0x00, 0x00, 0x05, 0x00, 0x01, 0x02, 0x04};
  IndexPage page = Parse(BuildPage(true, {a, b}, 8));
  ASSERT_EQ(page.entries.size(), 2u);
  EXPECT_TRUE(page.leaf);
  EXPECT_EQ(page.tdef_page, 7u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(page.entries[i].key, std::vector<uint8_t>({0x7F, 0x80, 0x00, 0x00, 0x05}));
    EXPECT_EQ(page.entries[i].row.page, 0x102u);
  }
  EXPECT_EQ(page.entries[0].row.row, 3);
  EXPECT_EQ(page.entries[1].row.row, 4);
  EXPECT_EQ(page.entry_bytes, 9u + 1u);
}

TEST(IndexPage, NodeEntriesCarryChildPages) {
  const std::vector<uint8_t> a = {0x7F, 0x10, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x21};
  IndexPage page = Parse(BuildPage(false, {a}, 0, 0x22));
  ASSERT_EQ(page.entries.size(), 1u);
  EXPECT_FALSE(page.leaf);
  EXPECT_EQ(page.entries[0].key, std::vector<uint8_t>({0x7F, 0x10}));
  EXPECT_EQ(page.entries[0].row.page, 0x20u);
  EXPECT_EQ(page.entries[0].row.row, 1);
  EXPECT_EQ(page.entries[0].child, 0x21u);
  EXPECT_EQ(page.child_tail, 0x22u);
}

TEST(IndexPage, EmptyLeafIsValid) {
  IndexPage page = Parse(BuildPage(true, {}, 0));
  EXPECT_TRUE(page.entries.empty());
}

TEST(IndexPage, DamageIsRefused) {
  const std::vector<uint8_t> e = {0x7F, 0x01, 0x00, 0x00, 0x05, 0x01};
  struct Flaw {
    const char* name;
    std::vector<uint8_t> page;
  };
  std::vector<Flaw> flaws;

  flaws.push_back({"not an index page", BuildPage(true, {e}, 0)});
  flaws.back().page[0] = 0x01;

  // Prefix longer than the first entry.
  flaws.push_back({"prefix too long", BuildPage(true, {e}, 0)});
  flaws.back().page[kIndexPrefixOffset] = 7;

  // An entry shorter than its 4-byte row pointer.
  flaws.push_back({"entry too short", BuildPage(true, {{0x7F, 0x01, 0x00}}, 0)});

  // A node entry without room for its child pointer.
  flaws.push_back({"node entry too short", BuildPage(false, {e}, 0)});

  // An end bit past the 3616-byte entry area (the mask has 3624 bits).
  flaws.push_back({"end past the entry area", BuildPage(true, {e}, 0)});
  flaws.back().page[kIndexMaskOffset + kIndexMaskSize - 1] = 0x80;

  // A prefix on a page without entries.
  flaws.push_back({"prefix without entries", BuildPage(true, {}, 0)});
  flaws.back().page[kIndexPrefixOffset] = 2;

  for (const Flaw& f : flaws) {
    EXPECT_THROW(Parse(f.page), JetCorruptError) << f.name;
  }
  EXPECT_THROW(ParseIndexPage(std::span<const uint8_t>(e.data(), e.size()), 1, "x"), JetCorruptError);
}

TEST(IndexPage, EveryBitmaskPatternParsesOrIsRefused) {
  // Random masks over random bytes: parsing either succeeds within bounds
  // or throws JetCorruptError; it never reads outside the page.
  uint32_t seed = 1;
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> p(kPageSize);
    for (auto& b : p) b = static_cast<uint8_t>(rnd() >> 16);
    p[0] = (i & 1) ? 0x03 : 0x04;
    p[kIndexPrefixOffset + 1] = 0;
    p[kIndexPrefixOffset] = static_cast<uint8_t>(rnd() % 16);
    try {
      IndexPage page = Parse(p);
      uint64_t total = 0;
      for (const IndexEntry& e : page.entries) total += e.key.size();
      EXPECT_LE(page.entry_bytes, kIndexEntryArea);
      (void)total;
    } catch (const JetCorruptError&) {
    }
  }
}

TEST(IndexPage, EntryOrderComparesKeysThenRowIds) {
  const std::vector<uint8_t> k1 = {0x7F, 0x01}, k2 = {0x7F, 0x01, 0x00}, k3 = {0x7F, 0x02};
  EXPECT_LT(CompareIndexEntries(k1, {5, 1}, k2, {1, 0}), 0);
  EXPECT_LT(CompareIndexEntries(k2, {9, 9}, k3, {1, 0}), 0);
  EXPECT_LT(CompareIndexEntries(k1, {1, 2}, k1, {2, 1}), 0);
  EXPECT_LT(CompareIndexEntries(k1, {1, 1}, k1, {1, 2}), 0);
  EXPECT_EQ(CompareIndexEntries(k1, {1, 1}, k1, {1, 1}), 0);
  EXPECT_GT(CompareIndexEntries(k3, {1, 1}, k1, {1, 1}), 0);
}

}  // namespace
}  // namespace vsu::jet
