// main.cpp — vsu-jet: a command-line tool over our Jet 4 engine.
//
//   vsu-jet [--password P] tables FILE [--all]
//   vsu-jet [--password P] schema FILE TABLE
//   vsu-jet [--password P] export FILE TABLE
//   vsu-jet [--password P] query  FILE "SELECT ..." [--param NAME=VALUE]...
//   vsu-jet [--password P] check  FILE
//   vsu-jet [--password P] exec   FILE "DELETE ..." | "INSERT INTO ..." [--param NAME=VALUE]...
//
// Options may stand anywhere; "--" ends option parsing. Each command lives
// in cmd_<name>.cpp; engine errors reach the user as "vsu-jet: <message>"
// with exit status 1.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "commands.h"
#include "jet/jet_error.h"

namespace {

void Usage(FILE* to) {
  std::fputs(
      "usage: vsu-jet [--password P] COMMAND FILE [ARGS]\n"
      "commands:\n"
      "  tables FILE [--all]   list the tables (--all: also queries with their kind,\n"
      "                        linked tables and system tables)\n"
      "  schema FILE TABLE     show a table's columns and indexes\n"
      "  export FILE TABLE     write the table as CSV to standard output\n"
      "  query FILE \"SELECT ...\" [--param NAME=VALUE]...\n"
      "                        run a select statement, CSV to standard output;\n"
      "                        --param gives :NAME a text value\n"
      "  exec FILE \"STATEMENT\" [--param NAME=VALUE]...\n"
      "                        run DELETE or INSERT INTO (VALUES or SELECT) as one\n"
      "                        all-or-nothing write (tables without indexes)\n"
      "  check FILE [--strict] [--verbose]\n"
      "                        verify header, usage maps, rows and indexes\n"
      "                        (--strict: keys that cannot be verified fail too)\n"
      "options:\n"
      "  --password P          the database password (needed when the file has one)\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vsu::jettool;
  Args a;
  std::string command;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (!options_done && s == "--") {
      options_done = true;
    } else if (!options_done && s == "--password") {
      if (i + 1 >= argc) {
        std::fputs("vsu-jet: --password needs a value\n", stderr);
        return 2;
      }
      a.password = argv[++i];
    } else if (!options_done && s.rfind("--password=", 0) == 0) {
      a.password = s.substr(11);
    } else if (!options_done && s == "--all") {
      a.all = true;
    } else if (!options_done && (s == "-h" || s == "--help")) {
      Usage(stdout);
      return 0;
    } else if (command.empty() && (options_done || s.empty() || s[0] != '-')) {
      command = s;
    } else {
      a.args.push_back(s);
    }
  }
  if (command.empty()) {
    Usage(stderr);
    return 2;
  }
  try {
    if (command == "tables") return RunTables(a);
    if (command == "schema") return RunSchema(a);
    if (command == "export") return RunExport(a);
    if (command == "query") return RunQuery(a);
    if (command == "check") return RunCheck(a);
    if (command == "exec") return RunExec(a);
  } catch (const vsu::jet::JetError& e) {
    std::fprintf(stderr, "vsu-jet: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vsu-jet: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "vsu-jet: unknown command \"%s\"\n", command.c_str());
  Usage(stderr);
  return 2;
}
