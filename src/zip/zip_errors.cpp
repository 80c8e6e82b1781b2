// Formatting helper for the component's message texts (see zip_errors.h).
#include "zip/zip_errors.h"

#include <cstdio>

namespace vsu::zip {

std::string FormatMessageInt(const char* fmt, long long value) {
  std::string out;
  for (const char* p = fmt; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(value);
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace vsu::zip
