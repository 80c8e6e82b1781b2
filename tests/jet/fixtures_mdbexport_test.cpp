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

#include "common/peer_tools.h"
#include "jet/database.h"
#include "jet_fixtures_testutil.h"
#include "mdbexport_testutil.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

class MdbExport : public ::testing::TestWithParam<fs::path> {};

bool MdbToolsInstalled() {
  int st = 0;
  vsu::jet::mdbexport::RunCommand("mdb-export --version >/dev/null 2>&1 && command -v mdb-tables >/dev/null", &st);
  return st == 0;
}

TEST_P(MdbExport, EveryTableReadsLikeMdbExport) {
  if (!MdbToolsInstalled()) VSU_PEER_UNAVAILABLE("mdb-export and mdb-tables (mdbtools)");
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

INSTANTIATE_TEST_SUITE_P(Jet4, MdbExport, ::testing::ValuesIn(vsu::jet::jettest::Jet4Fixtures()),
                         vsu::jet::jettest::FixtureTestName);

}  // namespace
