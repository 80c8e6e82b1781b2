// VornexSysUp for the console: the updater's program on POSIX systems.
// Takes the same command line as the Windows program (argument 1 the update
// keyword, arguments 2 to 4 handed back on restart), reads answers and
// commands from standard input and writes the window to standard output.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/console/console_host.h"
#include "platform/posix/posix_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> params(argv, argv + argc);
  vsu::platform::PosixPlatform platform;
  vsu::frontend::console::ConsoleHost host(platform, STDIN_FILENO, stdout);
  return host.Run(params);
}
