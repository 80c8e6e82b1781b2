// mdbreader_testutil.cpp — our reading against mdb-reader's (see
// mdbreader_testutil.h).
#include "mdbreader_testutil.h"

#include "common/row_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "jet/database.h"
#include "jet/value_format.h"

namespace fs = std::filesystem;

namespace vsu::jet::mdbreader {

namespace {

// The pipe is read in 64 KiB chunks until end of file. If popen itself fails, *status is -1 and
// the output is empty; otherwise *status is pclose's wait status, which callers only compare with
// zero.
std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Empty fields are kept: "a\t\tb" gives three fields, empty input gives one empty string, and a
// trailing separator gives a trailing empty field. The dump's final newline therefore yields one
// empty line, which the parser skips.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// Each pair of hex digits becomes one byte ("4142" gives "AB"). A lone trailing digit is dropped,
// and std::stoi throws on a non-hex pair.
std::string Unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Only text with a '.' is trimmed, so "3500" stays as it is. "3.5000" becomes "3.5" and "3.0000"
// becomes "3".
std::string NoTrailingZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" to Jet days.
double IsoToDays(const std::string& iso) {
  DateTimeParts p;
  int ms = 0;
  std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &p.year, &p.month, &p.day, &p.hour, &p.minute, &p.second, &ms);
  // Fields that sscanf cannot fill keep their initial values, which leaves ms at 0.
  double d = JoinDateTime(p);
  // The milliseconds push the value away from zero on either side. With 500 ms, d = 2.5 gives
  // about 2.5000058 and d = -1.5 gives about -1.5000058.
  return d < 0 ? d - ms / 86400000.0 : d + ms / 86400000.0;
}

// Whether our value equals mdb-reader's cell.
bool Same(const Value& v, const std::string& cell) {
  // The dump marks null with the single cell "N". Every other cell is a one-character type tag
  // followed by its body.
  if (v.is_null()) return cell == "N";
  if (cell == "N") return false;
  const char tag = cell[0];
  const std::string body = cell.substr(1);
  switch (v.type()) {
    // A boolean cell has no tag and is compared whole, as "1" or "0".
    case ColumnType::kBoolean: return cell == (v.AsBool() ? "1" : "0");
    case ColumnType::kByte: case ColumnType::kInt16: case ColumnType::kInt32:
      return tag == 'X' && body == std::to_string(v.AsInt());
    // The float is widened to double and compared exactly with the parsed JavaScript number.
    case ColumnType::kFloat: return tag == 'X' && std::strtod(body.c_str(), nullptr) == double(v.AsFloat());
    case ColumnType::kDouble: return tag == 'X' && std::strtod(body.c_str(), nullptr) == v.AsDouble();
    // Only mdb-reader's body has its trailing zeros removed here, so our formatted currency must
    // already lack them.
    case ColumnType::kCurrency: return tag == 'X' && NoTrailingZeros(body) == FormatCurrency(v.AsCurrencyScaled());
    case ColumnType::kDecimal: return tag == 'X' && NoTrailingZeros(body) == FormatDecimal(v.AsDecimal());
    case ColumnType::kDateTime:
      // The difference in days times 86400000 gives milliseconds, so the values must agree to
      // within one millisecond.
      return tag == 'D' && std::fabs(IsoToDays(body) - v.AsDateTime()) * 86400000.0 < 1.0;
    // Text arrives hex-encoded and is compared byte for byte after decoding.
    case ColumnType::kText: case ColumnType::kMemo: return tag == 'S' && Unhex(body) == v.AsString();
    case ColumnType::kBinary: case ColumnType::kOle: return tag == 'B' && vsu::AsciiLower(HexBytes(v.AsString())) == body;
    case ColumnType::kGuid: {
      std::string g = vsu::AsciiLower(FormatGuid(v.AsGuid()));
      // The first and last characters of our formatted GUID are cut off. Both sides are
      // lower-cased before comparing.
      return tag == 'G' && vsu::AsciiLower(body) == g.substr(1, g.size() - 2);
    }
    // Any other column type never counts as equal.
    default: return false;
  }
}

}  // namespace

bool MdbReaderAvailable(std::string* why) {
  int st = 0;
  // The output is discarded, so only the exit status of `node --version` matters.
  RunCommand("node --version >/dev/null 2>&1", &st);
  if (st != 0) {
    *why = "node is not installed";
    return false;
  }
  if (!fs::exists(fs::path(VSU_SOURCE_DIR) / "node_modules" / "mdb-reader")) {
    *why = "mdb-reader is not installed in node_modules/ (scripts/setup.d/mdb-reader.sh)";
    return false;
  }
  return true;
}

