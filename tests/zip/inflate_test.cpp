// Raw inflate: the libdeflate fast path must be indistinguishable from the
// zlib streaming engine — same bytes in the same blocks to the sink, and on
// bad data, short data, too much data or a failing reader, the same bytes
// before the same exception.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "zip/crc32.h"
#include "zip/inflate.h"
#include "zip/zip_errors.h"
#include "zip_decoders_testutil.h"

namespace vsu::zip {
namespace {

using dectest::CollectSink;
using dectest::MemoryInput;

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
  zs.next_in = const_cast<uint8_t*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<uint8_t> SampleData(size_t n, int kind, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(n);
  const char* words[] = {"zip ", "entry ", "升级 ", "data\r\n", "0123456789 ", "the "};
  size_t i = 0;
  while (i < n) {
    if (kind == 0) {
      d[i++] = static_cast<uint8_t>(rng());
    } else if (kind == 1) {
      const char* w = words[rng() % 6];
      for (; *w && i < n; ++w) d[i++] = static_cast<uint8_t>(*w);
    } else {
      d[i++] = 0;
    }
  }
  return d;
}

// What one engine did: the bytes and blocks it gave the sink, and how it ended.
struct Outcome {
  std::vector<uint8_t> bytes;
  std::vector<size_t> blocks;
  std::string ended;  // "ok" or the exception's type and message
};

Outcome RunEngine(const std::function<void(CompressedInput&, OutputSink&)>& engine, CompressedInput& in,
            uint64_t limit) {
  CollectSink sink(limit);
  Outcome o;
  try {
    engine(in, sink);
    o.ended = "ok";
  } catch (const EZCompressionError& e) {
    o.ended = std::string("EZCompressionError:") + e.what();
  } catch (const EBiggerThanUncompressed& e) {
    o.ended = std::string("EBiggerThanUncompressed:") + e.what();
  } catch (const EFatalUnzipError& e) {
    o.ended = std::string("EFatalUnzipError:") + e.what();
  }
  o.bytes = std::move(sink.bytes);
  o.blocks = std::move(sink.block_sizes);
  return o;
}

// The reference: zlib's raw inflate driven exactly as the extractor's
// description says, with one 32768-byte output buffer handed over whenever
// it is full or the stream ends, input refilled 32768 bytes at a time, and
// a negative return raising EZCompressionError.
void ReferenceInflate(CompressedInput& in, OutputSink& out) {
  std::vector<uint8_t> inbuf(32768), outbuf(32768);
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) throw EZCompressionError();
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&zs};
  zs.next_out = outbuf.data();
  zs.avail_out = 32768;
  for (;;) {
    if (zs.avail_in == 0) {
      zs.next_in = inbuf.data();
      zs.avail_in = static_cast<uInt>(in.Read(inbuf.data(), 32768));
    }
    int r = inflate(&zs, Z_NO_FLUSH);
    if (r < 0) throw EZCompressionError();
    if (zs.avail_out == 0 || r == Z_STREAM_END) {
      if (32768 - zs.avail_out > 0) out.Put(outbuf.data(), 32768 - zs.avail_out);
      zs.next_out = outbuf.data();
      zs.avail_out = 32768;
    }
    if (r == Z_STREAM_END) break;
  }
}

// Runs the engines on the same compressed bytes and declared size: the
// reference, plain streaming, pipelined streaming, and the entry point once
// with the CRC of what streaming gives (the fast path may deliver) and once
// with a wrong CRC (it must replay), and, when given, with `claimed_crc`.
void ExpectSameOutcome(const std::vector<uint8_t>& compressed, uint64_t declared_size,
                       const std::string& expect_end,
                       std::optional<uint32_t> claimed_crc = std::nullopt) {
  MemoryInput r(compressed, 5000), b(compressed, 5000);
  Outcome reference = RunEngine(ReferenceInflate, r, declared_size);
  Outcome stream = RunEngine([](CompressedInput& in, OutputSink& out) { InflateStreaming(in, out); },
                             b, declared_size);
  EXPECT_EQ(stream.ended, reference.ended) << "streaming";
  EXPECT_EQ(stream.bytes, reference.bytes) << "streaming";
  EXPECT_EQ(stream.blocks, reference.blocks) << "streaming";
  if (!expect_end.empty()) {
    EXPECT_EQ(stream.ended.substr(0, expect_end.size()), expect_end);
  }
  {
    MemoryInput c(compressed, 5000);
    Outcome piped = RunEngine(
        [](CompressedInput& in, OutputSink& out) { InflateStreamingPipelined(in, out); }, c,
        declared_size);
    EXPECT_EQ(piped.ended, stream.ended) << "pipelined";
    EXPECT_EQ(piped.bytes, stream.bytes) << "pipelined";
    EXPECT_EQ(piped.blocks, stream.blocks) << "pipelined";
  }
  uint32_t good = Crc32Of(stream.bytes.data(), stream.bytes.size());
  std::vector<uint32_t> crcs = {good, good ^ 0x80000000u};
  if (claimed_crc) crcs.push_back(*claimed_crc);
  for (uint32_t crc : crcs) {
    SCOPED_TRACE(crc);
    MemoryInput a(compressed, 5000);
    Outcome fast = RunEngine([&](CompressedInput& in, OutputSink& out) {
      Inflate(in, out, compressed.size(), declared_size, crc);
    }, a, declared_size);
    EXPECT_EQ(fast.ended, stream.ended);
    EXPECT_EQ(fast.bytes, stream.bytes);
    EXPECT_EQ(fast.blocks, stream.blocks);
  }
}

