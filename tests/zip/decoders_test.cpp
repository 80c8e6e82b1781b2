// Shrink, Reduce and Implode decoders against real PKZIP-era archives, and
// their behaviour on corrupt data: an exception of the component (or wrong
// output that fails the entry's CRC check), never a crash, hang or runaway
// allocation.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "zip/crc32.h"
#include "zip/explode.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/zip_errors.h"
#include "zip_decoders_testutil.h"

namespace vsu::zip {
namespace {

using dectest::CollectSink;
using dectest::MemoryInput;

// Every archive here holds at least one Shrink, Reduce or Implode entry; all
// of their entries must come out with the independently verified checksums.
const char* const kLegacyArchives[] = {
    "defacto2-archive__HWSHRINK.ZIP",
    "defacto2-archive__HWREDUCE.ZIP",
    "defacto2-archive__HWIMPODE.ZIP",
    "defacto2-archive__example-r.zip",
    "defacto2-archive__example-s.zip",
    "commons-compress__SHRUNK.ZIP",
    "commons-compress__imploding-4Kdict-2trees.zip",
    "commons-compress__imploding-8Kdict-3trees.zip",
    "commons-compress__lorem-ipsum-implode.zip",
    "commons-compress__moby-imploded.zip",
    "libarchive__test_compat_zip_implode_realloc.zip",
    "libarchive__test_read_format_zip_implode.zip",
    "libarchive__test_compat_zip_implode.zip",
    "sharpcompress__Zip.shrink.zip",
    "sharpcompress__Zip.implode.zip",
    "sharpcompress__Zip.reduce1.zip",
    "sharpcompress__Zip.reduce2.zip",
    "sharpcompress__Zip.reduce3.zip",
    "sharpcompress__Zip.reduce4.zip",
};

class LegacyFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(LegacyFixture, EveryEntryMatchesItsVerifiedChecksum) {
  const std::string archive = GetParam();
  auto expected = dectest::ExpectedSha256(archive);
  auto entries = dectest::ReadArchive(dectest::FixturePath(archive));
  ASSERT_FALSE(entries.empty());
  int legacy = 0;
  for (const auto& e : entries) {
    if (e.name.empty() || e.name.back() == '/') continue;
    SCOPED_TRACE(e.name + " method " + std::to_string(e.method));
    if (e.method >= 1 && e.method <= 6) ++legacy;
    std::vector<uint8_t> out = dectest::DecodeEntry(e);
    EXPECT_EQ(out.size(), e.uncompressed_size);
    EXPECT_EQ(Crc32Of(out.data(), out.size()), e.crc32);
    auto it = expected.find(e.name);
    ASSERT_NE(it, expected.end()) << "no verified checksum";
    EXPECT_EQ(dectest::Sha256Hex(out), it->second);
  }
  EXPECT_GT(legacy, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyFixture, ::testing::ValuesIn(kLegacyArchives));

// ---- Corrupt data --------------------------------------------------------

// Runs a decoder on `data`; the outcome must be an EZCompressionError or
// EBiggerThanUncompressed, or no more than `size` bytes of output, whose CRC
// must differ from `crc` (what the extractor's check would catch) when
// `must_differ`. Returns true when it threw.
bool DecodeCorrupt(uint16_t method, uint16_t flags, const std::vector<uint8_t>& data,
                   uint64_t size, uint32_t crc, bool must_differ = true) {
  MemoryInput in(data);
  CollectSink sink(size);
  try {
    switch (method) {
      case 1: Unshrink(in, sink, size); break;
      case 2: case 3: case 4: case 5: Unreduce(in, sink, size, method - 1); break;
      case 6: Explode(in, sink, size, ImplodeParams::FromFlags(flags)); break;
      default: ADD_FAILURE() << "method " << method;
    }
  } catch (const EZCompressionError&) {
    return true;
  } catch (const EBiggerThanUncompressed&) {
    return true;
  }
  EXPECT_LE(sink.bytes.size(), size);
  if (must_differ && sink.bytes.size() == size) {
    EXPECT_NE(Crc32Of(sink.bytes.data(), sink.bytes.size()), crc);
  }
  return false;
}

struct CorruptSource {
  const char* archive;
  size_t entry;
};
const CorruptSource kCorruptSources[] = {
    {"defacto2-archive__HWSHRINK.ZIP", 0},  {"defacto2-archive__HWREDUCE.ZIP", 0},
    {"defacto2-archive__HWIMPODE.ZIP", 0},  {"commons-compress__imploding-4Kdict-2trees.zip", 0},
    {"defacto2-archive__example-r.zip", 0}, {"defacto2-archive__example-s.zip", 0},
    {"sharpcompress__Zip.reduce1.zip", 1},
};

TEST(LegacyCorrupt, TruncatedDataThrowsAtEveryCut) {
  for (const auto& src : kCorruptSources) {
    auto e = dectest::ReadArchive(dectest::FixturePath(src.archive)).at(src.entry);
    SCOPED_TRACE(std::string(src.archive) + " " + e.name);
    ASSERT_GE(e.method, 1);
    ASSERT_LE(e.method, 6);
    // Cut everywhere in the first 300 bytes (the trees and sets), then sparsely.
    for (size_t cut = 0; cut < e.data.size(); cut += (cut < 300 ? 1 : 97)) {
      std::vector<uint8_t> part(e.data.begin(), e.data.begin() + static_cast<long>(cut));
      EXPECT_TRUE(DecodeCorrupt(e.method, e.flags, part, e.uncompressed_size, e.crc32))
          << "cut at " << cut;
    }
  }
}

TEST(LegacyCorrupt, FlippedBytesNeverCrashOrHang) {
  std::mt19937 rng(12345);
  for (const auto& src : kCorruptSources) {
    auto e = dectest::ReadArchive(dectest::FixturePath(src.archive)).at(src.entry);
    SCOPED_TRACE(std::string(src.archive) + " " + e.name);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> d = e.data;
      int flips = 1 + static_cast<int>(rng() % 4);
      for (int f = 0; f < flips; ++f) d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      auto start = std::chrono::steady_clock::now();
      // A flip in padding bits or in an unused follower may change nothing.
      DecodeCorrupt(e.method, e.flags, d, e.uncompressed_size, e.crc32, /*must_differ=*/false);
      // Generous: a decoder stuck in a loop would run far past this.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
  }
}

// Hand-made streams, each planting one flaw.
std::vector<uint8_t> PackLsb(const std::vector<std::pair<uint32_t, unsigned>>& fields) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  unsigned n = 0;
  for (auto [value, bits] : fields) {
    acc |= uint64_t(value) << n;
    n += bits;
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

struct PlantedCase {
  const char* flaw;
  uint16_t method;
  uint16_t flags;
  std::vector<uint8_t> data;
  uint64_t size;
};

std::vector<PlantedCase> PlantedCases() {
  std::vector<PlantedCase> cases;
  // Shrink
  cases.push_back({"shrink control code 3 is unknown", 1, 0,
                   PackLsb({{'a', 9}, {256, 9}, {3, 9}, {'b', 9}}), 10});
  cases.push_back({"shrink widens past 13 bits", 1, 0,
                   PackLsb({{'a', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11},
                            {256, 12}, {1, 12}, {256, 13}, {1, 13}, {'b', 13}}),
                   10});
  cases.push_back({"shrink first code is not a byte", 1, 0, PackLsb({{300, 9}, {'a', 9}}), 10});
  cases.push_back({"shrink code names no string yet", 1, 0,
                   PackLsb({{'a', 9}, {'b', 9}, {400, 9}, {'c', 9}}), 10});
  cases.push_back({"shrink data end before the declared size", 1, 0,
                   PackLsb({{'a', 9}, {'b', 9}}), 1000});
  // Reduce: follower-set count of 40 (more than 32) for S(255).
  cases.push_back({"reduce follower set larger than 32", 2, 0, PackLsb({{40, 6}, {0, 32}}), 10});
  {
    // S(255)..S(1) empty, S(0) = {'x'} then a follower index 1 (set of one).
    std::vector<std::pair<uint32_t, unsigned>> f;
    for (int j = 255; j >= 1; --j) f.push_back({0, 6});
    f.push_back({1, 6});
    f.push_back({'x', 8});
    f.push_back({0, 1});  // use the follower set of byte 0
    f.push_back({1, 1});  // index 1 of a one-member set
    cases.push_back({"reduce follower index outside its set", 2, 0, PackLsb(f), 10});
  }
  cases.push_back({"reduce data end inside the follower sets", 5, 0, PackLsb({{0, 6}, {0, 6}}), 10});
  // Implode: tree byte count describing too few values, too many values.
  cases.push_back({"implode length tree describes 16 values, not 64", 6, 0,
                   std::vector<uint8_t>{0x00, 0xF5, 0x00, 0xF5, 0, 0, 0, 0}, 10});
  cases.push_back({"implode length tree describes 80 values", 6, 0,
                   std::vector<uint8_t>{0x04, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5, 0, 0}, 10});
  cases.push_back({"implode data end inside the literal tree", 6, 4,
                   std::vector<uint8_t>{0x10, 0xF7, 0xF7}, 10});
  {
    // Two trees of 64 codes of 6 bits (complete), then data ending early.
    std::vector<uint8_t> d = {0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0xFF};
    cases.push_back({"implode data end before the declared size", 6, 0, d, 1000});
  }
  {
    // Length tree: one code of 1 bit and 63 codes of 16 bits: most patterns
    // are no code at all.
    std::vector<uint8_t> d = {0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xEF,
                              0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x00, 0x00, 0x00, 0x00, 0x00};
    cases.push_back({"implode bit pattern that is no code", 6, 0, d, 1000});
  }
  return cases;
}

TEST(LegacyCorrupt, PlantedFlawsThrow) {
  for (const auto& c : PlantedCases()) {
    SCOPED_TRACE(c.flaw);
    EXPECT_TRUE(DecodeCorrupt(c.method, c.flags, c.data, c.size, 0x12345678u));
  }
}

TEST(LegacyDecoders, ZeroSizeProducesNothingAndReadsNothing) {
  for (uint16_t method : {1, 2, 5, 6}) {
    MemoryInput in({});
    CollectSink sink(0);
    switch (method) {
      case 1: Unshrink(in, sink, 0); break;
      case 6: Explode(in, sink, 0, {}); break;
      default: Unreduce(in, sink, 0, method - 1); break;
    }
    EXPECT_TRUE(sink.bytes.empty()) << method;
  }
}

TEST(LegacyDecoders, ShrinkOfHandMadeStreamWithKwKwKCode) {
  // "aaaa": a, then 257 (= "aa", the code being defined), then a.
  auto d = PackLsb({{'a', 9}, {257, 9}, {'a', 9}});
  MemoryInput in(d);
  CollectSink sink(4);
  Unshrink(in, sink, 4);
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), "aaaa");
}

TEST(LegacyDecoders, ImplodeReferenceBeforeTheStartReadsZeros) {
  // Two trees, 4 KiB window. Both trees: 64 codes of 6 bits, so the code of
  // value v is 63 - v, sent most significant bit first.
  std::vector<uint8_t> d = {0x03, 0xF5, 0xF5, 0xF5, 0xF5, 0x03, 0xF5, 0xF5, 0xF5, 0xF5};
  std::vector<std::pair<uint32_t, unsigned>> f = {{1, 1}, {'A', 8},  // literal 'A'
                                                  {0, 1}, {1, 6}};   // match, low distance bits 1
  for (int i = 0; i < 6; ++i) f.push_back({1, 1});                   // distance value 0 (code 63)
  for (int i = 0; i < 5; ++i) f.push_back({1, 1});                   // length value 1 (code 62)
  f.push_back({0, 1});
  auto bits = PackLsb(f);
  d.insert(d.end(), bits.begin(), bits.end());
  // Distance 2, length 1 + 2: one byte before the start (a zero), then
  // 'A', then the zero just copied.
  MemoryInput in(d);
  CollectSink sink(4);
  Explode(in, sink, 4, ImplodeParams{});
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{'A', 0, 'A', 0}));
}

TEST(LegacyDecoders, OutputComesInBlocksOfAtMost32KiB) {
  auto e = dectest::ReadArchive(dectest::FixturePath("commons-compress__lorem-ipsum-implode.zip")).at(0);
  MemoryInput in(e.data);
  CollectSink sink(e.uncompressed_size);
  Explode(in, sink, e.uncompressed_size, ImplodeParams::FromFlags(e.flags));
  ASSERT_GT(sink.block_sizes.size(), 1u);
  for (size_t n : sink.block_sizes) EXPECT_LE(n, 32768u);
}

}  // namespace
}  // namespace vsu::zip
