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
#include "csv_output.h"
#include "jet/database.h"

namespace vsu::jettool {

int RunExport(const Args& a) {
  if (a.args.size() != 2) {
    std::fputs("usage: vsu-jet export FILE TABLE\n", stderr);
    return 2;
  }
  auto db = vsu::jet::Database::Open(a.args[0], a.password);
  const vsu::jet::TableDef& d = db->GetTable(a.args[1]);
  std::vector<std::string> names;
  for (const auto& c : d.columns) names.push_back(c.name);
  CsvOutput csv(stdout);
  csv.Header(names);
  vsu::jet::TableScan scan = db->Scan(d);
  while (scan.Next() && csv.Row(scan.Row())) {
  }
  if (!csv.Finish()) {
    std::fputs("vsu-jet: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace vsu::jettool
