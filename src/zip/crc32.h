// ZIP CRC-32 (reflected polynomial 0xEDB88320).
//
// Owns: the byte table used by the one-byte-at-a-time update and by the
// traditional PKWARE decryption, and updates over buffers (slicing-by-16,
// or libdeflate's) that give exactly the values of the byte-wise method.
//
// Invariants: the functions take and return the running register, not the
// finished CRC: a caller starts with 0xFFFFFFFF and inverts all bits at the
// end. The tables are built at compile time; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vsu::zip {

inline constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;

// The 256-entry byte table: table[i] is the register after shifting byte i
// through a zero register.
const uint32_t* Crc32Table();

// One byte through the register: table[(crc ^ byte) & 0xFF] ^ (crc >> 8).
inline uint32_t Crc32UpdateByte(uint32_t crc, uint8_t byte) {
  return Crc32Table()[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// `n` bytes through the register (libdeflate's CRC-32 where it is compiled
// in, else Crc32UpdateSliced).
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n);
// The same by slicing-by-16 (sixteen bytes per step where it can).
uint32_t Crc32UpdateSliced(uint32_t crc, const uint8_t* data, size_t n);

// The finished CRC-32 of a whole buffer (initial value and final inversion
// included).
inline uint32_t Crc32Of(const uint8_t* data, size_t n) {
  return ~Crc32Update(kCrc32Initial, data, n);
}

}  // namespace vsu::zip
