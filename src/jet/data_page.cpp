// data_page.cpp — row pointers and row bounds of data pages (see data_page.h).
#include "jet/data_page.h"

#include <cstdio>
#include <cstring>

#include "jet/jet_error.h"

namespace vsu::jet {

// Byte 0 is the row slot and bytes 1..3 the 24-bit page number, e.g. bytes 05 10 00 00 give page
// 16, row 5.
RowId DecodeRowPointer(const uint8_t* p) {
  RowId r;
  r.row = p[0];
  r.page = Le24(p + 1);
  return r;
}

bool IsLongValuePage(const Page& p) {
  return std::memcmp(p.bytes + kDataOwnerOffset, kLongValuePageTag, sizeof kLongValuePageTag) == 0;
}

// keep is set first, so the returned view points into a page the caller holds. The type, count,
// slot and bounds checks below each report through file.Corrupt.
PageRowView ReadPageRow(PageFile& file, uint32_t page, uint8_t row, PageRef& keep) {
  keep = file.ReadPage(page);
  const Page& p = *keep;
  if (p.type() != static_cast<uint8_t>(PageType::kData)) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "row %u: expected a data page, found page type 0x%02X", row,
                  p.type());
    file.Corrupt(page, buf);
  }
  const uint16_t count = DataRowCount(p);
  if (!RowCountFits(count)) file.Corrupt(page, "the row count does not fit the page");
  if (row >= count)
    file.Corrupt(page, "row " + std::to_string(row) + " does not exist (the page has " +
                           std::to_string(count) + ")");
  const uint16_t raw = DataSlot(p, row);
  const uint32_t start = raw & kSlotOffsetMask;
  // Row 0 ends at the page end; any other row ends at the previous slot's offset, flags masked
  // off.
  const uint32_t end = row == 0 ? kPageSize : (DataSlot(p, row - 1u) & kSlotOffsetMask);
  // The start must lie past the slot table, e.g. with 3 rows at offset 20 or later, and not after
  // the row's end.
  if (start < kDataRowTableOffset + 2u * count || start > end || end > kPageSize)
    file.Corrupt(page, "row " + std::to_string(row) + " has broken bounds (" +
                           std::to_string(start) + ".." + std::to_string(end) + ")");
  PageRowView v;
  v.bytes = std::string_view(reinterpret_cast<const char*>(p.bytes) + start, end - start);
  v.flags = raw & kSlotFlagsMask;
  return v;
}

}  // namespace vsu::jet
