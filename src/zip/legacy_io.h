// Bit input and windowed output shared by the Shrink, Reduce and Implode
// decoders.
//
// Owns:
//  - LsbBitReader: pulls compressed bytes from a CompressedInput and hands
//    out bit fields least significant bit first, as the three PKWARE methods
//    pack them. Asking for bits past the end of the entry's data throws the
//    decoder's corrupt-data error.
//  - WindowWriter: a 32 KiB ring that is at once the output buffer (handed to
//    the OutputSink whenever it fills, and at the end) and the history for
//    back-references. It never lets the output grow past the entry's
//    declared size; unwritten history reads as zeros, as APPNOTE asks for
//    references before the start of the output.
//
// Invariants: back-reference distances are at most kWindowSize; every length
// is clipped to what the declared size still allows, so a decoder loop that
// runs `while (!out.Full())` ends after at most `size` output bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "zip/decoder.h"
#include "zip/zip_errors.h"

namespace vsu::zip::legacy {

[[noreturn]] inline void ThrowCorrupt(const char* what) { throw EZCompressionError(what); }

class LsbBitReader {
 public:
  LsbBitReader(CompressedInput& in, const char* corrupt_message)
      : in_(in), corrupt_message_(corrupt_message) {}

  // The next `n` bits (n <= 24), first bit in the lowest position.
  uint32_t Bits(unsigned n) {
    if (count_ < n) Refill(n);
    uint32_t v = static_cast<uint32_t>(buf_ & ((uint64_t{1} << n) - 1));
    buf_ >>= n;
    count_ -= n;
    return v;
  }
  uint32_t Bit() { return Bits(1); }
  // Whole bytes at the start of the data (only meaningful while aligned).
  uint8_t Byte() { return static_cast<uint8_t>(Bits(8)); }

 private:
  void Refill(unsigned need) {
    uint8_t b;
    while (count_ <= 56) {
      if (!in_.NextByte(b)) break;
      buf_ |= uint64_t{b} << count_;
      count_ += 8;
    }
    if (count_ < need) ThrowCorrupt(corrupt_message_);
  }

  CompressedInput& in_;
  const char* corrupt_message_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
};

class WindowWriter {
 public:
  static constexpr uint32_t kWindowSize = 32768;

  WindowWriter(OutputSink& sink, uint64_t size)
      : sink_(sink), size_(size), ring_(new uint8_t[kWindowSize]()) {}

  bool Full() const { return total_ >= size_; }
  uint64_t Total() const { return total_; }
  uint64_t Remaining() const { return size_ - total_; }

  void Put(uint8_t byte) {
    if (total_ >= size_) return;
    ring_[total_ & kMask] = byte;
    ++total_;
    if ((total_ & kMask) == 0) Flush();
  }

  // Copies `length` bytes starting `distance` (1..kWindowSize) bytes back.
  void Copy(uint32_t distance, uint32_t length) {
    if (length > Remaining()) length = static_cast<uint32_t>(Remaining());
    while (length-- > 0) {
      uint8_t b = ring_[(total_ - distance) & kMask];
      ring_[total_ & kMask] = b;
      ++total_;
      if ((total_ & kMask) == 0) Flush();
    }
  }

  // Hands the bytes not yet given to the sink over.
  void Flush() {
    uint64_t pending = total_ - flushed_;
    if (pending == 0) return;
    size_t start = static_cast<size_t>(flushed_ & kMask);
    sink_.Put(ring_.get() + start, static_cast<size_t>(pending));
    flushed_ = total_;
  }

 private:
  static constexpr uint64_t kMask = kWindowSize - 1;

  OutputSink& sink_;
  uint64_t size_;
  std::unique_ptr<uint8_t[]> ring_;
  uint64_t total_ = 0;
  uint64_t flushed_ = 0;
};

}  // namespace vsu::zip::legacy
