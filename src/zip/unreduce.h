// Methods 2 to 5, Reduce: PKZIP 0.9's follower-set coding over a simple
// run/back-reference scheme, compression factor 1 to 4 (method - 1).
//
// Layout: 256 follower sets, S(255) first, each a 6-bit count (at most 32)
// and that many 8-bit bytes; then the probabilistic stream, which yields the
// bytes of the second stage, where 144 (DLE) starts a back-reference
// (length and distance split by the compression factor) and DLE 0 is a
// literal 144.
//
// Corrupt data (a set larger than 32, an index outside its set, data ending
// before the declared size) throws EZCompressionError. Memory is fixed.
#pragma once

#include <cstdint>

#include "zip/decoder.h"

namespace vsu::zip {

// `factor` is 1..4 (compression method 2..5 minus one).
void Unreduce(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size, int factor);

}  // namespace vsu::zip
