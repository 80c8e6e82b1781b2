// libFuzzer target, differential: the inflate entry point (libdeflate fast
// path where compiled in) against the zlib streaming engine on the same
// bytes (3 bytes of declared size, then raw deflate data). The entry point
// runs with the CRC of what streaming produced (so the fast path can
// deliver) and with a wrong one; every run must hand the sink the same
// blocks and end the same way.
#include <string>

#include "zip/crc32.h"
#include "zip/inflate.h"
#include "zip_fuzz_common.h"

namespace {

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
  fuzz::BytesInput in_b(data, size);
  fuzz::LimitSink b(declared);
  std::string end_b = Outcome([&] { InflateStreaming(in_b, b); });
  const uint32_t good = Crc32Of(b.bytes.data(), b.bytes.size());
  for (uint32_t crc : {good, ~good}) {
    fuzz::BytesInput in_a(data, size);
    fuzz::LimitSink a(declared);
    std::string end_a = Outcome([&] { Inflate(in_a, a, size, declared, crc); });
    if (end_a != end_b || a.bytes != b.bytes || a.blocks != b.blocks) __builtin_trap();
  }
  return 0;
}
