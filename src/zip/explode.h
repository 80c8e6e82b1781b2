// Method 6, Implode: PKZIP 1.x's sliding dictionary (4 KiB or 8 KiB) with
// Shannon-Fano coded lengths and distances, and optionally coded literals.
//
// General-purpose flag bit 1 selects the 8 KiB dictionary (7 low distance
// bits instead of 6); bit 2 selects three trees (literal, length, distance;
// minimum match length 3) instead of two (length, distance; minimum 2).
// Each tree is stored as a byte count and (count, bit length) pairs; the
// codes follow APPNOTE's construction.
//
// Corrupt data (a tree that does not describe exactly 256 or 64 values, a
// bit pattern that is no code, data ending before the declared size) throws
// EZCompressionError. Memory is fixed.
#pragma once

#include <cstdint>

#include "zip/decoder.h"
#include "zip/zip_format.h"

namespace vsu::zip {

struct ImplodeParams {
  bool large_window = false;   // flag bit 1: 8 KiB dictionary
  bool literal_tree = false;   // flag bit 2: three trees
  static ImplodeParams FromFlags(uint16_t general_flags) {
    return {(general_flags & kFlagImplodeLargeWindow) != 0, (general_flags & kFlagImplodeLiteralTree) != 0};
  }
};

void Explode(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size, ImplodeParams params);

}  // namespace vsu::zip
