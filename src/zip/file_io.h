// Plain file access for the ZIP component: a FILE* with 64-bit offsets, and
// the few file-system operations the extractor needs (existence, directory
// creation, deletion, attributes and times of files named by UTF-8 paths).
//
// Invariants: paths given here are UTF-8 text with native separators (see
// NativePath); offsets and sizes are 64-bit on every target; no operation here
// throws except RawFile::Open* (EFOpenError / EFCreateError).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vsu::zip {

// A UTF-8 path turned into a std::filesystem::path (wide on Windows).
std::filesystem::path FsPath(const std::string& utf8);

// The component keeps paths with "\" separators; on disk of a POSIX system
// they become "/".
std::string NativePath(const std::string& path);

enum class OpenMode {
  kRead,    // existing file, read only
  kCreate,  // create or truncate, write only
  kWrite,   // existing file, read and write, not truncated
};

// Owns one open FILE*. Reads and writes go straight to the C library, whose
// own buffering is switched off (the component buffers itself).
class RawFile {
 public:
  RawFile(const std::string& path, OpenMode mode);  // throws EFOpenError / EFCreateError
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  size_t Read(void* buf, size_t n);
  size_t Write(const void* buf, size_t n);
  // Absolute seek; false on failure.
  bool SeekTo(uint64_t pos);
  uint64_t Position();
  uint64_t Size();
  // Sets the file's size (extends with zeros or truncates). False on failure.
  bool SetSize(uint64_t size);
  // Hands written data to the operating system and asks it to put them on disk.
  void FlushToDisk();
  const std::string& path() const { return path_; }
  bool writable() const { return mode_ != OpenMode::kRead; }

 private:
  std::FILE* f_ = nullptr;
  std::string path_;
  OpenMode mode_;
};

// ---- File-system helpers (never throw) -----------------------------------

bool FileExists(const std::string& path);        // a regular file (or anything not a directory)
bool DirectoryExists(const std::string& path);
bool CreateDirectories(const std::string& path);  // with missing parents; true when it exists after
bool RemoveFile(const std::string& path);
// Last-write time as seconds since the Unix epoch (0 when unknown).
int64_t FileWriteTime(const std::string& path);
// Last-write time at the file system's full precision, for change detection
// (0 when unknown).
int64_t FileWriteStamp(const std::string& path);
// Sets the last-write time to the given DOS date-time, a local time.
bool SetFileDosTime(const std::string& path, uint32_t dos_date_time);
// Converts a DOS date-time (local) to seconds since the Unix epoch.
int64_t DosDateTimeToUnix(uint32_t dos_date_time);
bool IsReadOnly(const std::string& path);
bool ClearReadOnly(const std::string& path);
// Applies stored attributes. `host` is the high byte of version-made-by.
// On Windows the MS-DOS attribute bits are used; on POSIX the read-only bit
// becomes the absence of write permission, and for Unix hosts (3) the mode in
// the high 16 bits gives the permission bits.
bool ApplyAttributes(const std::string& path, uint32_t external_attributes, unsigned host,
                     bool is_directory);

}  // namespace vsu::zip
