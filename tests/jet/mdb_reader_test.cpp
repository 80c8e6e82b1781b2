// mdb_reader_test.cpp — every table of every Jet 4 fixture (and of the real
// Chinese files in fixtures/jet-cn) reads to the same columns, in the same
// order, and the same values as mdb-reader (npm), a second reader
// independent of mdbtools.
//
// The comparison and its conventions: mdbreader_testutil.h. mdb-reader is
// optional: without node or the module these tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mdbreader_testutil.h"

namespace fs = std::filesystem;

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

class MdbReader : public ::testing::TestWithParam<fs::path> {};

TEST_P(MdbReader, EveryTableReadsLikeMdbReader) {
  std::string why;
  if (!vsu::jet::mdbreader::MdbReaderAvailable(&why)) GTEST_SKIP() << "optional peer reader unavailable: " << why;
  vsu::jet::mdbreader::ExpectFileReadsLikeMdbReader(GetParam().string(), std::string("password"));
}

INSTANTIATE_TEST_SUITE_P(Jet4, MdbReader, ::testing::ValuesIn(Jet4Fixtures()),
                         [](const ::testing::TestParamInfo<fs::path>& i) {
                           std::string n = i.param.stem().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
