// Runs a script of platform-layer calls and prints each result, so that the
// Windows implementation (under Wine) and the POSIX one can be compared on
// the same files: scripts/test.d/wine.sh runs the same script through both
// and requires the same answers and the same files afterwards.
//
// Script: UTF-8 lines of tab-separated fields; paths are relative to the
// current directory and may use '\' or '/'. Operations:
//   get  section key default file     settings-file read
//   put  section key value file       settings-file write
//   toutf8 HEX                        code page 936 bytes to UTF-8
//   fromutf8 TEXT                     UTF-8 to code page 936 bytes (hex)
//   mkdirs PATH | exists PATH | delete PATH | attrs PATH
//   readonly PATH 0|1                 sets or clears the read-only attribute
//   write PATH TEXT | append PATH TEXT | read PATH | setsize PATH N
//   settime PATH YYYY MM DD hh mm ss  last-write time, local
// Output: "<line> <op> => <result>", one line per operation.
// On Windows every "get" is followed by "<line> system => [value]": what the
// system's own GetPrivateProfileStringW answers, for comparison.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/win32/windows_api.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

namespace {

using vsu::platform::CodePage;
using vsu::platform::FileMode;
using vsu::platform::Platform;
using vsu::platform::SeekOrigin;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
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

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

std::string WriteText(Platform& platform, const std::string& path, const std::string& text,
                      bool append) {
  std::unique_ptr<vsu::platform::File> file =
      platform.OpenFile(path, append ? FileMode::kReadWrite : FileMode::kCreate, nullptr);
  if (!file) return "fail";
  if (append && file->Seek(0, SeekOrigin::kEnd) < 0) return "seek-fail";
  const int64_t n = file->Write(text.data(), static_cast<int64_t>(text.size()));
  if (!file->Flush()) return "flush-fail";
  return "wrote " + std::to_string(n) + ", size " + std::to_string(file->Size());
}

std::string ReadText(Platform& platform, const std::string& path) {
  std::unique_ptr<vsu::platform::File> file = platform.OpenFile(path, FileMode::kRead, nullptr);
  if (!file) return "fail";
  std::string content(static_cast<size_t>(std::max<int64_t>(file->Size(), 0)), '\0');
  const int64_t n = file->Read(content.data(), static_cast<int64_t>(content.size()));
  if (n < 0) return "read-fail";
  content.resize(static_cast<size_t>(n));
  return "[" + Visible(content) + "]";
}

std::string Run(Platform& platform, const std::vector<std::string>& f) {
  const std::string& op = f[0];
  auto need = [&](size_t n) {
    if (f.size() != n) throw std::runtime_error(op + " takes " + std::to_string(n - 1) + " fields");
  };
  if (op == "get") {
    need(5);
    return "[" + Visible(platform.ReadProfileText(f[1], f[2], f[3], f[4])) + "]";
  }
  if (op == "put") {
    need(5);
    return platform.WriteProfileText(f[1], f[2], f[3], f[4]) ? "ok" : "refused";
  }
  if (op == "toutf8") {
    need(2);
    return "[" + Visible(platform.ToUtf8(Unhex(f[1]), CodePage::kAnsi)) + "]";
  }
  if (op == "fromutf8") {
    need(2);
    return Hex(platform.FromUtf8(f[1], CodePage::kAnsi));
  }
  if (op == "mkdirs") {
    need(2);
    return platform.ForceDirectories(f[1]) ? "ok" : "fail";
  }
  if (op == "exists") {
    need(2);
    return platform.FileExists(f[1]) ? "file" : platform.DirectoryExists(f[1]) ? "directory" : "none";
  }
  if (op == "delete") {
    need(2);
    return platform.RemoveFile(f[1]) ? "ok" : "fail";
  }
  if (op == "attrs") {
    need(2);
    const uint32_t a = platform.FileAttributes(f[1]);
    if (a == vsu::platform::kInvalidAttributes) return "invalid";
    // The bits both systems keep: read-only and directory.
    return std::to_string(a & (vsu::platform::kAttrReadOnly | vsu::platform::kAttrDirectory));
  }
  if (op == "readonly") {
    need(3);
    const uint32_t a = f[2] == "1" ? vsu::platform::kAttrReadOnly : vsu::platform::kAttrNormal;
    return platform.ChangeFileAttributes(f[1], a) ? "ok" : "fail";
  }
  if (op == "write" || op == "append") {
    need(3);
    return WriteText(platform, f[1], f[2], op == "append");
  }
  if (op == "read") {
    need(2);
    return ReadText(platform, f[1]);
  }
  if (op == "setsize") {
    need(3);
    std::unique_ptr<vsu::platform::File> file = platform.OpenFile(f[1], FileMode::kReadWrite, nullptr);
    if (!file) return "fail";
    if (!file->SetSize(std::stoll(f[2]))) return "setsize-fail";
    return "size " + std::to_string(file->Size());
  }
  if (op == "settime") {
    need(8);
    vsu::DateTime t;
    t.year = std::stoi(f[2]);
    t.month = std::stoi(f[3]);
    t.day = std::stoi(f[4]);
    t.hour = std::stoi(f[5]);
    t.minute = std::stoi(f[6]);
    t.second = std::stoi(f[7]);
    return platform.SetFileTime(f[1], t) ? "ok" : "fail";
  }
  throw std::runtime_error("unknown operation " + op);
}

int RunScript(const char* script_path) {
#ifdef _WIN32
  std::unique_ptr<Platform> platform = vsu::platform::win32::CreateWin32Platform();
#else
  std::unique_ptr<Platform> platform = std::make_unique<vsu::platform::PosixPlatform>();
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
    try {
      out << n << " " << f[0] << " => " << Run(*platform, f) << "\n";
    } catch (const std::exception& error) {
      std::cerr << "line " << n << ": " << error.what() << "\n";
      return 2;
    }
#ifdef _WIN32
    if (f[0] == "get") {
      using vsu::platform::win32::ToWide;
      // The system looks for a name without a path in the Windows folder.
      wchar_t full[MAX_PATH] = {0};
      GetFullPathNameW(vsu::platform::win32::ToWidePath(f[4]).c_str(), MAX_PATH, full, nullptr);
      std::vector<wchar_t> buffer(vsu::platform::kMaxProfileValue + 1, L'\0');
      const DWORD got = GetPrivateProfileStringW(ToWide(f[1]).c_str(), ToWide(f[2]).c_str(),
                                                 ToWide(f[3]).c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), full);
      out << n << " system => ["
          << Visible(vsu::platform::win32::FromWide(std::wstring_view(buffer.data(), got))) << "]\n";
    }
#endif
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
    std::cerr << "usage: vsu_platform_probe SCRIPT\n";
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF
  return RunScript(vsu::platform::win32::FromWide(argv[1]).c_str());
}
#else
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vsu_platform_probe SCRIPT\n";
    return 2;
  }
  return RunScript(argv[1]);
}
#endif
