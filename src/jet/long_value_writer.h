// long_value_writer.h — storing memo and OLE values (long values) for a
// new row: the 12-byte field of the row and the LVAL rows it points to.
//
// Storage form by the stored length (bytes after text encoding):
//   <= 64 and the caller allows it: inline (0x80), data after the header;
//   <= 3816: one LVAL row (0x40), packed onto the column's current LVAL
//     append page when it has room, else onto a new LVAL page;
//   longer: a chain (0x00) of rows of 4-byte next pointer + up to 4072
//     bytes, each on a fresh LVAL page; the field's bytes 8..11 (the chain
//     stamp) are 0 and so is offset 8 of the first chain page, as Access
//     requires them to agree.
// LVAL pages join the column's owned map; the column's free map holds only
// the append page for single rows (a page leaves it when a value no longer
// fits). Memo text is encoded before it gets here (row_encoder.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/page_writer.h"
#include "jet/table_def.h"

namespace vsu::jet {

inline constexpr size_t kLongValueInlineMax = 64;
inline constexpr size_t kLongValueSingleRowMax = 3816;
inline constexpr size_t kLongValueChunk = 4072;

// The 12-byte header + inline data (the inline form); no page is written.
std::string InlineLongValueField(std::string_view data);
// Writes `data` out of line for column `c` and returns the 12-byte field.
std::string WriteLongValue(PageWriter& w, const ColumnDef& c, std::string_view data,
                           const std::string& file);
// Frees the LVAL rows a field points to (marks them deleted and removes
// their bytes); the pages changed are added to `pages`. Inline fields need
// nothing.
void DeleteLongValue(PageWriter& w, std::string_view field, const std::string& file,
                     std::vector<uint32_t>& pages);

}  // namespace vsu::jet