TEST(Inflate, FastPathIsCompiledInOnThisPlatform) {
#ifdef __linux__
  EXPECT_TRUE(InflateHasFastPath());
#endif
}

TEST(Inflate, FastPathAndStreamingAgreeOnGoodData) {
  for (int kind = 0; kind < 3; ++kind) {
    for (size_t n : {0u, 1u, 1000u, 32768u, 32769u, 200000u}) {
      for (int level : {0, 1, 9}) {
        SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(n) + "/" + std::to_string(level));
        auto data = SampleData(n, kind, static_cast<uint32_t>(n + kind));
        auto z = RawDeflate(data, level);
        EXPECT_EQ(InflateTakesFastPath(z.size(), n), InflateHasFastPath());
        ExpectSameOutcome(z, n, "ok");
        MemoryInput in(z);
        CollectSink sink(n);
        Inflate(in, sink, z.size(), n, Crc32Of(data.data(), data.size()));
        EXPECT_EQ(sink.bytes, data);
        for (size_t b : sink.block_sizes) EXPECT_LE(b, kInflateOutputBlock);
      }
    }
  }
}

TEST(Inflate, DeclaredSizeTooSmallFailsAtTheSameByteInBothEngines) {
  auto data = SampleData(100000, 1, 3);
  auto z = RawDeflate(data, 6);
  for (uint64_t declared : {0u, 1u, 32767u, 32768u, 99999u}) {
    SCOPED_TRACE(declared);
    ExpectSameOutcome(z, declared, "EBiggerThanUncompressed");
  }
}

TEST(Inflate, DeclaredSizeTooLargeGivesTheShortOutputInBothEngines) {
  auto data = SampleData(50000, 1, 4);
  auto z = RawDeflate(data, 6);
  ExpectSameOutcome(z, 50001, "ok");
  ExpectSameOutcome(z, 3000000, "ok");
}

TEST(Inflate, TruncatedStreamThrowsZlibErrorInBothEngines) {
  auto data = SampleData(120000, 0, 5);
  auto z = RawDeflate(data, 6);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, z.size() / 2, z.size() - 1}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(z.begin(), z.begin() + static_cast<long>(cut));
    ExpectSameOutcome(part, data.size(), "EZCompressionError:error");
  }
}

TEST(Inflate, CorruptStreamsEndAlikeInBothEngines) {
  auto data = SampleData(80000, 1, 6);
  auto z = RawDeflate(data, 9);
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    auto bad = z;
    for (int f = 0; f < 3; ++f) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    SCOPED_TRACE(round);
    ExpectSameOutcome(bad, data.size(), "");
  }
  // Block type 3 does not exist.
  ExpectSameOutcome({0x07, 0x00}, 10, "EZCompressionError:error");
  // A stored block whose length and its complement disagree.
  ExpectSameOutcome({0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'}, 10,
                    "EZCompressionError:error");
  // A distance reaching before the start of the output.
  ExpectSameOutcome({0x63, 0x00, 0x02, 0x00}, 10, "");
}

// Stored blocks of exactly `blocks` x 32768 bytes, then a block of the
// nonexistent type 3: the error comes right at a block boundary.
std::vector<uint8_t> StoredThenBadType(int blocks) {
  std::vector<uint8_t> z;
  for (int b = 0; b < blocks; ++b) {
    z.insert(z.end(), {0x00, 0x00, 0x80, 0xFF, 0x7F});
    for (int i = 0; i < 32768; ++i) z.push_back(static_cast<uint8_t>(i * 7 + b));
  }
  z.push_back(0x07);
  return z;
}

