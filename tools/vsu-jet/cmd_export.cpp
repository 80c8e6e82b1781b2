// cmd_export.cpp — `vsu-jet export FILE TABLE`: the table as CSV.
//
// A header row of column names, then one line per row, fields separated by
// commas, lines ended by "\n". Text and memo values are always quoted with
// '"' and inner quotes doubled; other fields are never quoted: dates
// "yyyy-mm-dd hh:mm:ss", booleans 1/0, binary and OLE as upper-case hex,
// GUIDs in braces, numbers in their shortest exact form; null is an empty
// field. Output is buffered and written in large blocks; memory use does
// not depend on the number of rows.
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/database.h"
#include "jet/value_format.h"

namespace vsu::jettool {

namespace {

void AppendQuoted(const std::string& s, std::string& out) {
  out.push_back('"');
  size_t from = 0;
  for (;;) {
    size_t q = s.find('"', from);
    if (q == std::string::npos) break;
    out.append(s, from, q + 1 - from);
    out.push_back('"');
    from = q + 1;
  }
  out.append(s, from, std::string::npos);
  out.push_back('"');
}

void AppendName(const std::string& s, std::string& out) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) out += s;
  else AppendQuoted(s, out);
}

bool Flush(std::string& buf) {
  bool ok = std::fwrite(buf.data(), 1, buf.size(), stdout) == buf.size();
  buf.clear();
  return ok;
}

}  // namespace

int RunExport(const Args& a) {
  if (a.args.size() != 2) {
    std::fputs("usage: vsu-jet export FILE TABLE\n", stderr);
    return 2;
  }
  auto db = vsu::jet::Database::Open(a.args[0], a.password);
  const vsu::jet::TableDef& d = db->GetTable(a.args[1]);
  std::string buf;
  buf.reserve(1 << 20);
  for (size_t i = 0; i < d.columns.size(); ++i) {
    if (i) buf.push_back(',');
    AppendName(d.columns[i].name, buf);
  }
  buf.push_back('\n');
  vsu::jet::TableScan scan = db->Scan(d);
  while (scan.Next()) {
    const auto& row = scan.Row();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) buf.push_back(',');
      const vsu::jet::Value& v = row[i];
      if (!v.is_null() && vsu::jet::IsTextType(v.type())) AppendQuoted(v.AsString(), buf);
      else vsu::jet::AppendForExport(v, buf);
    }
    buf.push_back('\n');
    if (buf.size() >= (1 << 20) && !Flush(buf)) break;
  }
  if (!Flush(buf) || std::fflush(stdout) != 0) {
    std::fputs("vsu-jet: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace vsu::jettool
