// Code-page conversion with glibc's iconv. Code page 936 is "CP936" (GBK
// with the euro sign at 0x80); the OEM code page of a Chinese system is
// also 936.
#include <errno.h>
#include <iconv.h>

#include "platform/posix/posix_platform.h"

namespace vsu::platform {
namespace {

constexpr char kCp936[] = "CP936";

// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string ConvertEncoding(std::string_view input, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  const bool from_utf8 = std::string_view(from) == "UTF-8";
  std::string out;
  out.reserve(input.size() * 2 + 4);
  char* in_ptr = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char buffer[1024];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<size_t>(out_ptr - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or incomplete sequence: one '?' for one character.
    out += '?';
    size_t skip = 1;
    if (from_utf8) {
      // The lead byte and the continuation bytes that follow it, up to the
      // sequence's length: a cut sequence does not swallow the next character.
      const size_t length = Utf8Length(static_cast<unsigned char>(*in_ptr));
      while (skip < length && skip < in_left &&
             (static_cast<unsigned char>(in_ptr[skip]) & 0xC0) == 0x80) {
        ++skip;
      }
    }
    in_ptr += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::string PosixPlatform::ToUtf8(std::string_view bytes, CodePage /*page*/) {
  return ConvertEncoding(bytes, kCp936, "UTF-8");
}

std::string PosixPlatform::FromUtf8(std::string_view text, CodePage /*page*/) {
  return ConvertEncoding(text, "UTF-8", kCp936);
}

}  // namespace vsu::platform
