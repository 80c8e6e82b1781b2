// The output file of one entry, written beside its target under a
// temporary name and moved over the target only after the entry passed its
// check.
//
// Life of one OutputFile:
//   Create  a new file beside the target (platform::files::CreateFileBeside);
//   stream  the entry's bytes go through a TBufferedFileStream over it;
//   Close   pending bytes written, the file closed, both checked;
//   Commit  the temporary file moved over the target in one step
//           (platform::files::RenameOver: rename on POSIX, with a sync of the
//           folder when the move must be durable; replace with
//           write-through on Windows).
// An OutputFile that is not committed removes its temporary file when it is
// destroyed, whatever ended the entry.
//
// Invariants: the target is never opened for writing; until Commit it is
// exactly as it was, and a failed Commit leaves it so (its read-only
// attribute, when Commit had to clear it, is given back).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/buffered_stream.h"

namespace vsu::zip {

class OutputFile {
 public:
  // Makes the temporary file beside `target`; false when it cannot be made.
  bool Create(const std::string& target);
  ~OutputFile();

  TBufferedFileStream& stream() { return *stream_; }
  const std::string& temp_path() const { return temp_; }
  // Writes what is pending and closes the file; false when a write fell
  // short or the system reports that the data were not stored.
  bool Close();
  // Moves the closed temporary file over the target. With
  // `clear_read_only`, a read-only target loses that attribute first (and
  // gets it back when the move fails). With `durable` the call returns once
  // the move is on the disk; otherwise the move is one step all the same,
  // and reaches the disk with the system's next write-back. False when the
  // target stays.
  bool Commit(bool clear_read_only, bool durable, std::string* error);
  // Closes and removes the temporary file (also done on destruction).
  void Discard();

 private:
  std::string target_;
  std::string temp_;
  std::unique_ptr<TBufferedFileStream> stream_;
  bool committed_ = false;
};

// Tests only: every output file made from now on is handed to `wrapper`,
// and the file it returns is written instead (for planting a refused write,
// sync or close). An empty function ends it.
using OutputFileWrapperForTest =
    std::function<std::unique_ptr<platform::File>(std::unique_ptr<platform::File>)>;
void SetOutputFileWrapperForTest(OutputFileWrapperForTest wrapper);

}  // namespace vsu::zip
