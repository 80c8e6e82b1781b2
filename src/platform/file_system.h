// file_system.h — the one way the program reaches files and directories.
//
// Every layer that touches the disk (the settings file, the ZIP component,
// the database engine, the update kinds through Platform) goes through the
// File class and the functions of namespace `files` below. They are free
// functions, usable without a Platform object, so that the components and
// their command-line tools stand alone; Platform's file methods forward to
// them. Exactly one implementation is built: posix/posix_file_system.cpp
// or win32/win32_file_system.cpp. Platform conditionals live there, nowhere
// else.
//
// Conventions:
//  - Paths are UTF-8 and may use '\' or '/' as separator; each
//    implementation maps both to its own. Relative paths are taken against
//    the process's current directory.
//  - Attributes are the Windows FILE_ATTRIBUTE_* values (constants below).
//    POSIX maps kAttrReadOnly to the absence of write permission and reports
//    kAttrDirectory; other bits are accepted and ignored.
//  - Nothing here throws for an ordinary failure (missing file, refused
//    write, full disk): results say so. std::bad_alloc may still escape.
//  - Sizes and offsets are 64-bit even in the 32-bit Windows program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/date_time.h"

namespace vsu::platform {

// Windows FILE_ATTRIBUTE_* values, the common currency for attributes.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrVolumeLabel = 0x08;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;
// Returned by FileAttributes when the path does not exist.
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

enum class FileMode {
  kRead,       // existing file, reading only; others may read and write it
  kReadWrite,  // existing file, reading and writing
  kCreate,     // create or truncate, reading and writing
  kCreateNew,  // create, reading and writing; fails when the name exists
};

enum class SeekOrigin { kBegin = 0, kCurrent = 1, kEnd = 2 };

// Part of a file seen in memory (mmap, MapViewOfFile). Changes made
// through a writable view reach the file as the file's own writes do (Flush
// and Close of the file then report on them). The view is unmapped when it
// is destroyed, which must happen before its file is closed or moved.
class MappedView {
 public:
  virtual ~MappedView() = default;
  virtual uint8_t* data() = 0;
  virtual int64_t size() const = 0;
};

// An open file. Not shared between threads. Destroying an open file closes
// it and ignores the result: a writer that must know its data reached the
// disk calls Flush() and Close() and checks both.
class File {
 public:
  virtual ~File() = default;
  // Returns the bytes read (0 at the end of the file) or -1 on error.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Returns the bytes written or -1 on error; a short count means a full
  // disk (or a file-size limit).
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position from the start, or -1 on error.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  // Current size, or -1 on error.
  virtual int64_t Size() = 0;
  // Sets the file's size (grows with zeros or cuts).
  virtual bool SetSize(int64_t size) = 0;
  // Asks the system to put the file's data on the disk (fsync,
  // FlushFileBuffers); false when it reports a failure.
  virtual bool Flush() = 0;
  // Sets the last-write time from a local date-time.
  virtual bool SetLastWriteTime(const DateTime& local) = 0;
  // Closes the file; false when the system reports that data written
  // earlier could not be stored. Every later call fails.
  virtual bool Close() = 0;
  // Maps `size` bytes from `offset` (both within the file's present size):
  // read-only, or writable for a file opened for writing. A writable view
  // has the file's blocks allocated first, so that writing through it
  // cannot run out of disk space. nullptr when no view can be had (no room
  // in a 32-bit address space, a file system without mappings, no disk
  // space for the blocks): the caller then reads or writes the ordinary
  // way. A file cut short by another process while it is mapped may end
  // the process when the view is read past the cut.
  virtual std::unique_ptr<MappedView> Map(int64_t offset, int64_t size, bool writable) {
    (void)offset, (void)size, (void)writable;
    return nullptr;
  }
};

namespace files {

// Opens a file; nullptr on failure, with the reason in *error when given.
// A directory is never opened.
std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode,
                               std::string* error = nullptr);

// True when `path` names an existing regular file (not a directory).
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Deletes a file (never a directory); false when it could not (missing,
// read-only on Windows, refused).
bool RemoveFile(const std::string& path);
// Deletes an empty directory.
bool RemoveEmptyDirectory(const std::string& path);
// Creates `path` with every missing parent; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// kInvalidAttributes when the path does not exist.
uint32_t FileAttributes(const std::string& path);
bool ChangeFileAttributes(const std::string& path, uint32_t attributes);
// Sets the permission bits of a Unix mode (0777 at most) where the file
// system has them; elsewhere a no-op that succeeds.
bool SetUnixPermissions(const std::string& path, uint32_t mode);
// Sets a file's last-write time from a local date-time.
bool SetFileTime(const std::string& path, const DateTime& local);
// A file's last-write time as a local date-time (to the millisecond);
// false when the path does not exist.
bool LastWriteTime(const std::string& path, DateTime* local);
// The last-write time at the file system's full precision, for telling
// whether a file changed (0 when unknown). Not a calendar value.
int64_t FileWriteStamp(const std::string& path);

// Moves `source` into the place of `target` in one step: after a crash the
// target is either the old file or the whole new one (rename over it on
// POSIX, followed by a sync of the directory; MoveFileExW with replace and
// write-through on Windows). The two must be on one volume, which a file
// made beside the target is. On failure the target is as it was and false
// is returned, with the reason in *error when given.
//
// With MoveSync::kAtomic the move is still one step, but the call does not
// wait for it to reach the disk (no sync of the directory on POSIX; on
// Windows, where write-through only matters for a move between volumes,
// both are the same): for writers of many files, where a sync per file
// costs more than the files, and a move lost in a crash leaves the old file.
enum class MoveSync { kDurable, kAtomic };
bool RenameOver(const std::string& source, const std::string& target,
                std::string* error = nullptr, MoveSync sync = MoveSync::kDurable);

// Creates a new file with a name not used yet in the folder of `target`
// ("<target>.<n>.tmp"), for writing the replacement of `target` beside it.
// Its name goes to *temp_path. nullptr on failure, with the reason in
// *error when given.
std::unique_ptr<File> CreateFileBeside(const std::string& target, std::string* temp_path,
                                       std::string* error = nullptr);

// The path with the platform's separator ('/' on POSIX, '\' on Windows).
std::string NativePath(const std::string& path);

}  // namespace files
}  // namespace vsu::platform
