// Files and directories on POSIX: file descriptors, stat, rename. See
// platform/file_system.h.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/file_system.h"

namespace vsu::platform {
namespace {

bool StatPath(const std::string& path, struct stat* st) {
  return ::stat(files::NativePath(path).c_str(), st) == 0;
}

std::string ErrnoText(int code, const std::string& path) {
  return std::string(std::strerror(code)) + ": " + path;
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

class PosixView : public MappedView {
 public:
  PosixView(void* base, size_t length, size_t skew, int64_t size)
      : base_(static_cast<uint8_t*>(base)), length_(length), skew_(skew), size_(size) {}
  ~PosixView() override { ::munmap(base_, length_); }
  PosixView(const PosixView&) = delete;
  PosixView& operator=(const PosixView&) = delete;
  uint8_t* data() override { return base_ + skew_; }
  int64_t size() const override { return size_; }

 private:
  uint8_t* base_;
  size_t length_;
  size_t skew_;  // from the page boundary the mapping starts at to `offset`
  int64_t size_;
};

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int64_t Read(void* buffer, int64_t count) override {
    return Transfer(static_cast<char*>(buffer), count, [](int fd, char* p, size_t n) { return ::read(fd, p, n); });
  }

  int64_t Write(const void* buffer, int64_t count) override {
    return Transfer(const_cast<char*>(static_cast<const char*>(buffer)), count,
                    [](int fd, char* p, size_t n) { return ::write(fd, p, n); });
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (fd_ < 0) return -1;
    const int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                       : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                        : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
  }

  int64_t Size() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool SetSize(int64_t size) override {
    return fd_ >= 0 && size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

  bool Flush() override { return fd_ >= 0 && ::fsync(fd_) == 0; }

  bool SetLastWriteTime(const DateTime& local) override {
    struct timespec times[2];
    if (fd_ < 0 || !LocalToTimespec(local, &times[1])) return false;
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    return ::futimens(fd_, times) == 0;
  }

  std::unique_ptr<MappedView> Map(int64_t offset, int64_t size, bool writable) override {
    struct stat st {};
    if (fd_ < 0 || offset < 0 || size <= 0 || ::fstat(fd_, &st) != 0 ||
        size > static_cast<int64_t>(st.st_size) - offset) {
      return nullptr;
    }
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    const int64_t start = offset / page * page;
    const uint64_t length = static_cast<uint64_t>(offset - start) + static_cast<uint64_t>(size);
    if (length > SIZE_MAX) return nullptr;
    // Blocks allocated now cannot fail to be found when the pages are
    // written back (which would end the process, not return an error).
    if (writable &&
        ::posix_fallocate(fd_, static_cast<off_t>(offset), static_cast<off_t>(size)) != 0) {
      return nullptr;
    }
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* base = ::mmap(nullptr, static_cast<size_t>(length), protection, MAP_SHARED, fd_,
                        static_cast<off_t>(start));
    if (base == MAP_FAILED) return nullptr;
    ::madvise(base, static_cast<size_t>(length), MADV_SEQUENTIAL);
    return std::make_unique<PosixView>(base, static_cast<size_t>(length),
                                       static_cast<size_t>(offset - start), size);
  }

  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone after close() even when it reports EINTR.
    return ::close(fd) == 0;
  }

 private:
  // Repeats `op` until `count` bytes moved, the end of the file, or an
  // error; interrupted calls are retried. Returns the bytes moved, or -1
  // when the first call failed.
  template <class Op>
  int64_t Transfer(char* p, int64_t count, Op op) {
    if (count < 0 || fd_ < 0) return -1;
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = op(fd_, p + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int fd_;
};

// Makes a rename in `dir` durable.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string ParentOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

}  // namespace

namespace files {

std::string NativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode, std::string* error) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead: flags |= O_RDONLY; break;
    case FileMode::kReadWrite: flags |= O_RDWR; break;
    case FileMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  const std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error != nullptr) *error = "Is a directory: " + path;
    return nullptr;
  }
  const int fd = ::open(native.c_str(), flags, 0666);
  if (fd < 0) {
    if (error != nullptr) *error = ErrnoText(errno, path);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  struct stat st {};
  if (::lstat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) { return ::rmdir(NativePath(path).c_str()) == 0; }

bool ForceDirectories(const std::string& path) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  if (DirectoryExists(native)) return true;
  // Create each missing component from the top.
  for (size_t pos = native.find('/', 1);; pos = native.find('/', pos + 1)) {
    const std::string part = pos == std::string::npos ? native : native.substr(0, pos);
    if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return DirectoryExists(native);
}

uint32_t FileAttributes(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, &st)) return kInvalidAttributes;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  return attributes == 0 ? kAttrNormal : attributes;
}

bool ChangeFileAttributes(const std::string& path, uint32_t attributes) {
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

bool SetUnixPermissions(const std::string& path, uint32_t mode) {
  return ::chmod(NativePath(path).c_str(), static_cast<mode_t>(mode & 0777)) == 0;
}

bool SetFileTime(const std::string& path, const DateTime& local) {
  struct timespec times[2];
  if (!LocalToTimespec(local, &times[1])) return false;
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  return ::utimensat(AT_FDCWD, NativePath(path).c_str(), times, 0) == 0;
}

bool LastWriteTime(const std::string& path, DateTime* local) {
  struct stat st {};
  struct tm tm {};
  if (!StatPath(path, &st) || ::localtime_r(&st.st_mtim.tv_sec, &tm) == nullptr) return false;
  // A leap second reads as the last second of its minute.
  const int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  *local = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, second,
                    static_cast<int>(st.st_mtim.tv_nsec / 1000000)};
  return true;
}

int64_t FileWriteStamp(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, &st)) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool RenameOver(const std::string& source, const std::string& target, std::string* error,
                MoveSync sync) {
  const std::string from = NativePath(source);
  const std::string to = NativePath(target);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (error != nullptr) *error = ErrnoText(errno, target);
    return false;
  }
  if (sync == MoveSync::kDurable) SyncDirectory(ParentOf(to));
  return true;
}

}  // namespace files
}  // namespace vsu::platform
