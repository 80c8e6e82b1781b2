// libFuzzer target, differential: zlib driven with one 32 KiB buffer (the
// reference), the zlib streaming engine, and the inflate entry point
// (libdeflate fast path where compiled in, pipelined engine for large
// declared sizes) on the same bytes (3 bytes of declared size, then raw deflate data). The entry point
// runs with the CRC of what streaming produced (so the fast path can
// deliver) and with a wrong one; every run must hand the sink the same
// blocks and end the same way.
#include <zlib.h>

#include <string>
#include <vector>

#include "zip/crc32.h"
#include "zip/inflate.h"
#include "zip_fuzz_common.h"

namespace {

// zlib driven exactly as the extractor's description says: one 32768-byte
// output buffer handed over when full or at the stream end.
void ReferenceInflate(vsu::zip::CompressedInput& in, vsu::zip::OutputSink& out) {
  std::vector<uint8_t> inbuf(32768), outbuf(32768);
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) throw vsu::zip::EZCompressionError();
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
    if (r < 0) throw vsu::zip::EZCompressionError();
    if (zs.avail_out == 0 || r == Z_STREAM_END) {
      if (32768 - zs.avail_out > 0) out.Put(outbuf.data(), 32768 - zs.avail_out);
      zs.next_out = outbuf.data();
      zs.avail_out = 32768;
    }
    if (r == Z_STREAM_END) break;
  }
}

template <typename F>
std::string Outcome(F&& run) {
  try {
    run();
    return "ok";
  } catch (const vsu::zip::EZCompressionError& e) {
    return std::string("zlib:") + e.what();
  } catch (const vsu::zip::EBiggerThanUncompressed&) {
    return "bigger";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  uint64_t declared = fuzz::TakeSize(data, size);
  fuzz::BytesInput in_r(data, size), in_b(data, size);
  fuzz::LimitSink ref(declared), b(declared);
  std::string end_r = Outcome([&] { ReferenceInflate(in_r, ref); });
  std::string end_b = Outcome([&] { InflateStreaming(in_b, b); });
  if (end_r != end_b || ref.bytes != b.bytes || ref.blocks != b.blocks) __builtin_trap();
  const uint32_t good = Crc32Of(b.bytes.data(), b.bytes.size());
  for (uint32_t crc : {good, ~good}) {
    fuzz::BytesInput in_a(data, size);
    fuzz::LimitSink a(declared);
    std::string end_a = Outcome([&] { Inflate(in_a, a, size, declared, crc); });
    if (end_a != end_b || a.bytes != b.bytes || a.blocks != b.blocks) __builtin_trap();
  }
  return 0;
}
