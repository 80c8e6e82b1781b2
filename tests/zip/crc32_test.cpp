// CRC-32: the slicing update must give exactly the byte-wise table method's
// values (and zlib's, as an independent reference) for every alignment and
// length, and the running-register convention must chain across calls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "zip/crc32.h"

namespace vsu::zip {
namespace {

uint32_t BytewiseRegister(uint32_t crc, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) crc = Crc32UpdateByte(crc, p[i]);
  return crc;
}

TEST(Crc32, CheckValueOf123456789) {
  const char* s = "123456789";
  EXPECT_EQ(Crc32Of(reinterpret_cast<const uint8_t*>(s), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Of(nullptr, 0), 0u);  // an empty entry's CRC is 0
}

TEST(Crc32, TableIsTheReflectedPolynomial) {
  EXPECT_EQ(Crc32Table()[0], 0u);
  EXPECT_EQ(Crc32Table()[1], 0x77073096u);
  EXPECT_EQ(Crc32Table()[128], kCrc32Polynomial);
  EXPECT_EQ(Crc32Table()[255], 0x2D02EF8Du);
}

TEST(Crc32, SlicingEqualsBytewiseAndZlibForEveryAlignmentAndLength) {
  std::mt19937 rng(7);
  std::vector<uint8_t> buf(4096 + 16);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 4096u}) {
      const uint8_t* p = buf.data() + offset;
      uint32_t expect = BytewiseRegister(kCrc32Initial, p, len);
      EXPECT_EQ(Crc32Update(kCrc32Initial, p, len), expect) << offset << "/" << len;
      EXPECT_EQ(Crc32UpdateSliced(kCrc32Initial, p, len), expect) << offset << "/" << len;
      EXPECT_EQ(~expect, static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(len))));
    }
  }
}

TEST(Crc32, RunningRegisterChainsAcrossSplits) {
  std::vector<uint8_t> data(100000);
  std::mt19937 rng(9);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uint32_t whole = Crc32Update(kCrc32Initial, data.data(), data.size());
  for (size_t split : {1u, 3u, 4095u, 32768u, 99999u}) {
    uint32_t r = Crc32Update(kCrc32Initial, data.data(), split);
    r = Crc32Update(r, data.data() + split, data.size() - split);
    EXPECT_EQ(r, whole) << split;
    uint32_t sliced = Crc32UpdateSliced(kCrc32Initial, data.data(), split);
    sliced = Crc32UpdateSliced(sliced, data.data() + split, data.size() - split);
    EXPECT_EQ(sliced, whole) << split;
  }
}

}  // namespace
}  // namespace vsu::zip
