// Decoding of stored entry names into the program's UTF-8 text.
//
// Names without the UTF-8 flag are byte strings in code page 936 (GBK): on a
// Chinese system the OEM and the ANSI code page are both 936, so the OEM
// conversion for MS-DOS hosts and the ANSI reading of other hosts give the
// same text. The converter is process-wide and injected at start-up (the
// platform layer's conversion, in the product, the tool and the tests).
//
// The structure of a name is decided here, not by the converter, so that
// every system reads a name the same way: a lead byte 0x81-0xFE followed by
// a trail byte 0x40-0x7E or 0x80-0xFE is one double-byte character (its
// trail byte may be 0x5C, "\", which then never becomes a separator); any
// other byte is a character of its own. The converter only gives each
// character its text; a character it cannot convert to exactly one
// non-ASCII character becomes one U+FFFD. Without a converter, a name that
// is valid UTF-8 passes unchanged, otherwise every non-ASCII character is a
// U+FFFD. The result is always valid UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vsu::zip {

using CodePageDecoder = std::function<std::string(std::string_view bytes)>;

// Installs the code page 936 → UTF-8 converter (empty function: the default).
// The converter is given whole names or single characters; its answer for
// bytes it cannot convert does not matter (see above).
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
