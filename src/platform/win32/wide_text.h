// Conversions between the program's UTF-8 text and the wide-character
// (UTF-16) strings of the Windows API, and between UTF-8 and the byte code
// pages (936 for the program's ANSI text, the machine's OEM page).
//
// Invariants: conversions never fail as a whole. Malformed UTF-8 becomes
// U+FFFD; a byte sequence that the code page cannot decode becomes '?', one
// per undecodable character; a character the code page lacks becomes '?'.
// Paths get '/' replaced by '\' in ToWidePath only.
#pragma once

#include <string>
#include <string_view>

namespace vsu::platform::win32 {

inline constexpr unsigned kGbkCodePage = 936;

std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view wide);
// ToWide with '/' turned into '\'.
std::wstring ToWidePath(std::string_view utf8);

// Bytes of `code_page` to UTF-8 and back.
std::string CodePageToUtf8(std::string_view bytes, unsigned code_page);
std::string Utf8ToCodePage(std::string_view utf8, unsigned code_page);

}  // namespace vsu::platform::win32
