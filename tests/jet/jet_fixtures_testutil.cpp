// The Jet 4 fixtures as test parameters (see jet_fixtures_testutil.h).
#include "jet_fixtures_testutil.h"

#include <algorithm>
#include <cctype>

namespace vsu::jet::jettest {

namespace fs = std::filesystem;

std::vector<fs::path> Jet4Fixtures() {
  std::vector<fs::path> out;
  for (const char* folder : {"jet", "jet-cn"}) {
    for (const auto& e : fs::directory_iterator(fs::path(VSU_SHARED_DIR) / "fixtures" / folder)) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() == ".mdb" && name.find("_jet3") == std::string::npos) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string FixtureTestName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace vsu::jet::jettest
