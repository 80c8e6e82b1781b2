// The operating-system services the updater uses, behind one interface.
//
// Everything the portable core needs from the machine goes through
// vsu::platform::Platform (files and directories, the private-profile
// settings format, sleeping, the clock, starting programs, finding a window,
// code-page conversion) or through vsu::platform::UserInterface
// (user_interface.h: message boxes, the open-file dialog, message pumping),
// which the front end provides because the console and the Win32 window
// show those differently. The core never includes an OS header.
//
// Implementations: posix/ (Linux; tests and the console program) and win32/
// (the Windows program, wide-character API).
//
// Conventions every implementation keeps:
//  - Text is UTF-8 in both directions. Conversion to code page 936 (GBK) or
//    the OEM code page happens inside the implementation, at the edge.
//  - Paths may use '\' or '/' as separator; each implementation maps both to
//    its own. A relative path is taken against the process's current
//    directory. As on Windows, trailing blanks of a path are ignored when a
//    program is started (the restart names "vornexmain.exe " with a blank).
//  - Files: the File class and the attribute constants of file_system.h;
//    the file methods here forward to the functions there.
//  - No method throws for an ordinary failure of the operation (missing
//    file, refused write): results say so. std::bad_alloc may still escape.
//  - Sizes and offsets are 64-bit even on 32-bit Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "platform/file_system.h"

namespace vsu::platform {

// Show commands for the window of a started program (the Windows values).
inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;

// Maximum characters (bytes of the file's code page) a private-profile read
// returns; longer values are cut, never split inside a double-byte character.
inline constexpr size_t kMaxProfileValue = 2047;

enum class CodePage {
  kAnsi,  // the ANSI code page of the program: 936 (GBK)
  kOem,   // the OEM code page of the machine (936 on a Chinese system)
};

enum class DriveType { kUnknown, kNoRootDir, kRemovable, kFixed, kRemote, kCdRom, kRamDisk };

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Files and directories -------------------------------------------
  // True when `path` names an existing regular file (not a directory).
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Deletes a file; false when it could not (missing, read-only on Windows).
  virtual bool RemoveFile(const std::string& path) = 0;
  // Creates `path` with every missing parent; true when it exists afterwards.
  virtual bool ForceDirectories(const std::string& path) = 0;
  // kInvalidAttributes when the path does not exist.
  virtual uint32_t FileAttributes(const std::string& path) = 0;
  virtual bool ChangeFileAttributes(const std::string& path, uint32_t attributes) = 0;
  // Sets a file's last-write time from a local date-time.
  virtual bool SetFileTime(const std::string& path, const DateTime& local) = 0;
  // Opens a file; nullptr on failure, with the reason in *error when given.
  virtual std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode,
                                         std::string* error = nullptr) = 0;
  // Full path of the running executable.
  virtual std::string ExecutablePath() = 0;
  virtual std::string CurrentDirectory() = 0;
  // Drive of a path's root ("C:\" or "/"), for multi-disk archives.
  virtual DriveType DriveTypeOf(const std::string& root) = 0;
  // Volume label of a drive root; empty when it has none or is unknown.
  virtual std::string VolumeLabel(const std::string& root) = 0;

  // --- Private-profile settings files ----------------------------------
  // The format is private_profile.h's. Sections and keys are matched without
  // regard to ASCII case. The file holds code page 936 text with CRLF line
  // ends. A missing file, section or key gives `default_value`. At most
  // kMaxProfileValue characters.
  virtual std::string ReadProfileText(const std::string& section, const std::string& key,
                                       const std::string& default_value,
                                       const std::string& file) = 0;
  // Sets `key` in `section` to `value`, adding the file, section or key when
  // missing and keeping every other byte of the file. The updated file is
  // written as a new file beside the old one (same folder, a temporary
  // name), flushed to disk, and only then takes the old one's place. False
  // when any step failed (the caller raises "Unable to write to %s"); the
  // old file is then unchanged and no temporary file is left.
  virtual bool WriteProfileText(const std::string& section, const std::string& key,
                                  const std::string& value, const std::string& file) = 0;

  // --- Time -------------------------------------------------------------
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual DateTime Now() = 0;  // local date and time
  // A steady millisecond counter for timers; never goes back.
  virtual uint64_t TickCount() = 0;

  // --- Programs and windows --------------------------------------------
  // Starts the program `file` with the `operation` "open" (or empty, the
  // same), `parameters` as one text that the started program splits by its
  // own rules, the working `directory`, and `show_command` for its window
  // (kSwShowNormal...). `owner_window` is the native handle of the calling
  // window or 0. Does not wait for the program. True when it was started.
  virtual bool StartProgram(uintptr_t owner_window, const std::string& operation,
                            const std::string& file, const std::string& parameters,
                            const std::string& directory, int show_command) = 0;
  // True when a top-level window of the class `class_name` exists in any
  // process (the title is not compared).
  virtual bool FindWindowByClass(const std::string& class_name) = 0;

  // --- Code pages --------------------------------------------------------
  // Bytes in `page` to UTF-8; undecodable bytes become '?'.
  virtual std::string ToUtf8(std::string_view bytes, CodePage page) = 0;
  // UTF-8 to bytes in `page`; characters the page lacks become '?'.
  virtual std::string FromUtf8(std::string_view text, CodePage page) = 0;
};

}  // namespace vsu::platform
