// Starting a program detached from the updater, for
// PosixPlatform::StartProgram.
//
// A double fork: the intermediate child forks the program and exits at
// once, so the program is adopted by init and never becomes a zombie of the
// updater. A close-on-exec pipe carries the exec error back, so the caller
// learns whether the program started.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_platform.h"

namespace vsu::platform {

bool SpawnDetached(const std::string& file, const std::vector<std::string>& args,
                   const std::string& directory) {
  std::vector<std::string> argv_text;
  argv_text.push_back(file);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    const pid_t child = ::fork();
    if (child < 0) {
      const int err = errno;
      (void)!::write(pipe_fds[1], &err, sizeof err);
      ::_exit(1);
    }
    if (child == 0) {
      int err = 0;
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        err = errno;
      } else {
        ::execv(file.c_str(), argv.data());
        err = errno;
      }
      (void)!::write(pipe_fds[1], &err, sizeof err);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = ::read(pipe_fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  // Nothing read: the exec succeeded and closed the pipe.
  return n == 0;
}

}  // namespace vsu::platform
