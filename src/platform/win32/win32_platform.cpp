// Platform on the Windows wide-character API. See win32_platform.h.
#include "platform/win32/windows_api.h"

#include <optional>
#include <vector>

#include "platform/win32/win32_platform.h"

#include "platform/private_profile.h"
#include "platform/replace_file.h"
#include "platform/win32/wide_text.h"

namespace vsu::platform::win32 {
namespace {

std::string ToGbk(const std::string& utf8) { return Utf8ToCodePage(utf8, kGbkCodePage); }

// The whole content of an existing regular file; false when it cannot be
// read (missing, a directory, refused).
bool ReadWholeFile(const std::string& path, std::string* content) {
  std::unique_ptr<File> in = files::OpenFile(path, FileMode::kRead, nullptr);
  if (!in) return false;
  const int64_t size = in->Size();
  if (size < 0 || size > (int64_t{1} << 30)) return false;
  content->assign(static_cast<size_t>(size), '\0');
  const int64_t got = size > 0 ? in->Read(content->data(), size) : 0;
  if (got < 0) return false;
  content->resize(static_cast<size_t>(got));
  return true;
}

class Win32Platform final : public Platform {
 public:
  bool FileExists(const std::string& path) override { return files::FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return files::DirectoryExists(path); }
  bool RemoveFile(const std::string& path) override { return files::RemoveFile(path); }
  bool ForceDirectories(const std::string& path) override { return files::ForceDirectories(path); }
  uint32_t FileAttributes(const std::string& path) override { return files::FileAttributes(path); }
  bool ChangeFileAttributes(const std::string& path, uint32_t attributes) override {
    return files::ChangeFileAttributes(path, attributes);
  }
  bool SetFileTime(const std::string& path, const DateTime& local) override {
    return files::SetFileTime(path, local);
  }
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode,
                                 std::string* error) override {
    return files::OpenFile(path, mode, error);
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
      // The settings format drops trailing blanks of a default (leading ones
      // stay), as the system's own settings reader does.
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
    return ReplaceFileContent(file, updated);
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