TEST(Inflate, ErrorRightAfterABlockBoundaryHandsOverWhatTheOneBlockEngineDoes) {
  for (int blocks : {1, 2, 7, 8, 9, 17}) {
    SCOPED_TRACE(blocks);
    ExpectSameOutcome(StoredThenBadType(blocks), uint64_t(blocks) * 32768 + 100,
                      "EZCompressionError:error");
  }
}

TEST(Inflate, StreamOnlyLibdeflateAcceptsFailsLikeZlibUnlessItIsExactlyTheDeclaredContent) {
  // A fixed-code block using length symbol 286, which does not exist: zlib
  // rejects it, libdeflate decodes it to 529 bytes with CRC 089e6717.
  const std::vector<uint8_t> stream = {0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xcf, 0x28,
                                       0x2f, 0xca, 0x49, 0x51, 0xc8, 0x18, 0x65, 0x8f,
                                       0x01, 0x00, 0xb2, 0xa9, 0x06, 0xc4, 0x00};
  // Any other declared size or CRC: exactly zlib's behaviour.
  ExpectSameOutcome(stream, 600, "EZCompressionError:error");
  ExpectSameOutcome(stream, 529, "EZCompressionError:error");
  // An entry declaring exactly libdeflate's reading (size and CRC) gets that
  // content, CRC-verified: the one case where the engines differ, and only
  // in the entry's favour. Anything else would be a fault.
  MemoryInput in(stream);
  CollectSink sink(529);
  std::string ended = "ok";
  try {
    Inflate(in, sink, stream.size(), 529, 0x089e6717u);
  } catch (const EZCompressionError&) {
    ended = "zlib";
  }
  if (ended == "ok") {
    EXPECT_EQ(sink.bytes.size(), 529u);
    EXPECT_EQ(Crc32Of(sink.bytes.data(), sink.bytes.size()), 0x089e6717u);
  } else {
    EXPECT_TRUE(sink.bytes.empty());
  }
}

TEST(Inflate, WithoutTheEntryCrcOnlyTheStreamingEngineRuns) {
  auto data = SampleData(70000, 1, 10);
  auto z = RawDeflate(data, 6);
  class CountingInput : public MemoryInput {
   public:
    using MemoryInput::MemoryInput;
    size_t Read(uint8_t* out, size_t n) override {
      largest = std::max(largest, n);
      return MemoryInput::Read(out, n);
    }
    size_t largest = 0;
  };
  CountingInput in(z);
  CollectSink sink(data.size());
  Inflate(in, sink, z.size(), data.size());
  EXPECT_EQ(sink.bytes, data);
  EXPECT_LE(in.largest, 32768u);  // streaming reads 32 KiB at a time
}

TEST(Inflate, ReaderFailureIsRethrownAfterTheSameOutput) {
  // The archive ends inside the data: the reader throws after 70000 bytes.
  class FailingInput : public MemoryInput {
   public:
    using MemoryInput::MemoryInput;
    size_t Read(uint8_t* out, size_t n) override {
      if (position() >= 70000) throw EFatalUnzipError();
      return MemoryInput::Read(out, std::min<size_t>(n, 70000 - position()));
    }
  };
  auto data = SampleData(300000, 0, 8);
  auto z = RawDeflate(data, 6);
  FailingInput a(z), b(z);
  Outcome fast = RunEngine([&](CompressedInput& in, OutputSink& out) {
    Inflate(in, out, z.size(), data.size(), Crc32Of(data.data(), data.size()));
  }, a, data.size());
  Outcome stream = RunEngine([](CompressedInput& in, OutputSink& out) { InflateStreaming(in, out); }, b,
                       data.size());
  FailingInput c(z);
  Outcome piped = RunEngine(
      [](CompressedInput& in, OutputSink& out) { InflateStreamingPipelined(in, out); }, c,
      data.size());
  EXPECT_EQ(stream.ended, std::string("EFatalUnzipError:") + kMsgPrematureEof);
  EXPECT_EQ(fast.ended, stream.ended);
  EXPECT_EQ(fast.bytes, stream.bytes);
  EXPECT_EQ(piped.ended, stream.ended);
  EXPECT_EQ(piped.bytes, stream.bytes);
  EXPECT_GT(stream.bytes.size(), 0u);
}

