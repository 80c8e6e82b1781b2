// Running a shell command from a test and collecting its output (POSIX
// only: popen and the shell's quoting; the Windows test run leaves out every
// test that starts a program).
#pragma once

#include <string>

namespace vsu::testing {

struct CommandResult {
  int exit_code = -1;  // -1 when the command could not run or ended by a signal
  std::string out;     // standard output
};

// Runs `command` with /bin/sh and reads its standard output to the end.
CommandResult RunCommand(const std::string& command);

// `text` as one single-quoted shell word.
std::string ShellQuote(const std::string& text);

}  // namespace vsu::testing
