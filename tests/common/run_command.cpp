// Running shell commands from tests (see run_command.h).
#include "common/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace vsu::testing {

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns the wait status. Only a normal exit sets exit_code, so a command ended by a
  // signal keeps -1.
  if (status != -1 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Each single quote ends the quoted word, adds an escaped quote and opens a new quoted word.
    // For example, it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted.push_back(c);
  }
  return quoted + "'";
}

}  // namespace vsu::testing
