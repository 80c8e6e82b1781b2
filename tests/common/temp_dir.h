// TempDir: a fresh folder under the system's temporary folder for one test,
// removed with everything in it when the object goes. Read-only files and
// folders a test leaves behind do not stop the removal. Paths are UTF-8
// with '/' separators on every system.
#pragma once

#include <string>

namespace vsu::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes or reads the file `name` (relative to the folder) as raw bytes.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace vsu::testing
