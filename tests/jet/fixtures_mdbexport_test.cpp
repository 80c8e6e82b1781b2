// fixtures_mdbexport_test.cpp — every table of every Jet 4 fixture (and of
// the real Chinese files in fixtures/jet-cn) reads to the same columns, in
// the same order, and the same values as mdbtools' mdb-export (1.0.0, as
// Debian ships it).
//
// The comparison and its normalisations: mdbexport_testutil.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "mdbexport_testutil.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

// The Jet 4 files of fixtures/jet and the real Chinese files of
// fixtures/jet-cn (sort order 2052, tables made and altered by programs).
std::vector<fs::path> Jet4Fixtures() {
  std::vector<fs::path> out;
  for (const char* folder : {"jet", "jet-cn"}) {
    for (const auto& e : fs::directory_iterator(fs::path(VSU_SHARED_DIR) / "fixtures" / folder)) {
      auto name = e.path().filename().string();
      if (e.path().extension() == ".mdb" && name.find("_jet3") == std::string::npos) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class MdbExport : public ::testing::TestWithParam<fs::path> {};

TEST(MdbExportTool, IsInstalled) {
  int st = 0;
  vsu::jet::mdbexport::RunCommand("mdb-export --version 2>&1", &st);
  ASSERT_EQ(st, 0) << "mdb-export (mdbtools) is required for these tests; CI installs it";
}

TEST_P(MdbExport, EveryTableReadsLikeMdbExport) {
  const std::string file = GetParam().string();
  auto db = Database::Open(file, std::string("password"));

  // The table lists agree (mdb-tables -S lists system tables too).
  int st = 0;
  std::string listing = vsu::jet::mdbexport::RunCommand("mdb-tables -S -1 " + vsu::jet::mdbexport::ShellQuote(file), &st);
  ASSERT_EQ(st, 0);
  std::set<std::string> theirs_tables;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t nl = listing.find('\n', pos);
    if (nl == std::string::npos) nl = listing.size();
    if (nl > pos) theirs_tables.insert(listing.substr(pos, nl - pos));
    pos = nl + 1;
  }
  std::set<std::string> our_tables;
  for (const auto& n : db->TableNames(true)) our_tables.insert(n);
  EXPECT_EQ(our_tables, theirs_tables);

  for (const auto& name : db->TableNames(true)) {
    // Access keeps the recorded row count exact for user tables only.
    vsu::jet::mdbexport::ExpectTableReadsLikeMdbExport(
        file, *db, name, db->catalog().Find(name)->kind == ObjectKind::kTable);
  }
}

INSTANTIATE_TEST_SUITE_P(Jet4, MdbExport, ::testing::ValuesIn(Jet4Fixtures()),
                         [](const ::testing::TestParamInfo<fs::path>& i) {
                           std::string n = i.param.stem().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
