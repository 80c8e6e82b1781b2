// Platform on the Windows wide-character API. See win32_platform.h.
#include "platform/win32/windows_api.h"

#include <optional>
#include <vector>

#include "platform/win32/win32_platform.h"

#include "platform/private_profile.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file.h"

namespace vsu::platform::win32 {
namespace {

std::string ToGbk(const std::string& utf8) { return Utf8ToCodePage(utf8, kGbkCodePage); }

// The whole content of an existing regular file; false when it cannot be
// read (missing, a directory, refused).
bool ReadWholeFile(const std::string& path, std::string* content) {
  std::unique_ptr<File> in = OpenWin32File(path, FileMode::kRead, nullptr);
  if (!in) return false;
  const int64_t size = in->Size();
  if (size < 0 || size > (int64_t{1} << 30)) return false;
  content->assign(static_cast<size_t>(size), '\0');
  const int64_t got = size > 0 ? in->Read(content->data(), size) : 0;
  if (got < 0) return false;
  content->resize(static_cast<size_t>(got));
  return true;
}

// Strips a trailing separator that is not part of a root ("C:\", "\").
std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\' && !(path.size() == 3 && path[1] == L':')) {
    path.pop_back();
  }
  return path;
}

class Win32Platform final : public Platform {
 public:
  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(ToWidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool DirectoryExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(ToWidePath(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool RemoveFile(const std::string& path) override {
    return DeleteFileW(ToWidePath(path).c_str()) != FALSE;
  }

  bool ForceDirectories(const std::string& path) override {
    const std::wstring full = WithoutTrailingSeparator(ToWidePath(path));
    if (full.empty()) return false;
    // Skip the root: "C:\", "\\server\share\" or a leading "\".
    size_t start = 0;
    if (full.size() >= 2 && full[1] == L':') {
      start = full.size() > 2 && full[2] == L'\\' ? 3 : 2;
    } else if (full.rfind(L"\\\\", 0) == 0) {
      const size_t server_end = full.find(L'\\', 2);
      const size_t share_end = server_end == std::wstring::npos ? server_end : full.find(L'\\', server_end + 1);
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

  uint32_t FileAttributes(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparator(ToWidePath(path)).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? kInvalidAttributes : attributes;
  }

  bool ChangeFileAttributes(const std::string& path, uint32_t attributes) override {
    return SetFileAttributesW(ToWidePath(path).c_str(), attributes) != FALSE;
  }

  bool SetFileTime(const std::string& path, const DateTime& local) override {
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

  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode,
                                 std::string* error) override {
    return OpenWin32File(path, mode, error);
  }

  std::string ExecutablePath() override {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return {};
      if (n < buffer.size()) return FromWide(std::wstring_view(buffer.data(), n));
      if (buffer.size() >= 32768) return {};
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string CurrentDirectory() override {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buffer.data());
    if (got == 0 || got >= n) return {};
    buffer.resize(got);
    return FromWide(buffer);
  }

  DriveType DriveTypeOf(const std::string& root) override {
    switch (GetDriveTypeW(ToWidePath(root).c_str())) {
      case DRIVE_NO_ROOT_DIR: return DriveType::kNoRootDir;
      case DRIVE_REMOVABLE: return DriveType::kRemovable;
      case DRIVE_FIXED: return DriveType::kFixed;
      case DRIVE_REMOTE: return DriveType::kRemote;
      case DRIVE_CDROM: return DriveType::kCdRom;
      case DRIVE_RAMDISK: return DriveType::kRamDisk;
      default: return DriveType::kUnknown;
    }
  }

  std::string VolumeLabel(const std::string& root) override {
    wchar_t label[MAX_PATH + 1] = {0};
    if (!GetVolumeInformationW(ToWidePath(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                               nullptr, nullptr, 0)) {
      return {};
    }
    return FromWide(label);
  }

  std::string ReadProfileText(const std::string& section, const std::string& key,
                              const std::string& default_value, const std::string& file) override {
    std::string content;
    std::optional<std::string> found;
    if (ReadWholeFile(file, &content)) {
      found = ProfileLookup(content, ToGbk(section), ToGbk(key));
    }
    std::string value;
    if (found) {
      value = *found;
    } else {
      // As GetPrivateProfileString does, trailing blanks of the default go.
      value = ToGbk(default_value);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    return CodePageToUtf8(CutGbk(value, kMaxProfileValue), kGbkCodePage);
  }

  bool WriteProfileText(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& file) override {
    std::string content;
    if (!ReadWholeFile(file, &content)) {
      if (FileAttributes(file) != kInvalidAttributes) return false;  // exists, unreadable
      content.clear();
    }
    const std::string updated = ProfileUpdate(content, ToGbk(section), ToGbk(key), ToGbk(value));
    std::unique_ptr<File> out = OpenWin32File(file, FileMode::kCreate, nullptr);
    if (!out) return false;
    return out->Write(updated.data(), static_cast<int64_t>(updated.size())) ==
           static_cast<int64_t>(updated.size());
  }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  DateTime Now() override {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
  }

  uint64_t TickCount() override { return GetTickCount64(); }

  bool StartProgram(uintptr_t owner_window, const std::string& operation, const std::string& file,
                    const std::string& parameters, const std::string& directory,
                    int show_command) override {
    const std::wstring wide_operation = ToWide(operation);
    const std::wstring wide_file = ToWidePath(file);
    const std::wstring wide_parameters = ToWide(parameters);
    const std::wstring wide_directory = ToWidePath(directory);
    HINSTANCE result = ShellExecuteW(reinterpret_cast<HWND>(owner_window),
                                     wide_operation.empty() ? nullptr : wide_operation.c_str(),
                                     wide_file.c_str(),
                                     wide_parameters.empty() ? nullptr : wide_parameters.c_str(),
                                     wide_directory.empty() ? nullptr : wide_directory.c_str(),
                                     show_command);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

  bool FindWindowByClass(const std::string& class_name) override {
    return FindWindowW(ToWide(class_name).c_str(), nullptr) != nullptr;
  }

  std::string ToUtf8(std::string_view bytes, CodePage page) override {
    return CodePageToUtf8(bytes, page == CodePage::kAnsi ? kGbkCodePage : GetOEMCP());
  }

  std::string FromUtf8(std::string_view text, CodePage page) override {
    return Utf8ToCodePage(text, page == CodePage::kAnsi ? kGbkCodePage : GetOEMCP());
  }
};

}  // namespace

std::unique_ptr<Platform> CreateWin32Platform() { return std::make_unique<Win32Platform>(); }

}  // namespace vsu::platform::win32
