// mdbexport_testutil.cpp — our reading of a table against mdb-export's
// (see mdbexport_testutil.h for the normalisations).
#include "mdbexport_testutil.h"

#include "common/row_match.h"
#include "common/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/value_format.h"

namespace vsu::jet::mdbexport {

namespace {

struct Field {
  std::string text;
  bool quoted = false;
};
using CsvRow = std::vector<Field>;

std::vector<CsvRow> ParseCsv(const std::string& s) {
  std::vector<CsvRow> rows;
  CsvRow row;
  Field f;
  size_t i = 0;
  bool field_started = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' && !field_started) {
      f.quoted = true;
      field_started = true;
      ++i;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            f.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        f.text.push_back(s[i++]);
      }
      continue;
    }
    if (c == ',') {
      row.push_back(std::move(f));
      f = Field();
      field_started = false;
      ++i;
      continue;
    }
    if (c == '\n') {
      row.push_back(std::move(f));
      rows.push_back(std::move(row));
      row.clear();
      f = Field();
      field_started = false;
      ++i;
      continue;
    }
    f.text.push_back(c);
    field_started = true;
    ++i;
  }
  if (field_started || !row.empty()) {
    row.push_back(std::move(f));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string RunCommand(const std::string& cmd, int* status) {
  vsu::testing::CommandResult r = vsu::testing::RunCommand(cmd);
  *status = r.exit_code;
  return r.out;
}

std::string ShellQuote(const std::string& s) { return vsu::testing::ShellQuote(s); }

namespace {

std::string CutAtNul(std::string s) {
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

std::string StripFractionZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string HexDecode(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::string NoDashes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

const char kSkip[] = "\x01skip";

// Our value in mdb-export's conventions (see the file comment).
std::string Ours(const Value& v) {
  if (v.is_null()) return "\x01null";
  char buf[64];
  switch (v.type()) {
    case ColumnType::kText: case ColumnType::kMemo:
      return v.AsString().empty() ? "\x01null" : CutAtNul(v.AsString());
    case ColumnType::kBinary: {
      // mdb-export prints nothing at all when the first byte is zero.
      std::string cut = CutAtNul(v.AsString());
      return cut.empty() && !v.AsString().empty() ? "\x01null" : HexBytes(cut);
    }
    case ColumnType::kOle: return HexBytes(v.AsString());
    case ColumnType::kGuid: return NoDashes(FormatGuid(v.AsGuid()));
    case ColumnType::kCurrency: {
      int64_t s = v.AsCurrencyScaled();
      uint64_t m = s < 0 ? uint64_t(0) - uint64_t(s) : uint64_t(s);
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", s < 0 ? "-" : "", (unsigned long long)(m / 10000),
                    (unsigned long long)(m % 10000));
      return buf;
    }
    case ColumnType::kFloat: std::snprintf(buf, sizeof buf, "%.*g", 6, double(v.AsFloat())); return buf;
    case ColumnType::kDouble: std::snprintf(buf, sizeof buf, "%.*g", 15, v.AsDouble()); return buf;
    case ColumnType::kDecimal: return StripFractionZeros(FormatDecimal(v.AsDecimal()));
    default: return FormatForExport(v);
  }
}

std::string Theirs(const Field& f, ColumnType t) {
  if (!f.quoted && f.text.empty()) return "\x01null";
  switch (t) {
    case ColumnType::kGuid: return NoDashes(HexDecode(f.text));
    case ColumnType::kDateTime:
      if (f.text.find("-00 ") != std::string::npos) return kSkip;
      return f.text;
    case ColumnType::kDecimal: return StripFractionZeros(f.text);
    default: return f.text;
  }
}

}  // namespace

void ExpectTableReadsLikeMdbExport(const std::string& file, Database& db, const std::string& name,
                                   bool check_row_count) {
  SCOPED_TRACE("table " + name);
  int st = 0;
  const TableDef& def = db.GetTable(name);
  std::string csv = RunCommand("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " + ShellQuote(file) + " " +
                            ShellQuote(name) + " 2>/dev/null",
                        &st);
  ASSERT_EQ(st, 0);
  auto rows = ParseCsv(csv);
  ASSERT_FALSE(rows.empty());
  // 1. the same columns in the same order, then values by header name
  std::vector<std::string> our_header, their_header;
  for (const ColumnDef& c : def.columns) our_header.push_back(c.name);
  for (const Field& f : rows[0]) their_header.push_back(f.text);
  EXPECT_EQ(our_header, their_header) << "column order";
  std::vector<int> where(def.columns.size(), -1);
  for (size_t i = 0; i < def.columns.size(); ++i)
    for (size_t k = 0; k < rows[0].size(); ++k)
      if (rows[0][k].text == def.columns[i].name) where[i] = static_cast<int>(k);
  for (size_t i = 0; i < where.size(); ++i) ASSERT_GE(where[i], 0) << "column " << def.columns[i].name;

  std::vector<std::vector<std::string>> ours, theirs;
  TableScan scan = db.Scan(def);
  while (scan.Next()) {
    std::vector<std::string> r;
    for (const auto& v : scan.Row()) r.push_back(Ours(v));
    ours.push_back(std::move(r));
  }
  for (size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), rows[0].size()) << "mdb-export row " << k;
    std::vector<std::string> r;
    for (size_t i = 0; i < def.columns.size(); ++i) r.push_back(Theirs(rows[k][where[i]], def.columns[i].type));
    theirs.push_back(std::move(r));
  }
  ASSERT_EQ(ours.size(), theirs.size());
  // Access keeps the recorded row count exact for user tables only.
  if (check_row_count) {
    EXPECT_EQ(ours.size(), def.row_count) << "row count recorded in the definition";
  }
  // 9. cells mdb-export could not convert take our value.
  for (auto& r : theirs)
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i] == kSkip) r[i] = "\x02";
  // 2. order-free matching: each mdb-export row must match a distinct
  // row of ours; a skipped cell matches anything.
  const size_t mismatches = vsu::testing::CountUnmatchedRows(
      theirs.size(), ours.size(),
      [&](size_t ti, size_t k) {
        const auto& t = theirs[ti];
        for (size_t i = 0; i < t.size(); ++i)
          if (t[i] != "\x02" && t[i] != ours[k][i]) return false;
        return true;
      },
      [&](size_t ti) {
        std::string line;
        for (size_t i = 0; i < theirs[ti].size(); ++i)
          line += def.columns[i].name + "=" + theirs[ti][i].substr(0, 60) + " | ";
        return line;
      },
      "mdb-export");
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace vsu::jet::mdbexport
