// Reading lines with poll(2); see line_reader.h.
#include "frontend/console/line_reader.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

namespace vsu::frontend::console {
namespace {

// Milliseconds on the monotonic clock, so deadlines do not move when the wall clock is set.
long long NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// Takes the text before the first LF and leaves the rest buffered. Text without an LF is returned
// only at the end of input: a buffer "abc" at the end gives the line "abc". A CR before the cut is
// dropped.
bool LineReader::TakeLine(std::string* line) {
  const size_t nl = buffer_.find('\n');
  if (nl == std::string::npos) {
    if (!at_end_ || buffer_.empty()) return false;
    *line = buffer_;
    buffer_.clear();
  } else {
    *line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Lines already buffered are returned before the end is reported. The deadline is fixed once, so
// EINTR retries and partial reads do not lengthen the wait. Poll errors other than EINTR, and read
// errors other than EINTR or EAGAIN, count as the end of input.
LineReader::Result LineReader::ReadLine(int timeout_ms, std::string* line) {
  const long long deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  while (true) {
    if (TakeLine(line)) return Result::kLine;
    if (at_end_) return Result::kEnd;
    int wait = -1;
    if (deadline >= 0) {
      const long long left = deadline - NowMs();
      if (left <= 0) return Result::kTimeout;
      wait = static_cast<int>(left);
    }
    struct pollfd pfd {fd_, POLLIN, 0};
    const int rc = ::poll(&pfd, 1, wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      at_end_ = true;
      continue;
    }
    // A poll result of 0 means the time left ran out with nothing to read.
    if (rc == 0) return Result::kTimeout;
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      at_end_ = true;
    } else if (n == 0) {
      at_end_ = true;
    } else {
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
}

}  // namespace vsu::frontend::console
