// commands.h — the commands of vsu-jet, one file each (cmd_<name>.cpp).
//
// main.cpp parses the global options and hands each command the rest:
// `args` holds the command's positional arguments (FILE first) and the
// options it did not recognise, in order; `password` is the value of
// --password when given (std::nullopt otherwise). A command returns the
// process exit status: 0 success, 1 a failure it reported on stderr
// (or, for check, problems found), 2 a usage error.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/value.h"

namespace vsu::jettool {

struct Args {
  std::vector<std::string> args;        // positional + unknown options
  std::optional<std::string> password;  // --password P
  bool all = false;                     // --all (tables)
};

// Splits a command's arguments into positional ones and "--param NAME=VALUE"
// bindings (each a text value). False, after a message on stderr, for a
// binding without "=" or without a name.
bool SplitParams(const Args& a, std::vector<std::string>* positional,
                 std::vector<std::pair<std::string, vsu::jet::Value>>* parameters);

int RunTables(const Args& a);
int RunSchema(const Args& a);
int RunExport(const Args& a);
int RunQuery(const Args& a);
int RunCheck(const Args& a);
int RunExec(const Args& a);

}  // namespace vsu::jettool
