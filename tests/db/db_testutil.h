// Helpers shared by the tests of the database access layer.
#pragma once

#include <filesystem>
#include <string>

namespace vsu::db::test {

inline std::string FixtureDir() { return std::string(VSU_SHARED_DIR) + "/fixtures/jet"; }
inline std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }

// "Provider=...;Data Source=<path>" plus `tail` (e.g. the password item).
inline std::string JetString(const std::string& path, const std::string& tail = "") {
  return "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=" + path +
         ";Mode=Share Deny None;Persist Security Info=False" + (tail.empty() ? "" : ";" + tail);
}

// Runs a test body with the current directory changed, and changes it back.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

}  // namespace vsu::db::test
