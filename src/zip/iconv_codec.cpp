// Code page 936 conversion through iconv (see iconv_codec.h).
#include "zip/iconv_codec.h"

#include <errno.h>
#include <iconv.h>

#include <mutex>

#include "zip/name_codec.h"

namespace vsu::zip {

std::string IconvConvert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buf[1024];
  while (in_left > 0) {
    char* op = buf;
    size_t out_left = sizeof buf;
    const size_t rc = iconv(cd, &in, &in_left, &op, &out_left);
    out.append(buf, static_cast<size_t>(op - buf));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // An invalid or cut sequence: one "?" for its first byte, then on.
      out += '?';
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

void InstallIconvCp936() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetCp936Decoder([](std::string_view bytes) { return IconvConvert(bytes, "UTF-8", "GBK"); });
    SetCp936Encoder([](std::string_view text) { return IconvConvert(text, "GBK", "UTF-8"); });
  });
}

}  // namespace vsu::zip
