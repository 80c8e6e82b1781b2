// text_codec.h — Jet 4 text storage to UTF-8.
//
// Jet 4 stores text as UCS-2LE (really UTF-16LE: surrogate pairs pass
// through). "Compressed unicode" values start with FF FE and are then read
// one byte per character (U+0001..U+00FF); a 0x00 byte at a character
// boundary toggles to two-byte units and back. Unpaired surrogates and a
// dangling odd byte decode to U+FFFD; decoding never fails.
#pragma once

#include <string>
#include <string_view>

namespace vsu::jet {

// Appends the UTF-8 form of stored text `raw` to `out`. The FF FE marker is
// honoured whenever present (the column's compression flag is not needed).
void DecodeJetText(std::string_view raw, std::string& out);
// Plain UTF-16LE (never compressed: names in the tdef, passwords).
void DecodeUtf16Le(std::string_view raw, std::string& out);
// UTF-8 to UTF-16LE (invalid UTF-8 bytes become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace vsu::jet
