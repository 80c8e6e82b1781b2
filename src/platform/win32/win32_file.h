// An open file on a Windows file handle (CreateFileW), for Platform::OpenFile.
//
// Owns the handle and closes it when destroyed. Reads and writes larger than
// what one ReadFile/WriteFile call takes are split; positions and sizes are
// 64-bit (SetFilePointerEx, GetFileSizeEx) even in the 32-bit program.
#pragma once

#include "platform/win32/windows_api.h"

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vsu::platform::win32 {

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override;
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t size) override;
  bool Flush() override;
  bool SetLastWriteTime(const DateTime& local) override;

 private:
  HANDLE handle_;
};

// Opens `path` (UTF-8) in `mode`; nullptr with the system's reason in
// *error on failure.
std::unique_ptr<File> OpenWin32File(const std::string& path, FileMode mode, std::string* error);

// Local date-time to the UTC FILETIME that SetFileTime stores; false for a
// date-time Windows cannot represent.
bool LocalToFileTime(const DateTime& local, FILETIME* utc);

// The system's text for an error code (FormatMessageW), without the line end.
std::string SystemErrorText(DWORD code);

}  // namespace vsu::platform::win32
