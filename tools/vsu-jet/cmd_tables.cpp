// cmd_tables.cpp — `vsu-jet tables FILE [--all]`.
//
// Without --all: one local user table name per line, in catalog order.
// With --all: "NAME<TAB>KIND" for user tables ("table"), linked tables
// ("linked table -> DATABASE"), queries ("query: KIND", plus ", view" for
// plain select queries that ADO lists as views) and system tables
// ("system table").
#include <cstdio>

#include "commands.h"
#include "jet/database.h"

namespace vsu::jettool {

int RunTables(const Args& a) {
  if (a.args.size() != 1) {
    std::fputs("usage: vsu-jet tables FILE [--all]\n", stderr);
    return 2;
  }
  auto db = vsu::jet::Database::Open(a.args[0], a.password);
  using vsu::jet::ObjectKind;
  for (const auto& o : db->catalog().objects()) {
    if (!a.all) {
      if (o.kind == ObjectKind::kTable) std::printf("%s\n", o.name.c_str());
      continue;
    }
    switch (o.kind) {
      case ObjectKind::kTable: std::printf("%s\ttable\n", o.name.c_str()); break;
      case ObjectKind::kSystemTable: std::printf("%s\tsystem table\n", o.name.c_str()); break;
      case ObjectKind::kLinkedTable:
      case ObjectKind::kLinkedOdbc:
        std::printf("%s\tlinked table -> %s\n", o.name.c_str(),
                    o.database.empty() ? o.connect.c_str() : o.database.c_str());
        break;
      case ObjectKind::kQuery:
        std::printf("%s\tquery: %s%s%s\n", o.name.c_str(), vsu::jet::QueryKindName(o.query_kind),
                    o.has_parameters ? ", parameters" : "", o.is_view ? ", view" : "");
        break;
      default: break;
    }
  }
  return 0;
}

}  // namespace vsu::jettool