TEST(Inflate, LargeEntryBeyondTheFastPathComesThroughThePipelineIntact) {
  // 80 MB declared: past the fast path's limit, so streamed on the worker.
  const size_t n = 80u << 20;
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>((i * 2654435761u) >> 24 ^ (i >> 13));
  auto z = RawDeflate(data, 1);
  ASSERT_FALSE(InflateTakesFastPath(z.size(), n));
  uint32_t crc = Crc32Of(data.data(), n);
  MemoryInput in(z, 32768);
  // The sink checks as it goes instead of keeping 80 MB.
  class CheckingSink : public OutputSink {
   public:
    void Put(const uint8_t* p, size_t k) override {
      EXPECT_LE(k, kInflateOutputBlock);
      reg = Crc32Update(reg, p, k);
      total += k;
    }
    uint32_t reg = kCrc32Initial;
    uint64_t total = 0;
  } sink;
  Inflate(in, sink, z.size(), n, crc);
  EXPECT_EQ(sink.total, n);
  EXPECT_EQ(~sink.reg, crc);
}

TEST(Inflate, SinkFailureStopsThePipelineAtTheSameBlock) {
  auto data = SampleData(3000000, 1, 12);
  auto z = RawDeflate(data, 6);
  class FullDisk : public OutputSink {
   public:
    void Put(const uint8_t*, size_t) override {
      if (++calls == 5) throw ECantWriteUCF();
    }
    int calls = 0;
  };
  FullDisk a, b;
  MemoryInput ia(z), ib(z);
  EXPECT_THROW(InflateStreaming(ia, a), ECantWriteUCF);
  EXPECT_THROW(InflateStreamingPipelined(ib, b), ECantWriteUCF);
  EXPECT_EQ(a.calls, 5);
  EXPECT_EQ(b.calls, 5);
}

TEST(Inflate, FastPathOnlyForSizesTheDataCanJustify) {
  if (!InflateHasFastPath()) GTEST_SKIP() << "no libdeflate in this build";
  EXPECT_TRUE(InflateTakesFastPath(1000, 1000000));
  // 100 bytes of deflate data cannot inflate to 60 MB: no 60 MB buffer.
  EXPECT_FALSE(InflateTakesFastPath(100, 60u << 20));
  EXPECT_FALSE(InflateTakesFastPath(1u << 20, kInflateFastPathLimit + 1));
  EXPECT_FALSE(InflateTakesFastPath(kInflateFastPathLimit + 1, 1000));
}

TEST(Inflate, WholeBufferInflationAcceptsOnlyTheExactContent) {
  if (!InflateHasFastPath()) GTEST_SKIP() << "no libdeflate in this build";
  auto data = SampleData(300000, 1, 11);
  auto z = RawDeflate(data, 6);
  const uint32_t crc = Crc32Of(data.data(), data.size());
  std::vector<uint8_t> out(data.size() + 1);
  EXPECT_TRUE(InflateWhole(z.data(), z.size(), out.data(), data.size(), crc));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  // Every other outcome is a plain false, for the streaming engine to judge.
  auto corrupt = z;
  corrupt[corrupt.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    const std::vector<uint8_t>& in;
    size_t in_size, out_size;
    uint32_t crc;
  } cases[] = {
      {"wrong CRC", z, z.size(), data.size(), crc ^ 1},
      {"declared size too small", z, z.size(), data.size() - 1, crc},
      {"declared size too large", z, z.size(), data.size() + 1, crc},
      {"data cut short", z, z.size() / 2, data.size(), crc},
      {"corrupt data", corrupt, corrupt.size(), data.size(), crc},
      {"no data at all", z, 0, data.size(), crc},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(InflateWhole(c.in.data(), c.in_size, out.data(), c.out_size, c.crc)) << c.what;
}

TEST(Inflate, DeflatedFixtureEntriesMatchTheirChecksums) {
  for (const char* archive : {"sharpcompress__Zip.deflate.zip", "go__winxp.zip",
                              "commons-compress__test-winzip.zip"}) {
    auto expected = dectest::ExpectedSha256(archive);
    for (const auto& e : dectest::ReadArchive(dectest::FixturePath(archive))) {
      if (e.method != 8 || (e.flags & 1u)) continue;
      SCOPED_TRACE(std::string(archive) + " " + e.name);
      ExpectSameOutcome(e.data, e.uncompressed_size, "ok");
      auto out = dectest::DecodeEntry(e);
      EXPECT_EQ(Crc32Of(out.data(), out.size()), e.crc32);
      auto it = expected.find(e.name);
      if (it != expected.end()) {
        EXPECT_EQ(dectest::Sha256Hex(out), it->second);
      }
    }
  }
}

}  // namespace
}  // namespace vsu::zip
