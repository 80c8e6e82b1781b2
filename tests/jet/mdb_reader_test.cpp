// mdb_reader_test.cpp — every table of every Jet 4 fixture (and of the real
// Chinese files in fixtures/jet-cn) reads to the same columns, in the same
// order, and the same values as mdb-reader (npm), a second reader
// independent of mdbtools.
//
// The comparison and its conventions: mdbreader_testutil.h. mdb-reader is
// optional: without node or the module these tests are skipped.
#include <gtest/gtest.h>

#include "common/peer_tools.h"
#include "jet_fixtures_testutil.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mdbreader_testutil.h"

namespace fs = std::filesystem;

namespace {

class MdbReader : public ::testing::TestWithParam<fs::path> {};

TEST_P(MdbReader, EveryTableReadsLikeMdbReader) {
  std::string why;
  if (!vsu::jet::mdbreader::MdbReaderAvailable(&why)) VSU_PEER_UNAVAILABLE(why);
  vsu::jet::mdbreader::ExpectFileReadsLikeMdbReader(GetParam().string(), std::string("password"));
}

INSTANTIATE_TEST_SUITE_P(Jet4, MdbReader, ::testing::ValuesIn(vsu::jet::jettest::Jet4Fixtures()),
                         vsu::jet::jettest::FixtureTestName);

}  // namespace
