// cmd_query.cpp — `vsu-jet query FILE "SELECT ..."`: the rows of one SELECT
// as CSV, in the same form as `export` (header row of the result's column
// names; text quoted with inner quotes doubled; dates
// "yyyy-mm-dd hh:mm:ss"; booleans 1/0; binary as hex; null empty).
//
// "--param NAME=VALUE" gives the statement's ":NAME" a text value, so that
// values need not be pasted into the statement.
// Only statements that return rows are accepted; a table of another file
// ("[MS Access;PWD=...;DATABASE=...;].T") is opened with the password given
// in the bracket, a relative path taken against the current directory.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "csv_output.h"
#include "jet/database.h"
#include "jet/query.h"
#include "jet/sql_parser.h"

namespace vsu::jettool {

int RunQuery(const Args& a) {
  // Positional FILE and statement; "--param NAME=VALUE" binds ":NAME" to a
  // text value (repeatable).
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, vsu::jet::Value>> parameters;
  if (!SplitParams(a, &positional, &parameters)) return 2;
  if (positional.size() != 2) {
    std::fputs("usage: vsu-jet query FILE \"SELECT ...\" [--param NAME=VALUE]... [--password P]\n",
               stderr);
    return 2;
  }
  const vsu::jet::sql::Statement statement = vsu::jet::sql::ParseStatement(positional[1]);
  const auto* select = std::get_if<vsu::jet::sql::SelectStatement>(&statement);
  if (select == nullptr || select->into) {
    std::fprintf(stderr, "vsu-jet: query runs statements that return rows; this is %s\n",
                 vsu::jet::sql::StatementKindName(statement));
    return 2;
  }
  auto db = vsu::jet::Database::Open(positional[0], a.password);
  vsu::jet::QueryOptions options;
  options.parameters = std::move(parameters);
  options.open_external = [](const vsu::jet::sql::ExternalDatabase& d) {
    return vsu::jet::Database::Open(d.path, d.password);
  };
  vsu::jet::Query query(*db, *select, std::move(options));

  std::vector<std::string> names;
  for (const auto& c : query.columns()) names.push_back(c.name);
  CsvOutput csv(stdout);
  csv.Header(names);
  while (query.Next() && csv.Row(query.Row())) {
  }
  if (!csv.Finish()) {
    std::fputs("vsu-jet: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace vsu::jettool
