// usage_map_edit.h — changing usage maps (usage_map.h) inside a write
// transaction: one page's bit, or a map's whole content.
//
// A map is a row on a data page (row (1) + page (3) reference). Inline maps
// (kind 0: start page + bitmap) are edited in place; a page outside the
// window makes the bitmap grow in 4-byte steps (the window start moves
// down to a multiple of 8 when needed); when the grown row no longer fits
// its page, a table map turns into the reference form (kind 1: pointers to
// 0x05 bitmap pages of 32736 pages each; bitmap pages are allocated only
// for ranges that hold a page). Pages outside the window read as
// `outside` (false for table, index and long-value maps; true — free — for
// the global map), so bits that join the window are filled with it.
//
// Invariants: the map row keeps its row id; every other row of the holder
// page keeps its slot; the global map (page 1 row 0) is only edited inline
// and never allocates (the allocator depends on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/data_page.h"
#include "jet/page_writer.h"

namespace vsu::jet {

inline constexpr RowId kGlobalMapRef{1, 0};

// The pages a map row lists, read from the writer's current pages.
std::vector<uint32_t> ReadMapPages(PageWriter& w, RowId map_ref, const std::string& file);
// Whether the map lists `page`.
bool MapHasPage(PageWriter& w, RowId map_ref, uint32_t page, const std::string& file);

// Sets page `page`'s bit of the map to `bit`. `outside` is the value pages
// outside the window have. Throws JetUsageError when the global map would
// have to leave the inline form.
void SetMapBit(PageWriter& w, RowId map_ref, uint32_t page, bool bit, bool outside,
               const std::string& file);

inline void AddPageToMap(PageWriter& w, RowId map_ref, uint32_t page, const std::string& file) {
  SetMapBit(w, map_ref, page, true, false, file);
}
inline void RemovePageFromMap(PageWriter& w, RowId map_ref, uint32_t page, const std::string& file) {
  SetMapBit(w, map_ref, page, false, false, file);
}

// Replaces the map's content with exactly `pages`: inline when the span
// fits the row's page, else the reference form.
void SetMapPages(PageWriter& w, RowId map_ref, const std::vector<uint32_t>& pages);
void SetMapPages(PageWriter& w, RowId map_ref, const std::vector<uint32_t>& pages,
                 const std::string& file);

// The global allocator's search: the lowest page in [first, limit) the
// global map marks free, or 0 when none.
uint32_t LowestFreePage(PageWriter& w, uint32_t first, uint32_t limit, const std::string& file);

}  // namespace vsu::jet
