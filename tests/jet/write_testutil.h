// write_testutil.h — helpers for the writer tests: a private copy of a
// fixture in a fresh temporary folder, file bytes, folder listings, rows
// as read back, and the integrity check as a test expectation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "jet/value.h"

namespace vsu::jet::writetest {

// A temporary folder holding a writable copy of fixtures/jet-style file
// `fixture` (a path under VSU_SHARED_DIR/fixtures); removed with the object.
class FixtureCopy {
 public:
  explicit FixtureCopy(const std::string& fixture_relative_path);
  ~FixtureCopy();
  FixtureCopy(const FixtureCopy&) = delete;
  FixtureCopy& operator=(const FixtureCopy&) = delete;
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  vsu::testing::TempDir temp_;
  std::string dir_;
  std::string path_;
};

std::vector<uint8_t> FileBytes(const std::string& path);
// Names of the entries of `dir`, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Every row of `table`, as our reader reads it.
std::vector<std::vector<Value>> ReadRows(const std::string& path, const std::string& table,
                                         const std::optional<std::string>& password = std::nullopt);
// The integrity check finds no damage (gtest failure listing the issues).
void ExpectCheckClean(const std::string& path, const std::optional<std::string>& password = std::nullopt);

}  // namespace vsu::jet::writetest
