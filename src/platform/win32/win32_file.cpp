// File handles for Platform::OpenFile. See win32_file.h.
#include "platform/win32/win32_file.h"

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace vsu::platform::win32 {
namespace {

constexpr DWORD kMaxChunk = 1u << 30;  // bytes per ReadFile / WriteFile call

}  // namespace

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = (n > 0 && buffer) ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(code);
  return FromWide(text);
}

bool LocalToFileTime(const DateTime& local, FILETIME* utc) {
  if (!IsValid(local) || local.year < 1601) return false;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(local.year);
  st.wMonth = static_cast<WORD>(local.month);
  st.wDay = static_cast<WORD>(local.day);
  st.wHour = static_cast<WORD>(local.hour);
  st.wMinute = static_cast<WORD>(local.minute);
  st.wSecond = static_cast<WORD>(local.second);
  st.wMilliseconds = static_cast<WORD>(local.millisecond);
  FILETIME local_ft{};
  if (!SystemTimeToFileTime(&st, &local_ft)) return false;
  return LocalFileTimeToFileTime(&local_ft, utc) != FALSE;
}

Win32File::~Win32File() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

int64_t Win32File::Read(void* buffer, int64_t count) {
  if (count < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - total, kMaxChunk));
    DWORD got = 0;
    if (!ReadFile(handle_, out + total, want, &got, nullptr)) return total > 0 ? total : -1;
    if (got == 0) break;
    total += got;
  }
  return total;
}

int64_t Win32File::Write(const void* buffer, int64_t count) {
  if (count < 0) return -1;
  const auto* in = static_cast<const char*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - total, kMaxChunk));
    DWORD put = 0;
    if (!WriteFile(handle_, in + total, want, &put, nullptr)) return total > 0 ? total : -1;
    if (put == 0) break;
    total += put;
  }
  return total;
}

int64_t Win32File::Seek(int64_t offset, SeekOrigin origin) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  if (!SetFilePointerEx(handle_, distance, &position, method)) return -1;
  return position.QuadPart;
}

int64_t Win32File::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool Win32File::SetSize(int64_t size) {
  if (size < 0) return false;
  const int64_t keep = Seek(0, SeekOrigin::kCurrent);
  if (keep < 0 || Seek(size, SeekOrigin::kBegin) < 0) return false;
  const bool ok = SetEndOfFile(handle_) != FALSE;
  Seek(keep, SeekOrigin::kBegin);
  return ok;
}

bool Win32File::Flush() { return FlushFileBuffers(handle_) != FALSE; }

bool Win32File::SetLastWriteTime(const DateTime& local) {
  FILETIME utc;
  if (!LocalToFileTime(local, &utc)) return false;
  return ::SetFileTime(handle_, nullptr, nullptr, &utc) != FALSE;
}

std::unique_ptr<File> OpenWin32File(const std::string& path, FileMode mode, std::string* error) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD share = FILE_SHARE_READ;
  switch (mode) {
    case FileMode::kRead:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      break;
    case FileMode::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case FileMode::kCreate:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
  }
  const std::wstring wide = ToWidePath(path);
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot open \"" + path + "\": " + SystemErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32File>(handle);
}

}  // namespace vsu::platform::win32
