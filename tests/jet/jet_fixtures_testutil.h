// The Jet 4 fixtures as a parameter list for the tests that read every one
// of them (the peer-reader comparisons).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vsu::jet::jettest {

// Every .mdb file of VSU_SHARED_DIR/fixtures/jet except the Jet 3 ones
// (named "..._jet3.mdb"), sorted by name.
std::vector<std::filesystem::path> Jet4Fixtures();

// A test name for a fixture: its stem with every character other than a
// letter or a digit turned into '_'.
std::string FixtureTestName(const ::testing::TestParamInfo<std::filesystem::path>& info);

}  // namespace vsu::jet::jettest
