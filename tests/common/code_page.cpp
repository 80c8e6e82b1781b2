// Code page 936 for tests (see code_page.h).
#include "common/code_page.h"

#ifdef _WIN32
#include <memory>

#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

namespace vsu::testing {

#ifdef _WIN32
namespace {
// Builds the Windows platform on first use and keeps it for the rest of the process. A
// function-local static is constructed only once, even if several tests call in at the same time.
platform::Platform& Win32() {
  static const std::unique_ptr<platform::Platform> instance = platform::win32::CreateWin32Platform();
  return *instance;
}
}  // namespace

// Both directions go through the platform's ANSI code page, so the bytes are treated as GBK only
// where that code page is 936.
std::string GbkToUtf8(std::string_view bytes) { return Win32().ToUtf8(bytes, platform::CodePage::kAnsi); }
std::string Utf8ToGbk(std::string_view text) { return Win32().FromUtf8(text, platform::CodePage::kAnsi); }
#else
// On POSIX, iconv-style encoding names are passed to ConvertEncoding, source encoding first and
// target second.
std::string GbkToUtf8(std::string_view bytes) { return platform::ConvertEncoding(bytes, "GBK", "UTF-8"); }
std::string Utf8ToGbk(std::string_view text) { return platform::ConvertEncoding(text, "UTF-8", "GBK"); }
#endif

}  // namespace vsu::testing
