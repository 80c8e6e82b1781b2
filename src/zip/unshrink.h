// Method 1, Shrink: the dynamic LZW of PKZIP 1.x with partial clearing.
//
// Codes are 9 to 13 bits wide, least significant bit first. Codes 0-255 are
// literal bytes; 256 is a control code whose next code says 1 = codes become
// one bit wider, 2 = partial clear (every leaf node of the dictionary is
// freed; freed codes are reused lowest first). A code equal to the next free
// code stands for the previous string plus its own first byte.
//
// Corrupt data (an unknown control code, a width above 13, a code that names
// no string, data ending before the declared size is reached) throws
// EZCompressionError. Memory is a fixed dictionary of 8192 nodes.
#pragma once

#include <cstdint>

#include "zip/decoder.h"

namespace vsu::zip {

void Unshrink(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size);

}  // namespace vsu::zip
