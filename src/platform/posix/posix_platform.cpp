// Files, directories, settings files, time and windows on POSIX.
#include "platform/posix/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/command_line.h"
#include "platform/private_profile.h"
#include "platform/replace_file.h"

namespace vsu::platform {
namespace {

// Reads a whole file; false when it cannot be read (missing included).
bool ReadWholeFile(const std::string& native, std::string* out) {
  // Binary mode keeps CR LF line ends byte for byte, which the profile parser relies on; any open
  // failure, a missing file included, returns false and leaves *out untouched.
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  // Streaming the whole rdbuf copies the file in one step; an empty file yields an empty string
  // and still counts as read.
  buf << in.rdbuf();
  *out = buf.str();
  return true;
}

}  // namespace

std::string NativePath(const std::string& path) { return files::NativePath(path); }

PosixPlatform::PosixPlatform() : PosixPlatform(Options{}) {}

// An explicit window_dir wins; only an empty one falls back to VSU_WINDOW_DIR. The variable is
// read once here, so later changes to it are not seen, and when it is unset FindWindowByClass
// reports no windows.
PosixPlatform::PosixPlatform(Options options) : options_(std::move(options)) {
  if (options_.window_dir.empty()) {
    if (const char* env = std::getenv("VSU_WINDOW_DIR")) options_.window_dir = env;
  }
}

bool PosixPlatform::FileExists(const std::string& path) { return files::FileExists(path); }

bool PosixPlatform::DirectoryExists(const std::string& path) {
  return files::DirectoryExists(path);
}

bool PosixPlatform::RemoveFile(const std::string& path) { return files::RemoveFile(path); }

bool PosixPlatform::ForceDirectories(const std::string& path) {
  return files::ForceDirectories(path);
}

uint32_t PosixPlatform::FileAttributes(const std::string& path) {
  return files::FileAttributes(path);
}

bool PosixPlatform::ChangeFileAttributes(const std::string& path, uint32_t attributes) {
  return files::ChangeFileAttributes(path, attributes);
}

bool PosixPlatform::SetFileTime(const std::string& path, const DateTime& local) {
  return files::SetFileTime(path, local);
}

std::unique_ptr<File> PosixPlatform::OpenFile(const std::string& path, FileMode mode,
                                              std::string* error) {
  return files::OpenFile(path, mode, error);
}

std::string PosixPlatform::ExecutablePath() {
  std::string buf(4096, '\0');
  // readlink adds no terminating NUL, so the returned count n sets the length; one byte of the
  // buffer is held back. A failure (-1) or an empty result gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string PosixPlatform::CurrentDirectory() {
  std::string buf(4096, '\0');
  // getcwd writes a NUL-terminated path and fails when it does not fit in 4096 bytes, giving an
  // empty string; strlen then trims the buffer to the path.
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

DriveType PosixPlatform::DriveTypeOf(const std::string& root) {
  // Any existing folder counts as a fixed drive, so "/" gives kFixed and a missing mount point
  // gives kNoRootDir.
  return DirectoryExists(root) ? DriveType::kFixed : DriveType::kNoRootDir;
}

std::string PosixPlatform::VolumeLabel(const std::string& /*root*/) { return std::string(); }

std::string PosixPlatform::ReadProfileText(const std::string& section, const std::string& key,
                                            const std::string& default_value,
                                            const std::string& file) {
  std::string content;
  std::string value;
  std::optional<std::string> found;
  // Section and key are converted to the ANSI code page so they compare with the file's raw bytes;
  // an unreadable file behaves like one without the key, so the default is used.
  if (ReadWholeFile(NativePath(file), &content)) {
    found = ProfileLookup(content, FromUtf8(section, CodePage::kAnsi),
                          FromUtf8(key, CodePage::kAnsi));
  }
  if (found) {
    value = *found;
  } else {
    // The settings format drops trailing blanks of a default (leading ones
    // stay), as the Windows implementation does.
    value = FromUtf8(default_value, CodePage::kAnsi);
    while (!value.empty() && value.back() == ' ') value.pop_back();
  }
  // The value, found or default, is cut to kMaxProfileValue bytes without splitting a double-byte
  // character, then converted back to UTF-8 for the caller.
  return ToUtf8(CutGbk(value, kMaxProfileValue), CodePage::kAnsi);
}

bool PosixPlatform::WriteProfileText(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& file) {
  const std::string native = NativePath(file);
  std::string content;
  // A missing file is treated as empty so the update creates it; a path that exists but cannot be
  // read fails rather than being overwritten with only the new entry.
  if (!ReadWholeFile(native, &content)) {
    if (FileExists(native) || DirectoryExists(native)) return false;  // exists, unreadable
    content.clear();
  }
  const std::string updated =
      ProfileUpdate(content, FromUtf8(section, CodePage::kAnsi), FromUtf8(key, CodePage::kAnsi),
                    FromUtf8(value, CodePage::kAnsi));
  // A link is followed: its target gets the new content, the link stays.
  std::string target = native;
  struct stat st {};
  // lstat inspects the link itself; a link whose target cannot be resolved by realpath refuses the
  // write.
  if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr) return false;
    target = resolved;
  }
  // Only a file this process may write is replaced, and the new one keeps
  // its permissions.
  std::optional<uint32_t> mode;
  // A missing target passes no mode to the replacement. An existing one must be writable by this
  // process and passes only its permission bits: st_mode 0100644 gives 0644.
  if (::stat(target.c_str(), &st) == 0) {
    if (::access(target.c_str(), W_OK) != 0) return false;
    mode = static_cast<uint32_t>(st.st_mode & 0777);
  }
  // The target is replaced by a new file renamed over it, so a link stays a link and points at the
  // rewritten file.
  return ReplaceFileContent(target, updated, mode);
}

