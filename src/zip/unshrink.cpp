// Method 1, Shrink: LZW decoder with partial clearing.
//
// Dictionary: nodes 257..8191 each hold a prefix code and a suffix byte;
// codes 0..255 are the single bytes. A node is free or in use. The decoder
// adds one node per code read (the previous string plus the first byte of
// the current one), at the lowest free code, as the compressor did one step
// earlier. A partial clear frees every node in use that is no node's prefix.
//
// Strings are expanded by walking prefixes into a scratch stack; the walk is
// bounded by the dictionary size, so a cycle planted by corrupt data ends in
// an error, not a hang.
#include "zip/unshrink.h"

#include <array>
#include <memory>
#include <vector>

#include "zip/legacy_io.h"

namespace vsu::zip {
namespace {

constexpr const char* kCorrupt = "Corrupt shrunk data";
constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 13;
constexpr uint32_t kControlCode = 256;
constexpr uint32_t kFirstNode = 257;
constexpr uint32_t kNodeCount = 1u << kMaxWidth;  // 8192
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

struct Dictionary {
  std::array<uint16_t, kNodeCount> prefix{};
  std::array<uint8_t, kNodeCount> suffix{};
  std::array<bool, kNodeCount> used{};
  uint32_t next_free = kFirstNode;  // lowest free node, kNodeCount when full

  Dictionary() {
    for (uint32_t c = 0; c < 256; ++c) {
      suffix[c] = static_cast<uint8_t>(c);
      used[c] = true;
    }
    used[kControlCode] = true;  // never a string
  }

  void AdvanceFree() {
    while (next_free < kNodeCount && used[next_free]) ++next_free;
  }

  void Add(uint32_t prefix_code, uint8_t byte) {
    if (next_free >= kNodeCount) return;  // full: the compressor adds nothing either
    prefix[next_free] = static_cast<uint16_t>(prefix_code);
    suffix[next_free] = byte;
    used[next_free] = true;
    ++next_free;
    AdvanceFree();
  }

  void PartialClear() {
    std::array<bool, kNodeCount> is_prefix{};
    for (uint32_t c = kFirstNode; c < kNodeCount; ++c) {
      if (used[c]) is_prefix[prefix[c]] = true;
    }
    for (uint32_t c = kFirstNode; c < kNodeCount; ++c) {
      if (used[c] && !is_prefix[c]) used[c] = false;
    }
    next_free = kFirstNode;
    AdvanceFree();
  }
};

}  // namespace

void Unshrink(CompressedInput& in, OutputSink& out, uint64_t uncompressed_size) {
  legacy::LsbBitReader bits(in, kCorrupt);
  legacy::WindowWriter writer(out, uncompressed_size);
  auto dict = std::make_unique<Dictionary>();
  std::vector<uint8_t> stack(kNodeCount + 1);

  unsigned width = kMinWidth;
  uint32_t prev = kNoCode;
  // The previous string's bytes, kept apart from the dictionary: a partial
  // clear may free the previous code's node while the next code still needs
  // its string.
  std::vector<uint8_t> prev_string;
  prev_string.reserve(kNodeCount + 1);

  while (!writer.Full()) {
    uint32_t code = bits.Bits(width);
    if (code == kControlCode) {
      uint32_t control = bits.Bits(width);
      if (control == 1) {
        if (++width > kMaxWidth) legacy::ThrowCorrupt(kCorrupt);
      } else if (control == 2) {
        dict->PartialClear();
      } else {
        legacy::ThrowCorrupt(kCorrupt);
      }
      continue;
    }

    // Expand the code into `stack` (bytes in reverse order).
    size_t depth = 0;
    bool kwkwk = false;
    if (prev == kNoCode) {
      if (code > 255) legacy::ThrowCorrupt(kCorrupt);  // the first code is a byte
      stack[depth++] = static_cast<uint8_t>(code);
    } else if (dict->used[code]) {
      uint32_t c = code;
      while (c >= kFirstNode) {
        if (depth >= kNodeCount) legacy::ThrowCorrupt(kCorrupt);  // a cycle
        stack[depth++] = dict->suffix[c];
        c = dict->prefix[c];
        if (!dict->used[c]) legacy::ThrowCorrupt(kCorrupt);
      }
      stack[depth++] = static_cast<uint8_t>(c);
    } else if (code == dict->next_free) {
      kwkwk = true;  // previous string + its first byte
    } else {
      legacy::ThrowCorrupt(kCorrupt);
    }

    uint8_t first;
    if (kwkwk) {
      first = prev_string[0];
      for (uint8_t b : prev_string) writer.Put(b);
      writer.Put(first);
      prev_string.push_back(first);
    } else {
      first = stack[depth - 1];
      prev_string.clear();
      for (size_t i = depth; i-- > 0;) {
        writer.Put(stack[i]);
        prev_string.push_back(stack[i]);
      }
    }
    if (prev != kNoCode) dict->Add(prev, first);
    prev = code;
  }
  writer.Flush();
}

}  // namespace vsu::zip
