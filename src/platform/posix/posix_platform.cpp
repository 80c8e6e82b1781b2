// Files, directories, settings files, time and windows on POSIX.
#include "platform/posix/posix_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/command_line.h"
#include "platform/private_profile.h"

namespace vsu::platform {
namespace {

bool StatPath(const std::string& path, struct stat* st) {
  return ::stat(NativePath(path).c_str(), st) == 0;
}

bool LocalToTimespec(const DateTime& local, struct timespec* ts) {
  if (!IsValid(local)) return false;
  struct tm tm {};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  tm.tm_isdst = -1;
  const time_t t = ::mktime(&tm);
  if (t == static_cast<time_t>(-1) && local.year != 1969) return false;
  ts->tv_sec = t;
  ts->tv_nsec = static_cast<long>(local.millisecond) * 1000000L;
  return true;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return -1;
    auto* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count < 0) return -1;
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                       : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                        : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
  }

  int64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool SetSize(int64_t size) override {
    return size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

  bool Flush() override { return ::fsync(fd_) == 0; }

  bool SetLastWriteTime(const DateTime& local) override {
    struct timespec times[2];
    if (!LocalToTimespec(local, &times[1])) return false;
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    return ::futimens(fd_, times) == 0;
  }

 private:
  int fd_;
};

// Reads a whole file; false when it cannot be read (missing included).
bool ReadWholeFile(const std::string& native, std::string* out) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  *out = buf.str();
  return true;
}

}  // namespace

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

PosixPlatform::PosixPlatform() : PosixPlatform(Options{}) {}

PosixPlatform::PosixPlatform(Options options) : options_(std::move(options)) {
  if (options_.window_dir.empty()) {
    if (const char* env = std::getenv("VSU_WINDOW_DIR")) options_.window_dir = env;
  }
}

bool PosixPlatform::FileExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool PosixPlatform::DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool PosixPlatform::RemoveFile(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, &st) || S_ISDIR(st.st_mode)) return false;
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool PosixPlatform::ForceDirectories(const std::string& path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  if (DirectoryExists(native)) return true;
  // Create each missing component from the top.
  for (size_t pos = native.find('/', 1); ; pos = native.find('/', pos + 1)) {
    const std::string part = pos == std::string::npos ? native : native.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return DirectoryExists(native);
}

uint32_t PosixPlatform::FileAttributes(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, &st)) return kInvalidAttributes;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes == 0 ? kAttrNormal : attributes;
}

bool PosixPlatform::ChangeFileAttributes(const std::string& path, uint32_t attributes) {
  struct stat st {};
  const std::string native = NativePath(path);
  if (::stat(native.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(native.c_str(), mode) == 0;
}

bool PosixPlatform::SetFileTime(const std::string& path, const DateTime& local) {
  struct timespec times[2];
  if (!LocalToTimespec(local, &times[1])) return false;
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

std::unique_ptr<File> PosixPlatform::OpenFile(const std::string& path, FileMode mode,
                                              std::string* error) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead: flags |= O_RDONLY; break;
    case FileMode::kReadWrite: flags |= O_RDWR; break;
    case FileMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error != nullptr) *error = "Is a directory: " + path;
    return nullptr;
  }
  const int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) {
    if (error != nullptr) *error = std::string(std::strerror(errno)) + ": " + path;
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

std::string PosixPlatform::ExecutablePath() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(static_cast<size_t>(n));
  return buf;
}

std::string PosixPlatform::CurrentDirectory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

DriveType PosixPlatform::DriveTypeOf(const std::string& root) {
  return DirectoryExists(root) ? DriveType::kFixed : DriveType::kNoRootDir;
}

std::string PosixPlatform::VolumeLabel(const std::string& /*root*/) { return std::string(); }

std::string PosixPlatform::ReadProfileText(const std::string& section, const std::string& key,
                                            const std::string& default_value,
                                            const std::string& file) {
  std::string content;
  std::string value;
  std::optional<std::string> found;
  if (ReadWholeFile(NativePath(file), &content)) {
    found = ProfileLookup(content, FromUtf8(section, CodePage::kAnsi),
                          FromUtf8(key, CodePage::kAnsi));
  }
  if (found) {
    value = *found;
  } else {
    // As on Windows, trailing blanks of the default are dropped.
    value = FromUtf8(default_value, CodePage::kAnsi);
    while (!value.empty() && value.back() == ' ') value.pop_back();
  }
  return ToUtf8(CutGbk(value, kMaxProfileValue), CodePage::kAnsi);
}

bool PosixPlatform::WriteProfileText(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& file) {
  const std::string native = NativePath(file);
  std::string content;
  if (!ReadWholeFile(native, &content)) {
    if (FileExists(native) || DirectoryExists(native)) return false;  // exists, unreadable
    content.clear();
  }
  const std::string updated =
      ProfileUpdate(content, FromUtf8(section, CodePage::kAnsi), FromUtf8(key, CodePage::kAnsi),
                    FromUtf8(value, CodePage::kAnsi));
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  PosixFile out(fd);
  return out.Write(updated.data(), static_cast<int64_t>(updated.size())) ==
         static_cast<int64_t>(updated.size());
}

void PosixPlatform::Sleep(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

DateTime PosixPlatform::Now() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  const time_t t = ts.tv_sec;
  ::localtime_r(&t, &tm);
  DateTime v;
  v.year = tm.tm_year + 1900;
  v.month = tm.tm_mon + 1;
  v.day = tm.tm_mday;
  v.hour = tm.tm_hour;
  v.minute = tm.tm_min;
  v.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  v.millisecond = static_cast<int>(ts.tv_nsec / 1000000L);
  return v;
}

uint64_t PosixPlatform::TickCount() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool PosixPlatform::StartProgram(uintptr_t /*owner_window*/, const std::string& operation,
                                 const std::string& file, const std::string& parameters,
                                 const std::string& directory, int /*show_command*/) {
  if (!operation.empty() && operation != "open") return false;
  // Windows ignores trailing blanks and dots of a file name.
  std::string program = NativePath(file);
  while (!program.empty() && (program.back() == ' ' || program.back() == '.')) program.pop_back();
  if (program.empty()) return false;
  return SpawnDetached(program, SplitCommandLine(parameters), NativePath(directory));
}

bool PosixPlatform::FindWindowByClass(const std::string& class_name) {
  if (options_.window_dir.empty() || class_name.empty() ||
      class_name.find('/') != std::string::npos || class_name == "." || class_name == "..") {
    return false;
  }
  return FileExists(options_.window_dir + "/" + class_name);
}

}  // namespace vsu::platform
