// cmd_check.cpp — `vsu-jet check FILE`: placeholder until the checker lands.
#include <cstdio>

#include "commands.h"

namespace vsu::jettool {

int RunCheck(const Args& a) {
  std::fprintf(stderr, "vsu-jet: check is not available yet\n");
  return 2;
}

}  // namespace vsu::jettool
