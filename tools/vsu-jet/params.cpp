// params.cpp — "--param NAME=VALUE" bindings shared by query and exec (see
// commands.h).
#include <cstdio>

#include "commands.h"

namespace vsu::jettool {

bool SplitParams(const Args& a, std::vector<std::string>* positional,
                 std::vector<std::pair<std::string, vsu::jet::Value>>* parameters) {
  for (size_t i = 0; i < a.args.size(); ++i) {
    if (a.args[i] == "--param" && i + 1 < a.args.size()) {
      const std::string& binding = a.args[++i];
      const size_t eq = binding.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fputs("vsu-jet: --param wants NAME=VALUE\n", stderr);
        return false;
      }
      parameters->emplace_back(binding.substr(0, eq),
                               vsu::jet::Value::Text(vsu::jet::ColumnType::kText, binding.substr(eq + 1)));
    } else {
      positional->push_back(a.args[i]);
    }
  }
  return true;
}

}  // namespace vsu::jettool
