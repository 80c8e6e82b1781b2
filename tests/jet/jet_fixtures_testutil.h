// The Jet 4 fixtures as a parameter list for the tests that read every one
// of them (the peer-reader comparisons).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vsu::jet::jettest {

// The Jet 4 files of VSU_SHARED_DIR/fixtures/jet (every .mdb file but the
// Jet 3 ones, named "..._jet3.mdb") and the real Chinese files of
// fixtures/jet-cn (sort order 2052, tables made and altered by programs),
// sorted by path.
std::vector<std::filesystem::path> Jet4Fixtures();

// A test name for a fixture: its stem with every character other than a
// letter or a digit turned into '_'.
std::string FixtureTestName(const ::testing::TestParamInfo<std::filesystem::path>& info);

}  // namespace vsu::jet::jettest
