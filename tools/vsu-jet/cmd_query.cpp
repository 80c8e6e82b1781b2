// cmd_query.cpp — `vsu-jet query FILE "SELECT ..."`: the rows of one SELECT
// as CSV, in the same form as `export` (header row of the result's column
// names; text quoted with inner quotes doubled; dates
// "yyyy-mm-dd hh:mm:ss"; booleans 1/0; binary as hex; null empty).
//
// Only statements that return rows are accepted; a table of another file
// ("[MS Access;PWD=...;DATABASE=...;].T") is opened with the password given
// in the bracket, a relative path taken against the current directory.
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/database.h"
#include "jet/query.h"
#include "jet/sql_parser.h"
#include "jet/value_format.h"

namespace vsu::jettool {

namespace {

void AppendQuoted(const std::string& s, std::string& out) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendName(const std::string& s, std::string& out) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) out += s;
  else AppendQuoted(s, out);
}

bool Flush(std::string& buf) {
  const bool ok = std::fwrite(buf.data(), 1, buf.size(), stdout) == buf.size();
  buf.clear();
  return ok;
}

}  // namespace

int RunQuery(const Args& a) {
  if (a.args.size() != 2) {
    std::fputs("usage: vsu-jet query FILE \"SELECT ...\" [--password P]\n", stderr);
    return 2;
  }
  const vsu::jet::sql::Statement statement = vsu::jet::sql::ParseStatement(a.args[1]);
  const auto* select = std::get_if<vsu::jet::sql::SelectStatement>(&statement);
  if (select == nullptr || select->into) {
    std::fprintf(stderr, "vsu-jet: query runs statements that return rows; this is %s\n",
                 vsu::jet::sql::StatementKindName(statement));
    return 2;
  }
  auto db = vsu::jet::Database::Open(a.args[0], a.password);
  vsu::jet::QueryOptions options;
  options.open_external = [](const vsu::jet::sql::ExternalDatabase& d) {
    return vsu::jet::Database::Open(d.path, d.password);
  };
  vsu::jet::Query query(*db, *select, std::move(options));

  std::string buf;
  buf.reserve(1 << 20);
  const auto& columns = query.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) buf.push_back(',');
    AppendName(columns[i].name, buf);
  }
  buf.push_back('\n');
  while (query.Next()) {
    const auto& row = query.Row();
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
