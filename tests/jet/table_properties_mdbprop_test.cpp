// table_properties_mdbprop_test.cpp — the properties of every table of
// every Jet 4 fixture (and of the Chinese files in fixtures/jet-cn) read
// the same as mdbtools' mdb-prop (1.0.0, as Debian ships it) prints them.
//
// `mdb-prop FILE TABLE` prints each block of the table's LvProp as
// "name: <column, or (none) for the table>" and one "\t<property>: <value>"
// line per property, in an order of its own (a hash table's): blocks are
// compared in stored order, the properties of a block as sorted lines.
// Its value forms, reproduced for the comparison: yes/no as "yes"/"no";
// whole numbers and floating ones as printf "%d" and "%g"; text as is; a
// 16-byte binary named GUID as "{XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX}"
// (its own layout, one dash short); other binary and OLE values as
// "(binary data of length N)".
//
// A table whose MSysObjects row has no LvProp (the system tables) has no
// properties; mdb-prop prints the blob of the catalog row it read before
// for such a table (it keeps the last value of its bound column), so there
// the comparison is that mdb-export shows the row's LvProp empty.
//
// mdbtools is a peer tool (common/peer_tools.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/peer_tools.h"
#include "common/run_command.h"
#include "jet/database.h"
#include "jet/table_properties.h"
#include "jet_fixtures_testutil.h"

namespace fs = std::filesystem;
using namespace vsu::jet;
using vsu::testing::RunCommand;
using vsu::testing::ShellQuote;

namespace {

struct Block {
  std::string name;
  std::vector<std::string> lines;  // sorted
  bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Block& b) {
  os << "\n[" << b.name << "]";
  for (const auto& l : b.lines) os << "\n  " << l;
  return os;
}

std::string MdbPropText(const Property& p) {
  const Value& v = p.value;
  if (v.is_null()) return "";
  char buf[64];
  switch (v.type()) {
    case ColumnType::kBoolean:
      return v.AsBool() ? "yes" : "no";
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
      return std::to_string(v.AsInt());
    case ColumnType::kFloat:
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v.AsFloat()));
      return buf;
    case ColumnType::kDouble:
      std::snprintf(buf, sizeof buf, "%g", v.AsDouble());
      return buf;
    case ColumnType::kText:
    case ColumnType::kMemo:
      return v.AsString();
    case ColumnType::kGuid: {
      const GuidBytes g = v.AsGuid();
      std::snprintf(buf, sizeof buf,
                    "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", g[3],
                    g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12],
                    g[13], g[14], g[15]);
      return buf;
    }
    default: {
      const std::string& s = v.AsString();
      if (p.name == "GUID" && s.size() == 16) {
        const auto* g = reinterpret_cast<const unsigned char*>(s.data());
        std::snprintf(buf, sizeof buf,
                      "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", g[3],
                      g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12],
                      g[13], g[14], g[15]);
        return buf;
      }
      return "(binary data of length " + std::to_string(s.size()) + ")";
    }
  }
}

std::vector<Block> ParseMdbProp(const std::string& out) {
  std::vector<Block> blocks;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.rfind("name: ", 0) == 0) {
      blocks.push_back({line.substr(6), {}});
    } else if (!line.empty() && line[0] == '\t' && !blocks.empty()) {
      blocks.back().lines.push_back(line.substr(1));
    }
  }
  for (Block& b : blocks) std::sort(b.lines.begin(), b.lines.end());
  return blocks;
}

// Whether mdb-export lists the MSysObjects row of table `name` (Type 1)
// with an empty LvProp.
bool LvPropIsEmpty(const std::string& file, const std::string& name) {
  const auto out =
      RunCommand("mdb-export -Q -d '|' -b hex " + ShellQuote(file) + " MSysObjects 2>/dev/null");
  size_t pos = out.out.find('\n');  // after the header
  std::vector<std::string> header;
  {
    const std::string h = out.out.substr(0, pos);
    size_t p = 0;
    while (p <= h.size()) {
      size_t bar = h.find('|', p);
      if (bar == std::string::npos) bar = h.size();
      header.push_back(h.substr(p, bar - p));
      p = bar + 1;
    }
  }
  const auto col = [&](const char* n) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), n) - header.begin());
  };
  const size_t c_name = col("Name"), c_type = col("Type"), c_prop = col("LvProp");
  while (pos != std::string::npos && pos < out.out.size()) {
    size_t nl = out.out.find('\n', pos + 1);
    if (nl == std::string::npos) nl = out.out.size();
    const std::string line = out.out.substr(pos + 1, nl - pos - 1);
    pos = nl;
    std::vector<std::string> f;
    size_t p = 0;
    while (p <= line.size()) {
      size_t bar = line.find('|', p);
      if (bar == std::string::npos) bar = line.size();
      f.push_back(line.substr(p, bar - p));
      p = bar + 1;
    }
    if (f.size() != header.size()) continue;  // a value with the separator in it
    if (f[c_name] == name && f[c_type] == "1") return f[c_prop].empty();
  }
  ADD_FAILURE() << "mdb-export lists no MSysObjects row for table " << name;
  return false;
}

bool MdbPropAvailable() { return RunCommand("command -v mdb-prop >/dev/null 2>&1").exit_code == 0; }

class MdbProp : public ::testing::TestWithParam<fs::path> {};

TEST_P(MdbProp, EveryTablesPropertiesReadLikeMdbProp) {
  if (!MdbPropAvailable()) VSU_PEER_UNAVAILABLE("mdb-prop (package mdbtools) is not installed");
  const std::string file = GetParam().string();
  auto db = Database::Open(file, std::string("password"));
  size_t compared = 0;  // properties compared
  for (const auto& name : db->TableNames(true)) {
    SCOPED_TRACE("table " + name);
    const TableDef& def = db->GetTable(name);
    const TableProperties props = ReadTableProperties(db->pages(), def.tdef_page, name);
    std::vector<Block> ours;
    for (const PropertyBlock& b : props.blocks) {
      Block o{b.name.empty() ? "(none)" : b.name, {}};
      for (const Property& p : b.properties) o.lines.push_back(p.name + ": " + MdbPropText(p));
      std::sort(o.lines.begin(), o.lines.end());
      ours.push_back(std::move(o));
    }
    if (props.blocks.empty()) {
      EXPECT_TRUE(LvPropIsEmpty(file, name));
      continue;
    }
    const auto printed =
        RunCommand("mdb-prop " + ShellQuote(file) + " " + ShellQuote(name) + " 2>/dev/null");
    const std::vector<Block> theirs = ParseMdbProp(printed.out);
    EXPECT_EQ(ours, theirs);
    for (const Block& b : ours) compared += b.lines.size();
  }
  // Every user table made by Access has properties: an empty reading of a
  // file with user tables would be a reader that finds nothing.
  if (!db->TableNames(false).empty()) {
    EXPECT_GT(compared, 0u);
  }
  std::printf("%s: %zu properties compared\n", GetParam().filename().string().c_str(), compared);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MdbProp, ::testing::ValuesIn(vsu::jet::jettest::Jet4Fixtures()),
                         vsu::jet::jettest::FixtureTestName);

}  // namespace
