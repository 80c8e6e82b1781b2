// Buffered file stream: every file the ZIP component reads or writes (the
// archive, its parts, every output file) goes through one of these.
//
// TBufferStream wraps a platform file (platform/file_system.h) in a fixed
// buffer (8192 bytes in the component). State is idle, reading or writing:
//  - reading: buf_[ptr_, end_) are bytes not yet handed out; the wrapped
//    file stands at inner_pos_, which is the end of that buffer load;
//  - writing: buf_[0, ptr_) are bytes not yet written; the wrapped file
//    stands at inner_pos_, where they will go;
//  - idle: the buffer is empty and the logical position is inner_pos_.
// A seek to the present logical position changes nothing; any other seek
// flushes pending writes, moves the wrapped file and empties the buffer.
//
// A writer that must know its data reached the file calls Close() and
// checks it; destroying an open stream writes what is pending and closes the
// file without a word about failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vsu::zip {

inline constexpr size_t kStreamBufferSize = 8192;

enum class OpenMode {
  kRead,    // existing file, read only
  kCreate,  // create or truncate, read and write
  kWrite,   // existing file, read and write, not truncated
};

class TBufferStream {
 public:
  TBufferStream(std::unique_ptr<platform::File> inner, size_t buffer_size);
  virtual ~TBufferStream();
  TBufferStream(const TBufferStream&) = delete;
  TBufferStream& operator=(const TBufferStream&) = delete;

  // Reads up to n bytes; fewer only at the end of the file.
  size_t Read(void* buf, size_t n);
  // Writes up to n bytes; fewer when the file took less than a full buffer.
  size_t Write(const void* buf, size_t n);
  // origin: 0 start, 1 current, 2 end. Returns the new position. Raises
  // EStreamError "\nSeek error" when pending writes cannot be flushed, or for
  // a target before the start, and "Invalid seek origin (n)" for a bad origin.
  int64_t Seek(int64_t offset, int origin);
  uint64_t Position() const;
  uint64_t Size();
  // Sets the size of the file itself.
  void SetSize(uint64_t size);
  // Steps back over the last byte read; EStreamError "Putback overflow" when
  // that byte is no longer in the buffer.
  void PutBack();
  // Writes pending bytes; false when the file took fewer.
  bool Flush();
  // Writes pending bytes and closes the file; false when the file took
  // fewer bytes or the system reports that written data were not stored.
  // Every later read or write fails.
  bool Close();

  bool wrote_something() const { return wrote_; }
  // A view of `size` bytes of the file from `offset` in memory (see
  // platform::File::Map), after pending writes went out; it must be
  // destroyed before the stream is closed. nullptr when none can be had.
  std::unique_ptr<platform::MappedView> Map(uint64_t offset, uint64_t size, bool writable);

 protected:
  std::unique_ptr<platform::File> inner_;
  bool closed_ = false;

 private:
  enum class State { kIdle, kReading, kWriting };
  bool Refill();
  std::vector<uint8_t> buf_;
  size_t ptr_ = 0;
  size_t end_ = 0;
  State state_ = State::kIdle;
  uint64_t inner_pos_ = 0;
  bool wrote_ = false;
};

// Seeks to an absolute 64-bit position; positions beyond what a signed
// offset holds go to the end of the file (reads there give nothing).
void SeekAbsolute(TBufferStream& s, uint64_t pos);
// Moves n bytes forward (at most to the largest signed position).
void SkipForward(TBufferStream& s, uint64_t n);

class TBufferedFileStream : public TBufferStream {
 public:
  // Throws EFOpenError (kRead, kWrite) / EFCreateError (kCreate) when the
  // file cannot be opened.
  TBufferedFileStream(const std::string& path, OpenMode mode, size_t buffer_size = kStreamBufferSize);
  // Takes a file already open for writing (a replacement made beside its
  // target, for instance).
  TBufferedFileStream(std::unique_ptr<platform::File> file, const std::string& path,
                      size_t buffer_size = kStreamBufferSize);
  ~TBufferedFileStream() override;

  const std::string& path() const { return path_; }
  // The file's last-write stamp (platform::files::FileWriteStamp).
  int64_t WriteStamp() const { return platform::files::FileWriteStamp(path_); }
  // Asks the system to put the data on the disk when the stream closes;
  // only takes effect for writing modes.
  void set_flush_on_close(bool on) { flush_on_close_ = on && writable_; }
  // Close() with the flush to disk when it was asked for; false when any
  // part failed.
  bool Close();

 private:
  std::string path_;
  bool writable_ = false;
  bool flush_on_close_ = false;
};

}  // namespace vsu::zip
