// Traditional PKWARE decryption against archives written by other tools:
// check byte from the CRC or (with a data descriptor) from the DOS time,
// stored and deflated data, and a wrong password caught by the check byte.
// (libarchive__test_read_format_zip_encryption_partially.zip is left out: its
// encrypted entry uses strong encryption, flag bit 6, not this cipher.)
#include <gtest/gtest.h>

#include "zip/crc32.h"
#include "zip/pk_crypt.h"
#include "zip_decoders_testutil.h"

namespace vsu::zip {
namespace {

struct EncryptedArchive {
  const char* archive;
  const char* password;
};
const EncryptedArchive kEncrypted[] = {
    {"sharpcompress__zipcrypto.zip", "test"},
    {"sharpcompress__Zip.deflate.pkware.zip", "12345678"},
    {"sharpcompress__SharpCompress.Encrypted2.zip", "test"},
    {"libzip__encrypt.zip", "foo"},
    {"libzip__encrypt-1234.zip", "1234"},
    {"libzip__empty-pkware.zip", "1"},
    {"libarchive__test_read_format_zip_traditional_encryption_data.zip", "12345678"},
    {"libarchive__test_option_passphrase.zip", "pass1"},
    {"adm-zip__issue-471-infozip-encrypted.zip", "secret"},
    {"rubyzip__zipWithEncryption.zip", "password"},
    {"rubyzip__zipWithStoredCompressionAndEncryption.zip", "password"},
};

class EncryptedFixture : public ::testing::TestWithParam<EncryptedArchive> {};

TEST_P(EncryptedFixture, DecryptsToTheVerifiedChecksums) {
  const auto& p = GetParam();
  auto expected = dectest::ExpectedSha256(p.archive);
  std::string password = p.password;
  int encrypted = 0;
  for (const auto& e : dectest::ReadArchive(dectest::FixturePath(p.archive))) {
    if (e.name.empty() || e.name.back() == '/') continue;
    SCOPED_TRACE(e.name);
    if (e.flags & 1u) ++encrypted;
    std::vector<uint8_t> out = dectest::DecodeEntry(e, &password);
    EXPECT_EQ(Crc32Of(out.data(), out.size()), e.crc32);
    auto it = expected.find(e.name);
    if (it != expected.end()) {
      EXPECT_EQ(dectest::Sha256Hex(out), it->second);
    }
  }
  EXPECT_GT(encrypted, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EncryptedFixture, ::testing::ValuesIn(kEncrypted));

TEST(PkCrypt, CheckByteComesFromTimeWithDataDescriptorElseFromCrc) {
  EXPECT_EQ(EncryptionCheckByte(0x0001, 0x5A3B7C9Du, 0xA1B2C3D4u), 0xA1);
  EXPECT_EQ(EncryptionCheckByte(0x0009, 0x5A3B7C9Du, 0xA1B2C3D4u), 0x7C);
}

TEST(PkCrypt, InfoZipDataDescriptorEntryChecksAgainstTheTimeByte) {
  // Info-ZIP Zip 2.32 wrote this with flag bit 3: the CRC byte would not match.
  auto e = dectest::ReadArchive(dectest::FixturePath("adm-zip__issue-471-infozip-encrypted.zip")).at(0);
  ASSERT_TRUE(e.flags & 0x0008u);
  std::vector<uint8_t> header(e.data.begin(), e.data.begin() + kEncryptionHeaderSize);
  TraditionalDecryptor d("secret");
  EXPECT_TRUE(DecryptEncryptionHeader(d, header.data(), EncryptionCheckByte(e.flags, e.dos_date_time, e.crc32)));
}

TEST(PkCrypt, WrongPasswordsMostlyFailTheCheckByte) {
  auto entries = dectest::ReadArchive(dectest::FixturePath("sharpcompress__SharpCompress.Encrypted2.zip"));
  int checked = 0, passed = 0;
  for (const auto& e : entries) {
    if (!(e.flags & 1u)) continue;
    std::vector<uint8_t> header(e.data.begin(), e.data.begin() + kEncryptionHeaderSize);
    TraditionalDecryptor d("wrong");
    ++checked;
    if (DecryptEncryptionHeader(d, header.data(), EncryptionCheckByte(e.flags, e.dos_date_time, e.crc32))) ++passed;
  }
  ASSERT_GT(checked, 100);
  // One byte of check: about 1 in 256 wrong passwords slips through; the
  // CRC check after decoding catches those.
  EXPECT_LT(passed, checked / 20);
}

TEST(PkCrypt, DecryptInPiecesEqualsDecryptInOneGo) {
  auto e = dectest::ReadArchive(dectest::FixturePath("rubyzip__zipWithStoredCompressionAndEncryption.zip")).at(0);
  std::vector<uint8_t> a = e.data, b = e.data;
  TraditionalDecryptor da("password"), db("password");
  da.Decrypt(a.data(), a.size());
  size_t pos = 0;
  for (size_t step : {1u, 11u, 12u, 4096u}) {
    size_t n = std::min(step, b.size() - pos);
    db.Decrypt(b.data() + pos, n);
    pos += n;
  }
  for (; pos < b.size(); ++pos) b[pos] = db.DecryptByte(b[pos]);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vsu::zip
