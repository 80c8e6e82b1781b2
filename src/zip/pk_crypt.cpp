// Traditional PKWARE decryption: key schedule, data decryption and the
// encryption-header check byte.
#include "zip/pk_crypt.h"

#include "zip/crc32.h"
#include "zip/zip_format.h"

namespace vsu::zip {

void TraditionalDecryptor::Reset(std::string_view password) {
  key0_ = 0x12345678u;
  key1_ = 0x23456789u;
  key2_ = 0x34567890u;
  for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

void TraditionalDecryptor::UpdateKeys(uint8_t plain) {
  key0_ = Crc32UpdateByte(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  key2_ = Crc32UpdateByte(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void TraditionalDecryptor::Decrypt(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) data[i] = DecryptByte(data[i]);
}

uint8_t EncryptionCheckByte(uint16_t general_flags, uint32_t dos_date_time, uint32_t crc32) {
  if (general_flags & kFlagDataDescriptor) return static_cast<uint8_t>((dos_date_time >> 8) & 0xFFu);
  return static_cast<uint8_t>(crc32 >> 24);
}

bool DecryptEncryptionHeader(TraditionalDecryptor& decryptor, uint8_t* header, uint8_t check_byte) {
  decryptor.Decrypt(header, kEncryptionHeaderSize);
  return header[kEncryptionHeaderSize - 1] == check_byte;
}

}  // namespace vsu::zip
