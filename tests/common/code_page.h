// Code page 936 (GBK) and UTF-8 for tests, through the platform layer's own
// conversion (iconv on POSIX, the Windows code-page functions on Windows),
// so that a test decodes names the way the program does. Bytes that cannot
// be converted become '?'.
#pragma once

#include <string>
#include <string_view>

namespace vsu::testing {

std::string GbkToUtf8(std::string_view bytes);
std::string Utf8ToGbk(std::string_view text);

}  // namespace vsu::testing
