// Code page 936 conversion through iconv, for the programs that run the ZIP
// component without the platform layer: the vsu-zip tool and the tests.
// The product itself installs its platform's conversion (SetPlatform).
//
// Built only where the C library has iconv (not for Windows). Conversions
// never fail: a byte sequence the target cannot take becomes "?" (one per
// byte), and when the conversion is not available at all the text is
// returned as it was.
#pragma once

#include <string>
#include <string_view>

namespace vsu::zip {

// `text` from the encoding `from` to the encoding `to` (iconv names).
std::string IconvConvert(std::string_view text, const char* to, const char* from);

// Installs IconvConvert between code page 936 ("GBK") and UTF-8 as the
// component's name decoder and password encoder (see name_codec.h). Safe to
// call more than once.
void InstallIconvCp936();

}  // namespace vsu::zip
