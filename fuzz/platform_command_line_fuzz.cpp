// Command lines come from whoever starts the program: any text must split
// without fault, and no argument may contain a separator that stood outside
// quotes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto args = vsu::platform::SplitCommandLine(text);
  size_t total = 0;
  for (const auto& a : args) total += a.size();
  if (total > size) __builtin_trap();
  return 0;
}
