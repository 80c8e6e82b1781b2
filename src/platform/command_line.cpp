// Command-line splitting; see command_line.h for the rules.
#include "platform/command_line.h"

namespace vsu::platform {
namespace {

bool IsSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  // A NUL ends the text, as it ends a C string.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    // Skip separators and empty quote pairs where an argument would begin.
    while (true) {
      while (i < n && IsSeparator(text[i])) ++i;
      if (i + 1 < n && text[i] == '"' && text[i + 1] == '"') {
        i += 2;
        continue;
      }
      break;
    }
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsSeparator(text[i]))) {
      if (text[i] == '"') {
        quoted = !quoted;
      } else {
        arg.push_back(text[i]);
      }
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace vsu::platform
