// cmd_query.cpp — `vsu-jet query FILE "SELECT ..."`: placeholder until the
// statement layer lands.
#include <cstdio>

#include "commands.h"

namespace vsu::jettool {

int RunQuery(const Args& a) {
  std::fprintf(stderr, "vsu-jet: query is not available yet\n");
  return 2;
}

}  // namespace vsu::jettool
