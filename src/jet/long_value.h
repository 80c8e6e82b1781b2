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

}  // namespace vsu::jet
