// A fault for tests of file writes: while a FileSizeLimit lives, no file of
// the process may grow past `bytes` (RLIMIT_FSIZE); a write that would
// fails with EFBIG after the bytes below the limit were written, as on a
// full disk. The signal the kernel sends with it is ignored meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vsu::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_limit_;
    limit.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    ::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set (the test should then skip).
  bool active() const { return active_; }

 private:
  struct rlimit saved_limit_ {};
  sighandler_t saved_handler_ = SIG_DFL;
  bool active_ = false;
};

}  // namespace vsu::testing
