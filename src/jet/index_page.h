// index_page.h: one index page (0x03 intermediate "node", 0x04 leaf).
//
// Layout (offsets in the page; header little-endian, entries big-endian):
//   0  type            1  0x01          2  free space (2)
//   4  tdef page (4)   8  0 (4)
//   12 prev page (4)   16 next page (4)  20 child-tail page (4, nodes)
//   24 shared prefix length (2)          26 unknown (1)
//   27 entry bitmask (453 bytes)         480 entries
// Bit k of the bitmask (LSB first) marks the end (exclusive) of an entry at
// 480 + k; the first entry starts at 480.  The first entry is stored whole;
// every later one omits the first `prefix` bytes, which equal the first
// entry's first bytes (the prefix may reach into the row-id bytes).
// Entry = key bytes + data page (3, big-endian) + row (1), and on node pages
// + child page (4, big-endian).
//
// Invariants of a parsed IndexPage (violations throw JetCorruptError naming
// the file and page): every entry lies inside the page's entry area, is at
// least as long as its row-id (and child) trailer after the prefix is put
// back, and the prefix is no longer than the first entry.  Entry order is
// not checked here: the reader, which sees the whole tree, does that.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/data_page.h"

namespace vsu::jet {

inline constexpr uint32_t kIndexPrevOffset = 12;
inline constexpr uint32_t kIndexNextOffset = 16;
inline constexpr uint32_t kIndexChildTailOffset = 20;
inline constexpr uint32_t kIndexPrefixOffset = 24;
inline constexpr uint32_t kIndexMaskOffset = 27;
inline constexpr uint32_t kIndexMaskSize = 453;
inline constexpr uint32_t kIndexEntriesOffset = 480;
// Bytes available for entries: 4096 - 480.
inline constexpr uint32_t kIndexEntryArea = 3616;

struct IndexEntry {
  std::vector<uint8_t> key;  // key bytes, without the row id / child
  RowId row;                 // the data row (leaf) or the child's last row (node)
  uint32_t child = 0;        // node entries: the child page
};

struct IndexPage {
  uint32_t number = 0;
  bool leaf = true;
  uint16_t free_space = 0;
  uint32_t tdef_page = 0;
  uint32_t prev = 0;
  uint32_t next = 0;
  uint32_t child_tail = 0;  // nodes only
  uint16_t prefix_len = 0;
  uint32_t entry_bytes = 0;  // stored bytes used from offset 480
  std::vector<IndexEntry> entries;
};

// Parses a decoded 4096-byte page.  `number` and `file` name the page in
// messages.  Throws JetCorruptError when the page is not an index page or
// its entries do not fit.
IndexPage ParseIndexPage(std::span<const uint8_t> page, uint32_t number,
                         const std::string& file);

// Total order of index entries: key bytes (unsigned, shorter prefix first),
// then page, then row.  Returns <0, 0, >0.
int CompareIndexEntries(const std::vector<uint8_t>& akey, RowId arow,
                        const std::vector<uint8_t>& bkey, RowId brow);

}  // namespace vsu::jet
