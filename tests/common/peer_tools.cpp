// Peer tools (see peer_tools.h).
#include "common/peer_tools.h"

#include <cstdlib>

namespace vsu::testing {

bool InCi() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string value = ci;
  return !value.empty() && value != "0" && value != "false";
}

}  // namespace vsu::testing
