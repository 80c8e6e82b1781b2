// index_page.cpp: parsing of index node and leaf pages (see index_page.h).
#include "jet/index_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace vsu::jet {
IndexPage ParseIndexPage(std::span<const uint8_t> bytes, uint32_t number,
                         const std::string& file) {
  auto corrupt = [&](const std::string& what) -> JetCorruptError {
    return JetCorruptError(file, number, what);
  };
  if (bytes.size() != kPageSize) throw corrupt("index page has the wrong size");
  const uint8_t* p = bytes.data();
  IndexPage page;
  page.number = number;
  if (p[0] == static_cast<uint8_t>(PageType::kIndexLeaf)) {
    page.leaf = true;
  } else if (p[0] == static_cast<uint8_t>(PageType::kIndexNode)) {
    page.leaf = false;
  } else {
    char msg[64];
    std::snprintf(msg, sizeof msg, "expected an index page, found page type 0x%02X", p[0]);
    throw corrupt(msg);
  }
  page.free_space = Le16(p + 2);
  page.tdef_page = Le32(p + 4);
  page.prev = Le32(p + kIndexPrevOffset);
  page.next = Le32(p + kIndexNextOffset);
  page.child_tail = Le32(p + kIndexChildTailOffset);
  page.prefix_len = Le16(p + kIndexPrefixOffset);

  const uint32_t trailer = page.leaf ? 4 : 8;
  const uint8_t* area = p + kIndexEntriesOffset;
  std::vector<uint8_t> prefix;
  uint32_t start = 0;
  for (uint32_t bit = 0; bit < kIndexMaskSize * 8; ++bit) {
    if ((p[kIndexMaskOffset + bit / 8] & (1u << (bit % 8))) == 0) continue;
    const uint32_t end = bit;
    if (end > kIndexEntryArea) {
      throw corrupt("index entry ends at " + std::to_string(end) +
                    ", past the entry area of " + std::to_string(kIndexEntryArea) + " bytes");
    }
    IndexEntry entry;
    std::vector<uint8_t> whole;
    if (page.entries.empty()) {
      whole.assign(area + start, area + end);
      if (page.prefix_len > whole.size()) {
        throw corrupt("shared prefix of " + std::to_string(page.prefix_len) +
                      " bytes is longer than the first entry (" +
                      std::to_string(whole.size()) + " bytes)");
      }
      prefix.assign(whole.begin(), whole.begin() + page.prefix_len);
    } else {
      whole = prefix;
      whole.insert(whole.end(), area + start, area + end);
    }
    if (whole.size() < trailer) {
      throw corrupt("index entry " + std::to_string(page.entries.size()) + " is " +
                    std::to_string(whole.size()) + " bytes, shorter than its " +
                    std::to_string(trailer) + "-byte row pointer");
    }
    const uint8_t* t = whole.data() + whole.size() - trailer;
    entry.row.page = uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
    entry.row.row = t[3];
    if (!page.leaf) {
      entry.child = uint32_t(t[4]) << 24 | uint32_t(t[5]) << 16 | uint32_t(t[6]) << 8 | t[7];
    }
    whole.resize(whole.size() - trailer);
    entry.key = std::move(whole);
    page.entries.push_back(std::move(entry));
    start = end;
  }
  page.entry_bytes = start;
  if (page.entries.empty() && page.prefix_len != 0) {
    throw corrupt("page has a shared prefix of " + std::to_string(page.prefix_len) +
                  " bytes but no entries");
  }
  return page;
}

int CompareIndexEntries(const std::vector<uint8_t>& akey, RowId arow,
                        const std::vector<uint8_t>& bkey, RowId brow) {
  const size_t n = std::min(akey.size(), bkey.size());
  if (n > 0) {
    const int c = std::memcmp(akey.data(), bkey.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (akey.size() != bkey.size()) return akey.size() < bkey.size() ? -1 : 1;
  if (arow.page != brow.page) return arow.page < brow.page ? -1 : 1;
  if (arow.row != brow.row) return arow.row < brow.row ? -1 : 1;
  return 0;
}

}  // namespace vsu::jet