void ExpectFileReadsLikeMdbReader(const std::string& file, const std::optional<std::string>& password) {
  int st = 0;
  // The dump script receives the file path inside single quotes. A nonzero exit fails the test and
  // prints whatever the script wrote.
  std::string dump = RunCommand("node '" + std::string(VSU_SOURCE_DIR) + "/tests/jet/mdb_reader_dump.mjs' '" + file + "'", &st);
  ASSERT_EQ(st, 0) << dump;
  auto db = Database::Open(file, password);

  // Group mdb-reader's dump by table.
  struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
  };
  std::map<std::string, Table> theirs;
  Table* cur = nullptr;
  // Dump lines are tab-separated. "E" marks an unreadable table, "T" starts a table (hex name),
  // "H" lists hex column names, and "R" gives one row of tagged cells.
  for (const auto& line : Split(dump, '\n')) {
    if (line.empty()) continue;
    auto f = Split(line, '\t');
    if (f[0] == "E") {
      // Tables mdb-reader cannot read (column types it does not know, in
      // some system tables) are compared with mdb-export only.
      std::printf("mdb-reader cannot read table %s: %s\n", Unhex(f.at(1)).c_str(), f.size() > 2 ? f[2].c_str() : "");
      // Clearing cur drops the H and R lines that follow, until the next T line.
      cur = nullptr;
    } else if (f[0] == "T") {
      // operator[] creates the entry, so a repeated T line adds to the same table.
      cur = &theirs[Unhex(f.at(1))];
    } else if (f[0] == "H" && cur) {
      for (size_t i = 1; i < f.size(); ++i) cur->columns.push_back(Unhex(f[i]));
    } else if (f[0] == "R" && cur) {
      cur->rows.emplace_back(f.begin() + 1, f.end());
    }
  }
  // mdb-reader lists the same local tables (it leaves out a few system ones).
  for (const auto& [name, t] : theirs) EXPECT_NE(db->FindTable(name), nullptr) << name;

  for (const auto& [name, t] : theirs) {
    SCOPED_TRACE("table " + name);
    const TableDef& def = db->GetTable(name);
    std::vector<int> where(t.columns.size(), -1);
    // where[k] is our column index for their k-th column. ColumnIndex gives a negative value for
    // an unknown name, which the next line rejects.
    for (size_t k = 0; k < t.columns.size(); ++k) where[k] = def.ColumnIndex(t.columns[k]);
    for (size_t k = 0; k < where.size(); ++k) ASSERT_GE(where[k], 0) << t.columns[k];
    // The counts must match as well, so a column of ours that mdb-reader does not list also fails.
    ASSERT_EQ(t.columns.size(), def.columns.size());
    // mdb-reader lists the columns in the order our definition has them.
    std::vector<std::string> our_columns;
    for (const ColumnDef& c : def.columns) our_columns.push_back(c.name);
    EXPECT_EQ(our_columns, t.columns) << "column order";

    std::vector<std::vector<Value>> ours;
    TableScan scan = db->Scan(def);
    while (scan.Next()) ours.push_back(scan.Row());
    // Row counts must match, and every row of theirs must be as wide as its header, before any
    // matching starts.
    ASSERT_EQ(ours.size(), t.rows.size());
    for (const auto& r : t.rows) ASSERT_EQ(r.size(), t.columns.size());
    // Rows are matched as a multiset. The first callback tells whether their row ti equals our row
    // k, and the second describes an unmatched row of theirs.
    const size_t mismatches = vsu::testing::CountUnmatchedRows(
        t.rows.size(), ours.size(),
        [&](size_t ti, size_t k) {
          const auto& r = t.rows[ti];
          for (size_t i = 0; i < r.size(); ++i)
            if (!Same(ours[k][where[i]], r[i])) return false;
          return true;
        },
        [&](size_t ti) {
          std::string line;
          for (size_t i = 0; i < t.rows[ti].size(); ++i)
            line += t.columns[i] + "=" + t.rows[ti][i].substr(0, 60) + " | ";
          return line;
        },
        "mdb-reader");
    EXPECT_EQ(mismatches, 0u);
  }
}

}  // namespace vsu::jet::mdbreader
