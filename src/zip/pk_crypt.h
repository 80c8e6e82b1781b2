// Traditional PKWARE decryption (the "ZipCrypto" stream cipher of APPNOTE),
// reading side only.
//
// Owns: the three 32-bit keys and their update. The keys start at
// 0x12345678, 0x23456789 and 0x34567890 and take in every password byte;
// each decrypted (plain) byte then goes through the same update.
//
// Invariants: a TraditionalDecryptor is a plain value with no resources;
// decrypting is byte-serial (each byte depends on all before it), so the
// caller must feed the entry's bytes exactly once and in order, starting with
// the 12-byte encryption header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vsu::zip {

// Size of the encryption header that starts an encrypted entry's data.
inline constexpr size_t kEncryptionHeaderSize = 12;

class TraditionalDecryptor {
 public:
  TraditionalDecryptor() { Reset({}); }
  // Keys initialised and updated with the password's bytes (as stored: the
  // caller converts the text to the archive's code page first).
  explicit TraditionalDecryptor(std::string_view password) { Reset(password); }

  void Reset(std::string_view password);

  // The key-stream byte for the next position (does not advance).
  uint8_t KeyStreamByte() const {
    uint32_t temp = (key2_ | 2u) & 0xFFFFu;
    return static_cast<uint8_t>((temp * (temp ^ 1u)) >> 8);
  }
  // Decrypts one byte and advances the keys with the plain byte.
  uint8_t DecryptByte(uint8_t cipher) {
    uint8_t plain = static_cast<uint8_t>(cipher ^ KeyStreamByte());
    UpdateKeys(plain);
    return plain;
  }
  // Decrypts `n` bytes in place.
  void Decrypt(uint8_t* data, size_t n);

  // Advances the keys with one plain byte (the password bytes go through here).
  void UpdateKeys(uint8_t plain);

 private:
  uint32_t key0_ = 0, key1_ = 0, key2_ = 0;
};

// The byte the last decrypted header byte must equal: the high byte of the
// DOS time (low word of `dos_date_time`) when general-purpose flag bit 3 is
// set (sizes and CRC follow the data), else the high byte of the CRC-32.
uint8_t EncryptionCheckByte(uint16_t general_flags, uint32_t dos_date_time, uint32_t crc32);

// Decrypts a 12-byte encryption header in place with `decryptor` (which
// then stands ready for the entry's data) and says whether its last byte
// equals `check_byte`.
bool DecryptEncryptionHeader(TraditionalDecryptor& decryptor, uint8_t* header, uint8_t check_byte);

}  // namespace vsu::zip
