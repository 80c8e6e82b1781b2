// Runs a script of settings-file reads and writes through a platform layer
// and prints each result, so that the Windows and the POSIX implementation
// can be compared on the same files (scripts/test.d/wine.sh does that).
//
// Script: UTF-8 lines of tab-separated fields, relative to the current
// directory:
//   get <TAB> section <TAB> key <TAB> default <TAB> file
//   put <TAB> section <TAB> key <TAB> value <TAB> file
// Output: one line per script line, "<n> get => [value]" or
// "<n> put => ok|refused", with CR and LF in values shown as \r and \n.
// On Windows the probe also prints, for every get, what the system's own
// GetPrivateProfileStringW answers ("<n> system => [value]"), as a reference.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

std::string Visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

int Run(const char* script_path) {
#ifdef _WIN32
  std::unique_ptr<vsu::platform::Platform> platform = vsu::platform::win32::CreateWin32Platform();
#else
  std::unique_ptr<vsu::platform::Platform> platform = std::make_unique<vsu::platform::PosixPlatform>();
#endif
  std::ifstream script(script_path, std::ios::binary);
  if (!script) {
    std::cerr << "cannot read " << script_path << "\n";
    return 2;
  }
  std::string line;
  int n = 0;
  std::ostringstream out;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++n;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 5) {
      std::cerr << "line " << n << ": expected 5 fields\n";
      return 2;
    }
    if (f[0] == "get") {
      out << n << " get => [" << Visible(platform->ReadProfileText(f[1], f[2], f[3], f[4])) << "]\n";
#ifdef _WIN32
      using vsu::platform::win32::ToWide;
      // The system looks for a name without a path in the Windows folder.
      wchar_t full[MAX_PATH] = {0};
      GetFullPathNameW(vsu::platform::win32::ToWidePath(f[4]).c_str(), MAX_PATH, full, nullptr);
      std::vector<wchar_t> buffer(vsu::platform::kMaxProfileValue + 1, L'\0');
      const DWORD got = GetPrivateProfileStringW(ToWide(f[1]).c_str(), ToWide(f[2]).c_str(),
                                                 ToWide(f[3]).c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()),
                                                 full);
      out << n << " system => ["
          << Visible(vsu::platform::win32::FromWide(std::wstring_view(buffer.data(), got))) << "]\n";
#endif
    } else if (f[0] == "put") {
      out << n << " put => " << (platform->WriteProfileText(f[1], f[2], f[3], f[4]) ? "ok" : "refused")
          << "\n";
    } else {
      std::cerr << "line " << n << ": unknown operation " << f[0] << "\n";
      return 2;
    }
  }
  // Binary output: the same bytes on both systems.
  const std::string text = out.str();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::cerr << "usage: vsu_profile_probe SCRIPT\n";
    return 2;
  }
  return Run(vsu::platform::win32::FromWide(argv[1]).c_str());
}
#else
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vsu_profile_probe SCRIPT\n";
    return 2;
  }
  return Run(argv[1]);
}
#endif
