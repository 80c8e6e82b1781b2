// write_testutil.cpp — see write_testutil.h.
#include "write_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "jet/check.h"
#include "jet/database.h"

namespace fs = std::filesystem;

namespace vsu::jet::writetest {

FixtureCopy::FixtureCopy(const std::string& fixture) {
  dir_ = temp_.path();
  const fs::path source = fs::path(VSU_SHARED_DIR) / "fixtures" / fixture;
  path_ = (fs::path(dir_) / source.filename()).string();
  fs::copy_file(source, path_);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
}

FixtureCopy::~FixtureCopy() = default;

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::vector<Value>> ReadRows(const std::string& path, const std::string& table,
                                         const std::optional<std::string>& password) {
  auto db = Database::Open(path, password);
  const TableDef& def = db->GetTable(table);
  std::vector<std::vector<Value>> rows;
  TableScan scan = db->Scan(def);
  while (scan.Next()) rows.push_back(scan.Row());
  return rows;
}

void ExpectCheckClean(const std::string& path, const std::optional<std::string>& password) {
  auto db = Database::Open(path, password);
  CheckReport report = CheckDatabase(*db);
  std::string issues;
  for (const CheckIssue& i : report.errors) issues += i.where + ": " + i.what + "\n";
  EXPECT_TRUE(report.clean()) << issues;
}

}  // namespace vsu::jet::writetest
