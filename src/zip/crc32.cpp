// ZIP CRC-32: byte table and slicing-by-8 update.
//
// Slicing-by-8 keeps eight tables: tables[k][i] is the register after byte i
// followed by k zero bytes. Eight input bytes are then folded into the
// register with eight lookups and no data-dependent shifts between them,
// which gives the same register as eight single-byte steps.
#include "zip/crc32.h"

#include <array>
#include <cstring>

namespace vsu::zip {
namespace {

using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables BuildTables() {
  SliceTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) {
      uint32_t prev = t[k - 1][i];
      t[k][i] = t[0][prev & 0xFFu] ^ (prev >> 8);
    }
  }
  return t;
}

constexpr SliceTables kTables = BuildTables();

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const uint32_t* Crc32Table() { return kTables[0].data(); }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n) {
  const auto& t = kTables;
  // Head: single bytes until the pointer is 8-byte aligned.
  while (n > 0 && (reinterpret_cast<uintptr_t>(data) & 7u) != 0) {
    crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
    --n;
  }
  while (n >= 8) {
    uint32_t lo = LoadLe32(data) ^ crc;
    uint32_t hi = LoadLe32(data + 4);
    crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    data += 8;
    n -= 8;
  }
  while (n-- > 0) crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace vsu::zip
