// Method 6, Implode: Shannon-Fano trees and the dictionary decoder.
//
// Tree codes come from APPNOTE's construction: bit lengths sorted ascending
// (stable), codes handed out from the last (longest) entry upwards, each
// code left-aligned in 16 bits. The stream carries each code with its most
// significant bit first (the bit-reversed value, read least significant bit
// first). Codes of one length form a run of consecutive values, so a decoder
// reads bit by bit and, at each length, checks the run of that length.
#include "zip/explode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zip/legacy_io.h"

namespace vsu::zip {
namespace {

constexpr const char* kCorrupt = "Corrupt imploded data";
constexpr unsigned kMaxCodeBits = 16;

class ShannonFanoTree {
 public:
  // Reads a stored tree describing exactly `size` values (256 or 64).
  void Read(legacy::LsbBitReader& bits, unsigned size) {
    std::vector<uint8_t> lengths;
    lengths.reserve(size);
    unsigned stored_bytes = bits.Byte() + 1u;
    for (unsigned i = 0; i < stored_bytes; ++i) {
      uint8_t b = bits.Byte();
      unsigned count = (b >> 4) + 1u;
      unsigned length = (b & 0x0Fu) + 1u;
      if (lengths.size() + count > size) legacy::ThrowCorrupt(kCorrupt);
      lengths.insert(lengths.end(), count, static_cast<uint8_t>(length));
    }
    if (lengths.size() != size) legacy::ThrowCorrupt(kCorrupt);
    Build(lengths);
  }

  // Decodes one value.
  unsigned Decode(legacy::LsbBitReader& bits) const {
    uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      code = (code << 1) | bits.Bit();
      const Run& r = runs_[len];
      if (r.count != 0 && code >= r.first && code - r.first < r.count) {
        return symbols_[r.offset + (code - r.first)];
      }
    }
    legacy::ThrowCorrupt(kCorrupt);
  }

 private:
  struct Run {
    uint32_t first = 0;   // lowest code of this length (length-bit value)
    uint32_t count = 0;   // codes of this length
    uint32_t offset = 0;  // index into symbols_ of the lowest code's value
  };

  void Build(const std::vector<uint8_t>& lengths) {
    const size_t n = lengths.size();
    std::vector<uint16_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint16_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });

    // APPNOTE's construction, left-aligned 16-bit codes.
    std::vector<uint32_t> codes(n);
    uint32_t code = 0, increment = 0;
    unsigned last_length = 0;
    for (size_t i = n; i-- > 0;) {
      code += increment;
      unsigned len = lengths[order[i]];
      if (len != last_length) {
        last_length = len;
        increment = 1u << (kMaxCodeBits - len);
      }
      codes[order[i]] = code;
    }

    // Group by length, ordered by code value. Codes past 16 bits (a tree
    // with too many short codes) can never be read and are left out.
    runs_ = {};
    symbols_.clear();
    symbols_.reserve(n);
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      std::vector<std::pair<uint32_t, uint16_t>> members;
      for (size_t s = 0; s < n; ++s) {
        if (lengths[s] == len && codes[s] < (1u << kMaxCodeBits)) {
          members.emplace_back(codes[s] >> (kMaxCodeBits - len), static_cast<uint16_t>(s));
        }
      }
      if (members.empty()) continue;
      std::sort(members.begin(), members.end());
      // The run must be consecutive values for the range check to hold;
      // APPNOTE's construction gives that, anything else is corrupt.
      for (size_t k = 1; k < members.size(); ++k) {
        if (members[k].first != members[0].first + k) legacy::ThrowCorrupt(kCorrupt);
      }
      Run& r = runs_[len];
      r.first = members[0].first;
      r.count = static_cast<uint32_t>(members.size());
      r.offset = static_cast<uint32_t>(symbols_.size());
      for (auto& m : members) symbols_.push_back(m.second);
    }
  }

  std::array<Run, kMaxCodeBits + 1> runs_{};
  std::vector<uint16_t> symbols_;
};

}  // namespace

void Explode(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size, ImplodeParams params) {
  legacy::LsbBitReader bits(in, kCorrupt);
  legacy::WindowWriter writer(out, uncompressed_size);
  if (writer.Full()) return;

  ShannonFanoTree literal_tree, length_tree, distance_tree;
  if (params.literal_tree) literal_tree.Read(bits, 256);
  length_tree.Read(bits, 64);
  distance_tree.Read(bits, 64);

  const unsigned low_distance_bits = params.large_window ? 7 : 6;
  const uint32_t min_match = params.literal_tree ? 3 : 2;

  while (!writer.Full()) {
    if (bits.Bit() != 0) {
      uint8_t c = params.literal_tree ? static_cast<uint8_t>(literal_tree.Decode(bits))
                                      : static_cast<uint8_t>(bits.Bits(8));
      writer.Put(c);
      continue;
    }
    uint32_t distance = bits.Bits(low_distance_bits);
    distance |= distance_tree.Decode(bits) << low_distance_bits;
    uint32_t length = length_tree.Decode(bits);
    if (length == 63) length += bits.Bits(8);
    length += min_match;
    writer.Copy(distance + 1u, length);
  }
  writer.Flush();
}

}  // namespace vsu::zip
