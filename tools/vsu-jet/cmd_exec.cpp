// cmd_exec.cpp — `vsu-jet exec FILE "STATEMENT"`: runs one statement that
// changes rows (DELETE, INSERT ... VALUES, INSERT ... SELECT) as one write
// transaction and prints "N row(s) affected".
//
// "--param NAME=VALUE" gives the statement's ":NAME" a text value (the
// engine converts it to the column's type). A failure leaves the file as it
// was.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "jet/sql_parser.h"
#include "jet/write_statement.h"

namespace vsu::jettool {

int RunExec(const Args& a) {
  std::vector<std::string> positional;
  vsu::jet::WriteOptions options;
  options.password = a.password;
  if (!SplitParams(a, &positional, &options.parameters)) return 2;
  if (positional.size() != 2) {
    std::fputs("usage: vsu-jet exec FILE \"STATEMENT\" [--param NAME=VALUE]... [--password P]\n",
               stderr);
    return 2;
  }
  const vsu::jet::sql::Statement statement = vsu::jet::sql::ParseStatement(positional[1]);
  if (!vsu::jet::IsRowWriteStatement(statement)) {
    std::fprintf(stderr,
                 "vsu-jet: exec runs DELETE and INSERT INTO statements; this is %s\n",
                 vsu::jet::sql::StatementKindName(statement));
    return 2;
  }
  const uint64_t n = vsu::jet::ExecuteWriteStatement(positional[0], statement, options);
  std::printf("%llu row(s) affected\n", static_cast<unsigned long long>(n));
  return 0;
}

}  // namespace vsu::jettool
