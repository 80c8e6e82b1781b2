// libFuzzer target: Shrink decoder on arbitrary data (3 bytes of declared
// size, then the compressed bytes). Only the component's exceptions may
// leave the decoder.
#include "zip/unshrink.h"
#include "zip_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  uint64_t declared = fuzz::TakeSize(data, size);
  fuzz::BytesInput in(data, size);
  fuzz::LimitSink sink(declared);
  try {
    Unshrink(in, sink, declared);
  } catch (const EZCompressionError&) {
  } catch (const EBiggerThanUncompressed&) {
    __builtin_trap();  // the decoder itself must stop at the declared size
  }
  if (sink.bytes.size() > declared) __builtin_trap();
  return 0;
}
