// Files and directories on the Windows wide-character API: file handles
// (CreateFileW; reads and writes larger than one ReadFile/WriteFile call
// takes are split; 64-bit positions through SetFilePointerEx), attributes,
// times, and replacement with MoveFileExW. See platform/file_system.h.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cstdint>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_system.h"

namespace vsu::platform {
namespace win32 {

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

}  // namespace win32

namespace {

using win32::FromWide;
using win32::LocalToFileTime;
using win32::SystemErrorText;
using win32::ToWidePath;

constexpr DWORD kMaxChunk = 1u << 30;  // bytes per ReadFile / WriteFile call

class Win32View : public MappedView {
 public:
  Win32View(void* base, size_t skew, int64_t size)
      : base_(static_cast<uint8_t*>(base)), skew_(skew), size_(size) {}
  ~Win32View() override { UnmapViewOfFile(base_); }
  Win32View(const Win32View&) = delete;
  Win32View& operator=(const Win32View&) = delete;
  uint8_t* data() override { return base_ + skew_; }
  int64_t size() const override { return size_; }

 private:
  uint8_t* base_;
  size_t skew_;  // from the allocation boundary the view starts at to `offset`
  int64_t size_;
};

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t size) override;
  bool Flush() override;
  bool SetLastWriteTime(const DateTime& local) override;
  bool Close() override;
  std::unique_ptr<MappedView> Map(int64_t offset, int64_t size, bool writable) override;

 private:
  HANDLE handle_;
};

// The file's clusters are allocated when its size is set (SetEndOfFile), so
// a writable view needs nothing more. A 32-bit process often has no room for
// a large view: the caller then writes the ordinary way.
std::unique_ptr<MappedView> Win32File::Map(int64_t offset, int64_t size, bool writable) {
  const int64_t file_size = Size();
  if (handle_ == INVALID_HANDLE_VALUE || offset < 0 || size <= 0 || file_size < 0 ||
      size > file_size - offset) {
    return nullptr;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int64_t granularity = info.dwAllocationGranularity;
  const int64_t start = offset / granularity * granularity;
  const uint64_t length = static_cast<uint64_t>(offset - start) + static_cast<uint64_t>(size);
  if (length > SIZE_MAX) return nullptr;
  HANDLE mapping = CreateFileMappingW(handle_, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                      0, 0, nullptr);
  if (mapping == nullptr) return nullptr;
  void* base = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ,
                             static_cast<DWORD>(static_cast<uint64_t>(start) >> 32),
                             static_cast<DWORD>(start & 0xFFFFFFFF), static_cast<SIZE_T>(length));
  CloseHandle(mapping);  // the view keeps the mapping object alive
  if (base == nullptr) return nullptr;
  return std::make_unique<Win32View>(base, static_cast<size_t>(offset - start), size);
}

bool Win32File::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  HANDLE h = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return CloseHandle(h) != FALSE;
}

int64_t Win32File::Read(void* buffer, int64_t count) {
  if (count < 0 || handle_ == INVALID_HANDLE_VALUE) return -1;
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
  if (count < 0 || handle_ == INVALID_HANDLE_VALUE) return -1;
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

// Strips a trailing separator that is not part of a root ("C:\", "\").
std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\' && !(path.size() == 3 && path[1] == L':')) {
    path.pop_back();
  }
  return path;
}

}  // namespace

namespace files {

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode, std::string* error) {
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
    case FileMode::kCreateNew:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = CREATE_NEW;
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

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(ToWidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(ToWidePath(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(ToWidePath(path).c_str()) != FALSE; }

bool RemoveEmptyDirectory(const std::string& path) {
  return RemoveDirectoryW(WithoutTrailingSeparator(ToWidePath(path)).c_str()) != FALSE;
}

bool ForceDirectories(const std::string& path) {
  const std::wstring full = WithoutTrailingSeparator(ToWidePath(path));
  if (full.empty()) return false;
  // Skip the root: "C:\", "\\server\share\" or a leading "\".
  size_t start = 0;
  if (full.size() >= 2 && full[1] == L':') {
    start = full.size() > 2 && full[2] == L'\\' ? 3 : 2;
  } else if (full.rfind(L"\\\\", 0) == 0) {
    const size_t server_end = full.find(L'\\', 2);
    const size_t share_end =
        server_end == std::wstring::npos ? server_end : full.find(L'\\', server_end + 1);
    start = share_end == std::wstring::npos ? full.size() : share_end + 1;
  } else if (full[0] == L'\\') {
    start = 1;
  }
  for (size_t pos = full.find(L'\\', start);; pos = full.find(L'\\', pos + 1)) {
    const std::wstring prefix = pos == std::wstring::npos ? full : full.substr(0, pos);
    if (prefix.size() > start) {
      const DWORD attributes = GetFileAttributesW(prefix.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(prefix.c_str(), nullptr);
    }
    if (pos == std::wstring::npos) break;
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t FileAttributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(ToWidePath(path)).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? kInvalidAttributes : attributes;
}

bool ChangeFileAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(ToWidePath(path).c_str(), attributes) != FALSE;
}

bool SetUnixPermissions(const std::string& /*path*/, uint32_t /*mode*/) { return true; }

bool SetFileTime(const std::string& path, const DateTime& local) {
  FILETIME utc;
  if (!LocalToFileTime(local, &utc)) return false;
  HANDLE handle = CreateFileW(ToWidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::SetFileTime(handle, nullptr, nullptr, &utc) != FALSE;
  CloseHandle(handle);
  return ok;
}

bool LastWriteTime(const std::string& path, DateTime* local) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local_ft{};
  SYSTEMTIME st{};
  if (!GetFileAttributesExW(ToWidePath(path).c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local_ft) ||
      !FileTimeToSystemTime(&local_ft, &st)) {
    return false;
  }
  *local = DateTime{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                    st.wMinute, st.wSecond, st.wMilliseconds};
  return true;
}

int64_t FileWriteStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ToWidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
}

// Write-through costs nothing for a move within a volume, so both kinds of
// move use it.
bool RenameOver(const std::string& source, const std::string& target, std::string* error,
                MoveSync /*sync*/) {
  if (MoveFileExW(ToWidePath(source).c_str(), ToWidePath(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  if (error != nullptr) *error = "cannot replace \"" + target + "\": " + SystemErrorText(GetLastError());
  return false;
}

}  // namespace files
}  // namespace vsu::platform
