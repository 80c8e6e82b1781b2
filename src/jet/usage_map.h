// usage_map.h — page sets stored as usage maps.
//
// A usage map is a row on a data page, referenced by row (1) + page (3).
// Its first byte gives its kind:
//   0 inline:    start page (4) + bitmap, bit k = page start + k;
//   1 reference: 4-byte numbers of 0x05 bitmap pages; pointer i covers pages
//                i × 32736 … (4092 bitmap bytes from offset 4 of each page).
// UsageMap keeps only the map row (a few KB at most) and reads bitmap pages
// on demand, so iterating a huge map costs constant memory.
// Pages listed past the end of the file are reported by Next() like any
// other; callers decide (a scan treats them as damage).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/data_page.h"

namespace vsu::jet {

class UsageMap {
 public:
  enum class Kind : uint8_t { kInline = 0, kReference = 1 };

  // Reads the map row `ref`. Throws JetCorruptError when the row is missing,
  // too short, or of an unknown kind.
  static UsageMap Read(PageFile& file, RowId ref);
  // Decodes a map row's bytes (tests, fuzzing).
  static UsageMap FromRow(std::string_view row, const std::string& file,
                          uint32_t page);

  Kind kind() const { return kind_; }

  // Iteration in ascending page order: Next() returns the first page after
  // the one last returned (or the first page), std::nullopt at the end.
  void Rewind() { cursor_ = 0; }
  std::optional<uint32_t> Next(PageFile& file);

  // Whether page `n` is in the map (reads a bitmap page for kReference).
  bool Contains(PageFile& file, uint32_t n);

  // All pages (for small maps and checks; memory proportional to the map).
  std::vector<uint32_t> AllPages(PageFile& file);

 private:
  Kind kind_ = Kind::kInline;
  uint32_t start_page_ = 0;             // inline
  std::string bitmap_;                  // inline bitmap bytes
  std::vector<uint32_t> bitmap_pages_;  // reference: 0 = absent
  uint64_t cursor_ = 0;                 // next candidate page (64-bit: no wrap)
  // Reference maps: the bitmap page currently loaded.
  uint32_t loaded_index_ = UINT32_MAX;
  std::string loaded_bits_;
};

}  // namespace vsu::jet
