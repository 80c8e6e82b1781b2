// layering_test.cpp — the engine's files include only files of lower layers.
//
// Inside src/jet every unit (a .h and its .cpp) sits on one layer of the
// table below; a file may include its own header and headers of lower
// layers only, never one of its own layer or above. A unit missing from the
// table fails the test, so a new file is placed deliberately.
// (scripts/check-layers.py checks the same between the folders of src/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest first; units on one line are peers and do not include each other.
const std::vector<std::vector<std::string>> kLayers = {
    {"jet_error", "value", "text_codec", "collation", "sql_ast", "sql_lexer"},
    {"value_format", "text_rules", "sql_parser"},
    {"page_file", "page_writer"},
    {"data_page"},
    {"data_page_edit"},
    {"usage_map", "usage_map_edit", "long_value", "index_page"},
    {"write_txn"},
    {"table_def"},
    {"row", "row_encoder", "value_convert", "long_value_writer", "index_key", "index_reader"},
    {"table_scan", "index_builder"},
    {"index_maintenance"},
    {"table_writer"},
    {"catalog", "table_properties"},
    {"database"},
    {"check", "expression", "stored_query"},
    {"column_rules"},
    {"query"},
    {"write_statement"},
};

TEST(Layering, EngineIncludesPointDown) {
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < kLayers.size(); ++i)
    for (const std::string& unit : kLayers[i]) rank[unit] = i;

  const std::regex include(R"re(^\s*#\s*include\s+"jet/([a-z0-9_]+)\.h")re");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(VSU_SOURCE_DIR) / "src" / "jet")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    const std::string unit = e.path().stem().string();
    const auto here = rank.find(unit);
    if (here == rank.end()) {
      ADD_FAILURE() << e.path().filename() << " is on no layer of kLayers";
      continue;
    }
    std::ifstream in(e.path());
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      std::smatch m;
      if (!std::regex_search(line, m, include) || m[1] == unit) continue;
      const auto target = rank.find(m[1]);
      if (target == rank.end()) {
        ADD_FAILURE() << e.path().filename() << ":" << n << " includes jet/" << m[1]
                      << ".h, which is on no layer";
      } else if (target->second >= here->second) {
        ADD_FAILURE() << e.path().filename() << ":" << n << " includes jet/" << m[1]
                      << ".h, which is not below " << unit;
      }
    }
  }
  EXPECT_GT(files, 40u);
}

}  // namespace
