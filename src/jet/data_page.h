// data_page.h — data pages (type 0x01): row ids, the row-offset table and
// the bytes of row N of a page.
//
// Layout (offsets in the page, little-endian):
//   0  0x01           1  0x01           2  free space (2)
//   4  owner (4): the tdef page of the table, or "LVAL" on long-value pages
//   8  unknown (4)    12 row count (2)  14 row-offset table, 2 bytes a row
// A slot's low 13 bits are the row's start; its top bits are flags
// (0x8000 deleted, 0x4000 overflow: the row holds a pointer to its moved
// copy). Rows are packed from the end of the page downward: row 0 ends at
// the page end, row n ends where row n-1 starts.
//
// This unit sits just above the pager and below everything that reads
// rows: usage maps, long values, table scans and the integrity check.
//
// Invariants: a row handed out by ReadPageRow() lies inside its page, after
// the row-offset table, and ends where the row before it starts; the row
// count is checked against the page before any slot is read. Anything else
// throws JetCorruptError naming the file, page and row.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/byte_reader.h"
#include "jet/page_file.h"

namespace vsu::jet {

// A row position: page (24 bits) + row slot (8 bits).
struct RowId {
  uint32_t page = 0;
  uint8_t row = 0;
  bool operator==(const RowId&) const = default;
  bool is_null() const { return page == 0 && row == 0; }
};
// The on-disk "row (1) + page (3)" little-endian reference (tdef map refs,
// long-value and overflow pointers). Reads 4 bytes at `p`.
RowId DecodeRowPointer(const uint8_t* p);

inline constexpr uint32_t kDataFreeSpaceOffset = 2;
inline constexpr uint32_t kDataOwnerOffset = 4;
inline constexpr uint32_t kDataRowCountOffset = 12;
inline constexpr uint32_t kDataRowTableOffset = 14;

// Row-offset table slots.
inline constexpr uint16_t kSlotOffsetMask = 0x1FFF;
inline constexpr uint16_t kSlotDeleted = 0x8000;
inline constexpr uint16_t kSlotOverflow = 0x4000;
inline constexpr uint16_t kSlotFlagsMask = kSlotDeleted | kSlotOverflow;

// The owner field of long-value pages.
inline constexpr char kLongValuePageTag[4] = {'L', 'V', 'A', 'L'};

// Fields of a page whose type byte the caller has checked. RowCountFits()
// must hold before Slot() is used for any row below RowCount().
inline uint16_t DataRowCount(const Page& p) { return Le16(p.bytes + kDataRowCountOffset); }
inline uint16_t DataFreeSpace(const Page& p) { return Le16(p.bytes + kDataFreeSpaceOffset); }
inline uint32_t DataOwner(const Page& p) { return Le32(p.bytes + kDataOwnerOffset); }
inline bool RowCountFits(uint32_t count) { return kDataRowTableOffset + 2u * count <= kPageSize; }
inline uint16_t DataSlot(const Page& p, uint32_t row) {
  return Le16(p.bytes + kDataRowTableOffset + 2 * row);
}
bool IsLongValuePage(const Page& p);

// The bytes of row `row` of data page `page` (overflow rows, usage maps,
// long values). Throws JetCorruptError when the page is not a data page,
// the slot does not exist or its bounds are broken. The view stays valid
// while `keep` (set to the page) is held.
struct PageRowView {
  std::string_view bytes;
  uint16_t flags = 0;  // the slot's kSlotDeleted / kSlotOverflow bits
};
PageRowView ReadPageRow(PageFile& file, uint32_t page, uint8_t row, PageRef& keep);

}  // namespace vsu::jet
