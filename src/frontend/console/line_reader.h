// Line input from a file descriptor with an optional time limit, so the
// console can wait for a command and for the window's timer at once.
//
// Owns its buffer, not the descriptor. Lines end at LF; a CR before it is
// dropped; a last line without LF is still a line. After the end of input
// every call reports kEnd.
#pragma once

#include <string>

namespace vsu::frontend::console {

class LineReader {
 public:
  enum class Result { kLine, kTimeout, kEnd };

  explicit LineReader(int fd) : fd_(fd) {}
  // Waits at most `timeout_ms` (negative: without limit) for a whole line.
  Result ReadLine(int timeout_ms, std::string* line);

 private:
  bool TakeLine(std::string* line);

  int fd_;
  std::string buffer_;
  bool at_end_ = false;
};

}  // namespace vsu::frontend::console
