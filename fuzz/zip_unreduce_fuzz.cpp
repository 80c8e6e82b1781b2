// libFuzzer target: Reduce decoder (3 bytes of declared size, 1 byte whose
// low two bits pick the factor 1-4, then the compressed bytes).
#include "zip/unreduce.h"
#include "zip_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  uint64_t declared = fuzz::TakeSize(data, size);
  int factor = 1 + (fuzz::TakeByte(data, size) & 3);
  fuzz::BytesInput in(data, size);
  fuzz::LimitSink sink(declared);
  try {
    Unreduce(in, sink, declared, factor);
  } catch (const EZCompressionError&) {
  } catch (const EBiggerThanUncompressed&) {
    __builtin_trap();
  }
  if (sink.bytes.size() > declared) __builtin_trap();
  return 0;
}
