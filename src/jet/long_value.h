// long_value.h — memo and OLE values ("long values", LVAL).
//
// In the row, a memo/OLE field is a 12-byte header: a uint32 whose low 30
// bits are the length and top 2 bits the storage kind, then a row pointer.
//   0x80 inline:   the data follows the header in the row;
//   0x40 one row:  the LVAL row holds the data (first `length` bytes);
//   0x00 chain:    each LVAL row = next pointer (4) + a chunk; last pointer 0.
// The reader checks every length against the row and the page, refuses a
// chain that loops, exceeds the declared length or runs past the file, and
// never allocates more than the declared length (itself bounded by the
// file size) — a hostile header cannot make it allocate gigabytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/page_file.h"

namespace vsu::jet {

// Appends the bytes of the long value whose in-row field is `field` to
// `out`. `field` shorter than 12 bytes is damage. Throws JetCorruptError.
void ReadLongValue(PageFile& file, std::string_view field, std::string& out);

// The bytes of row `row` of data page `page` (shared by overflow rows,
// usage maps and long values). Throws JetCorruptError when the page is not
// a data page, the slot does not exist or its bounds are broken. The view
// stays valid while `keep` (set to the page) is held.
struct PageRowView {
  std::string_view bytes;
  uint16_t flags = 0;  // the slot's top bits (0x8000 deleted, 0x4000 overflow)
};
PageRowView ReadPageRow(PageFile& file, uint32_t page, uint8_t row,
                        PageRef& keep);

}  // namespace vsu::jet
