// ZIP CRC-32: byte table and slicing-by-16 update; libdeflate's CRC-32
// where it is compiled in.
//
// Slicing keeps sixteen tables: tables[k][i] is the register after byte i
// followed by k zero bytes. Sixteen input bytes are then folded into the
// register with sixteen independent lookups, which gives the same register
// as sixteen single-byte steps (the CRC is linear over GF(2)). libdeflate
// computes the same CRC with carry-less multiplication where the processor
// has it, several times faster.
#include "zip/crc32.h"

#include <array>
#include <cstring>

#ifdef VSU_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace vsu::zip {
namespace {

constexpr int kSlices = 16;
using SliceTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr SliceTables BuildTables() {
  SliceTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < kSlices; ++k) {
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
#ifdef VSU_HAVE_LIBDEFLATE
  // libdeflate takes and gives the finished CRC, the register inverted.
  return ~libdeflate_crc32(~crc, data, n);
#else
  return Crc32UpdateSliced(crc, data, n);
#endif
}

uint32_t Crc32UpdateSliced(uint32_t crc, const uint8_t* data, size_t n) {
  const auto& t = kTables;
  // Head: single bytes until the pointer is 8-byte aligned.
  while (n > 0 && (reinterpret_cast<uintptr_t>(data) & 7u) != 0) {
    crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
    --n;
  }
  while (n >= 16) {
    uint32_t w0 = LoadLe32(data) ^ crc;
    uint32_t w1 = LoadLe32(data + 4);
    uint32_t w2 = LoadLe32(data + 8);
    uint32_t w3 = LoadLe32(data + 12);
    crc = t[15][w0 & 0xFFu] ^ t[14][(w0 >> 8) & 0xFFu] ^ t[13][(w0 >> 16) & 0xFFu] ^ t[12][w0 >> 24] ^
          t[11][w1 & 0xFFu] ^ t[10][(w1 >> 8) & 0xFFu] ^ t[9][(w1 >> 16) & 0xFFu] ^ t[8][w1 >> 24] ^
          t[7][w2 & 0xFFu] ^ t[6][(w2 >> 8) & 0xFFu] ^ t[5][(w2 >> 16) & 0xFFu] ^ t[4][w2 >> 24] ^
          t[3][w3 & 0xFFu] ^ t[2][(w3 >> 8) & 0xFFu] ^ t[1][(w3 >> 16) & 0xFFu] ^ t[0][w3 >> 24];
    data += 16;
    n -= 16;
  }
  while (n-- > 0) crc = t[0][(crc ^ *data++) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace vsu::zip
