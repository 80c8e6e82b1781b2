// Methods 2 to 5, Reduce: follower-set decoding and the DLE expansion.
#include "zip/unreduce.h"

#include <array>
#include <stdexcept>

#include "zip/legacy_io.h"

namespace vsu::zip {
namespace {

constexpr const char* kCorrupt = "Corrupt reduced data";
constexpr uint8_t kDle = 144;
constexpr unsigned kMaxFollowers = 32;

struct FollowerSet {
  uint8_t count = 0;
  uint8_t index_bits = 0;  // bits needed for an index 0..count-1 (at least 1)
  std::array<uint8_t, kMaxFollowers> bytes{};
};

unsigned IndexBits(unsigned count) {
  unsigned bits = 1;
  while ((1u << bits) < count) ++bits;
  return bits;
}

}  // namespace

void Unreduce(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size, int factor) {
  if (factor < 1 || factor > 4) throw std::invalid_argument("reduce factor out of range");
  legacy::LsbBitReader bits(in, kCorrupt);
  legacy::WindowWriter writer(out, uncompressed_size);
  if (writer.Full()) return;

  std::array<FollowerSet, 256> sets;
  for (int j = 255; j >= 0; --j) {
    FollowerSet& s = sets[static_cast<size_t>(j)];
    unsigned n = bits.Bits(6);
    if (n > kMaxFollowers) legacy::ThrowCorrupt(kCorrupt);
    s.count = static_cast<uint8_t>(n);
    s.index_bits = static_cast<uint8_t>(IndexBits(n));
    for (unsigned i = 0; i < n; ++i) s.bytes[i] = static_cast<uint8_t>(bits.Bits(8));
  }

  const unsigned length_bits = 8u - static_cast<unsigned>(factor);  // L(X): low bits of X
  const uint32_t length_mask = (1u << length_bits) - 1u;

  uint8_t last = 0;
  int state = 0;
  uint32_t v = 0, length = 0;
  while (!writer.Full()) {
    // First stage: the next byte from the follower-set coding.
    uint8_t c;
    const FollowerSet& s = sets[last];
    if (s.count == 0 || bits.Bit() != 0) {
      c = static_cast<uint8_t>(bits.Bits(8));
    } else {
      uint32_t i = bits.Bits(s.index_bits);
      if (i >= s.count) legacy::ThrowCorrupt(kCorrupt);
      c = s.bytes[i];
    }
    last = c;

    // Second stage: DLE expansion.
    switch (state) {
      case 0:
        if (c != kDle) {
          writer.Put(c);
        } else {
          state = 1;
        }
        break;
      case 1:
        if (c != 0) {
          v = c;
          length = v & length_mask;
          state = (length == length_mask) ? 2 : 3;
        } else {
          writer.Put(kDle);
          state = 0;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {  // 3
        uint32_t distance = ((v >> length_bits) << 8) + c + 1u;
        writer.Copy(distance, length + 3u);
        state = 0;
        break;
      }
    }
  }
  writer.Flush();
}

}  // namespace vsu::zip
