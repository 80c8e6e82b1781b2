// Settings files are outside input: any bytes must parse, and an update must
// keep the rest of the file and read back as the value written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Layout: one byte giving the length of the section name, one giving the
  // key's length, the names, then the file's bytes.
  if (size < 2) return 0;
  size_t section_len = data[0] % 16, key_len = data[1] % 16;
  if (size < 2 + section_len + key_len) return 0;
  std::string_view section(reinterpret_cast<const char*>(data) + 2, section_len);
  std::string_view key(reinterpret_cast<const char*>(data) + 2 + section_len, key_len);
  std::string_view content(reinterpret_cast<const char*>(data) + 2 + section_len + key_len,
                           size - 2 - section_len - key_len);

  (void)vsu::platform::ProfileLookup(content, section, key);
  (void)vsu::platform::CutGbk(content, 2047);

  // Names and values that a caller can really write: no line breaks, no
  // brackets or '=' in names, no blanks at the ends (the format drops them).
  auto usable = [](std::string_view s, bool is_name) {
    if (s.empty()) return false;
    if (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' || s.back() == '\t') return false;
    for (unsigned char c : s) {
      if (c == '\r' || c == '\n' || c == 0) return false;
      if (is_name && (c == '[' || c == ']' || c == '=' || c == ';')) return false;
    }
    return true;
  };
  if (!usable(section, true) || !usable(key, true)) return 0;
  const std::string value = "v=1 \xC4\xE3";
  std::string updated = vsu::platform::ProfileUpdate(content, section, key, value);
  auto back = vsu::platform::ProfileLookup(updated, section, key);
  if (!back || *back != value) std::abort();
  return 0;
}
