// usage_map_write.h: replacing the page set of a usage map, for writers.
//
// The map row `map_ref` afterwards lists exactly `pages`: inline when their
// span fits the row, else in the reference form.  Implemented by the write
// layer (page allocation and usage-map editing); index rebuilds call it with
// the pages WriteIndexTree returns.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/data_page.h"
#include "jet/page_writer.h"

namespace vsu::jet {

void SetMapPages(PageWriter& w, RowId map_ref, const std::vector<uint32_t>& pages);

}  // namespace vsu::jet
