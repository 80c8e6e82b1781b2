// The Platform for Linux and other POSIX systems.
//
// Paths: '\' is taken as '/', so the core's Windows-style names work.
// Settings files: the private-profile format of private_profile.h, stored
// in code page 936 (converted with iconv); a write replaces the whole file
// (replace_file.h), following a link to its target and keeping the file's
// permissions, and is refused for a file this process may not write.
// Programs are started by spawning them (the trailing blanks of the file
// name are ignored, the parameter text is split by the command-line rules,
// the working directory is set); the call returns once the program's image
// is running or has failed to start. Windows: no top-level windows exist, except that a test may name a
// folder in Options::window_dir (or the environment variable
// VSU_WINDOW_DIR): a window of class C "exists" while a file named C is in
// that folder. Attributes: read-only is the absence of write permission.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vsu::platform {

class PosixPlatform : public Platform {
 public:
  struct Options {
    // Folder whose file names are the classes of the existing windows; ""
    // takes VSU_WINDOW_DIR from the environment, if set.
    std::string window_dir;
  };

  PosixPlatform();
  explicit PosixPlatform(Options options);

  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool ForceDirectories(const std::string& path) override;
  uint32_t FileAttributes(const std::string& path) override;
  bool ChangeFileAttributes(const std::string& path, uint32_t attributes) override;
  bool SetFileTime(const std::string& path, const DateTime& local) override;
  std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode,
                                 std::string* error = nullptr) override;
  std::string ExecutablePath() override;
  std::string CurrentDirectory() override;
  DriveType DriveTypeOf(const std::string& root) override;
  std::string VolumeLabel(const std::string& root) override;

  std::string ReadProfileText(const std::string& section, const std::string& key,
                               const std::string& default_value,
                               const std::string& file) override;
  bool WriteProfileText(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& file) override;

  void Sleep(uint32_t milliseconds) override;
  DateTime Now() override;
  uint64_t TickCount() override;

  bool StartProgram(uintptr_t owner_window, const std::string& operation,
                    const std::string& file, const std::string& parameters,
                    const std::string& directory, int show_command) override;
  bool FindWindowByClass(const std::string& class_name) override;

  std::string ToUtf8(std::string_view bytes, CodePage page) override;
  std::string FromUtf8(std::string_view text, CodePage page) override;

 private:
  Options options_;
};

// The path with '\' turned into '/'.
std::string NativePath(const std::string& path);

// Converts between encodings with iconv; bytes that cannot be converted
// become '?'. `from` and `to` are iconv names.
std::string ConvertEncoding(std::string_view input, const char* from, const char* to);

// Starts `file` with `args` in `directory`; see PosixPlatform::StartProgram.
bool SpawnDetached(const std::string& file, const std::vector<std::string>& args,
                   const std::string& directory);

}  // namespace vsu::platform
