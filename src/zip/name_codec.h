// Decoding of stored entry names into the program's UTF-8 text.
//
// Names without the UTF-8 flag are byte strings in code page 936 (GBK): on a
// Chinese system the OEM and the ANSI code page are both 936, so the OEM
// conversion for MS-DOS hosts and the ANSI reading of other hosts give the
// same text. The converter is process-wide and injected at start-up (the
// platform layer, or a tool/test with iconv); until one is set, bytes that
// already form valid UTF-8 pass unchanged and every other byte of 0x80 or
// above becomes U+FFFD, so a name is always valid UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vsu::zip {

using CodePageDecoder = std::function<std::string(std::string_view bytes)>;

// Installs the code page 936 → UTF-8 converter (empty function: the default).
void SetCp936Decoder(CodePageDecoder decoder);
std::string DecodeCp936(std::string_view bytes);
bool HasCp936Decoder();
// The reverse direction, for passwords: UTF-8 text to code page 936 bytes.
// Without an installed encoder the UTF-8 bytes are used as they are.
void SetCp936Encoder(CodePageDecoder encoder);
std::string EncodeCp936(std::string_view text);
// Keeps valid UTF-8 as it is and replaces invalid sequences with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace vsu::zip
