// UTF-8, UTF-16 and code-page conversions on MultiByteToWideChar and
// WideCharToMultiByte. See wide_text.h.
#include "platform/win32/wide_text.h"

#include "platform/win32/windows_api.h"

#include <climits>

namespace vsu::platform::win32 {
namespace {

// Whole-text conversion; an empty result for empty input. Inputs larger than
// INT_MAX bytes are converted in pieces by the callers (never happens for
// the program's texts, but the API takes int counts).
std::wstring Widen(unsigned code_page, DWORD flags, std::string_view bytes, bool* ok) {
  *ok = true;
  if (bytes.empty()) return {};
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    *ok = false;
    return {};
  }
  const int n = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, 0);
  if (n <= 0) {
    *ok = false;
    return {};
  }
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

}  // namespace

std::wstring ToWide(std::string_view utf8) {
  bool ok = false;
  return Widen(CP_UTF8, 0, utf8, &ok);
}

std::string FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX / 3)) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::wstring ToWidePath(std::string_view utf8) {
  std::wstring path = ToWide(utf8);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string CodePageToUtf8(std::string_view bytes, unsigned code_page) {
  bool ok = false;
  std::wstring wide = Widen(code_page, MB_ERR_INVALID_CHARS, bytes, &ok);
  if (!ok) {
    // Character by character, so that only the bad ones become '?'.
    wide.clear();
    size_t i = 0;
    while (i < bytes.size()) {
      size_t len = 1;
      if (IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size()) len = 2;
      bool one_ok = false;
      std::wstring one = Widen(code_page, MB_ERR_INVALID_CHARS, bytes.substr(i, len), &one_ok);
      if (one_ok) {
        wide += one;
      } else {
        wide += L'?';
      }
      i += len;
    }
  }
  return FromWide(wide);
}

std::string Utf8ToCodePage(std::string_view utf8, unsigned code_page) {
  std::wstring wide = ToWide(utf8);
  if (code_page != CP_UTF8) {
    // A character beyond the 16-bit plane is one character: one '?', not
    // one per half of its surrogate pair (no byte code page here has them).
    std::wstring single;
    single.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
      const wchar_t c = wide[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF) {
        single += L'?';
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        single += L'?';
      } else {
        single += c;
      }
    }
    wide.swap(single);
  }
  if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX / 4)) return {};
  const DWORD flags = (code_page == CP_UTF8) ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = (code_page == CP_UTF8) ? nullptr : "?";
  const int n = WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, fallback, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      fallback, nullptr);
  return out;
}

}  // namespace vsu::platform::win32
