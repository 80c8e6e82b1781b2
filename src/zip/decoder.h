// Seams between the extractor and the entry decoders.
//
// The extractor owns the archive stream, the decryption and the output file;
// a decoder only turns compressed bytes into plain bytes. It pulls compressed
// bytes from a CompressedInput (already decrypted, bounded by the entry's
// compressed size) and pushes plain bytes into an OutputSink (the extractor's
// output step: size check, write, CRC, progress).
//
// Invariants every decoder keeps:
//  - it never reads past the end of the input: NextByte() returning false is
//    the end of the entry's data, and running out early is corrupt data;
//  - it never produces more than `uncompressed_size` bytes of its own accord
//    (the sink still checks, since the size comes from the archive);
//  - corrupt data ends in an exception, never in a crash, an endless loop or
//    an allocation that the entry's sizes cannot justify.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vsu::zip {

class CompressedInput {
 public:
  virtual ~CompressedInput() = default;
  // Gives the next compressed byte; false when the entry's data is used up.
  virtual bool NextByte(uint8_t& byte) = 0;
  // Fills up to `n` bytes; returns how many (0 at the end). The default pulls
  // byte by byte; readers with a buffer override it.
  virtual size_t Read(uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n && NextByte(out[got])) ++got;
    return got;
  }
};

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // The output step for `n` plain bytes. May throw the component's exceptions.
  virtual void Put(const uint8_t* data, size_t n) = 0;
};

}  // namespace vsu::zip
