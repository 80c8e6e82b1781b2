// UTF-8 text and std::filesystem paths. The project's paths are UTF-8
// everywhere; a path made from a narrow string would be read in the ANSI
// code page on Windows, so tests convert through these.
#pragma once

#include <filesystem>
#include <string>

namespace vsu::testing {

inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8 with '/' separators on every system.
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vsu::testing