void PosixPlatform::Sleep(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  // Example: 2500 ms becomes 2 s and 500 * 1000000 ns, keeping tv_nsec under one second.
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // When a signal interrupts the sleep, nanosleep stores the time still left in ts, so the loop
  // resumes with only the remainder; any other error ends the sleep early.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

DateTime PosixPlatform::Now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // localtime_r turns the CLOCK_REALTIME seconds into local calendar fields without shared static
  // storage.
  struct tm tm {};
  const time_t t = ts.tv_sec;
  ::localtime_r(&t, &tm);
  DateTime v;
  v.year = tm.tm_year + 1900;
  v.month = tm.tm_mon + 1;
  v.day = tm.tm_mday;
  v.hour = tm.tm_hour;
  v.minute = tm.tm_min;
  // tm_sec can read 60 during a leap second; it is clamped to 59 to stay in the usual range.
  v.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  // Only whole milliseconds are kept: 123999999 ns gives 123.
  v.millisecond = static_cast<int>(ts.tv_nsec / 1000000L);
  return v;
}

uint64_t PosixPlatform::TickCount() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // CLOCK_MONOTONIC ignores wall-clock changes, so differences between calls measure elapsed time;
  // seconds are widened to 64 bits before the multiply.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool PosixPlatform::StartProgram(uintptr_t /*owner_window*/, const std::string& operation,
                                 const std::string& file, const std::string& parameters,
                                 const std::string& directory, int /*show_command*/) {
  // Only the default verb or "open" is supported; any other verb fails without starting anything.
  if (!operation.empty() && operation != "open") return false;
  // Windows ignores trailing blanks and dots of a file name.
  std::string program = NativePath(file);
  while (!program.empty() && (program.back() == ' ' || program.back() == '.')) program.pop_back();
  // A name made only of blanks and dots, such as " . ", ends up empty and is refused.
  if (program.empty()) return false;
  // The parameter text becomes separate arguments; an empty directory makes SpawnDetached keep the
  // current working directory.
  return SpawnDetached(program, SplitCommandLine(parameters), NativePath(directory));
}

bool PosixPlatform::FindWindowByClass(const std::string& class_name) {
  // Names with '/' or equal to "." or ".." are refused, so the looked-up path always names an
  // entry directly inside window_dir.
  if (options_.window_dir.empty() || class_name.empty() ||
      class_name.find('/') != std::string::npos || class_name == "." || class_name == "..") {
    return false;
  }
  // For window_dir "/tmp/w" and class "Main" this checks "/tmp/w/Main".
  return FileExists(options_.window_dir + "/" + class_name);
}

}  // namespace vsu::platform
