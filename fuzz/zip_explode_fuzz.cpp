// libFuzzer target: Implode decoder (3 bytes of declared size, 1 byte whose
// bits 1 and 2 are the general-purpose flags for window and trees, then the
// compressed bytes).
#include "zip/explode.h"
#include "zip_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::zip;
  uint64_t declared = fuzz::TakeSize(data, size);
  uint16_t flags = fuzz::TakeByte(data, size) & 0x06u;
  fuzz::BytesInput in(data, size);
  fuzz::LimitSink sink(declared);
  try {
    Explode(in, sink, declared, ImplodeParams::FromFlags(flags));
  } catch (const EZCompressionError&) {
  } catch (const EBiggerThanUncompressed&) {
    __builtin_trap();
  }
  if (sink.bytes.size() > declared) __builtin_trap();
  return 0;
}
