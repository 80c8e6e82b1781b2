// cmd_check.cpp: `vsu-jet check FILE [--password P] [--strict] [--verbose]`.
//
// Runs the engine's integrity check and prints every problem found, one per
// line ("where: what"), then a summary.  Index keys we cannot derive (a
// text column in a sort order other than General, or characters outside our
// rules) are listed as unverified, never as verified.  Exit status: 0 when
// no damage was found (with --strict: and every index key was verified),
// 1 when problems were found or the file cannot be opened, 2 on a usage
// error.
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/check.h"
#include "jet/database.h"
#include "jet/jet_error.h"

namespace vsu::jettool {

int RunCheck(const Args& a) {
  std::string file;
  bool strict = false;
  bool verbose = false;
  for (const std::string& s : a.args) {
    if (s == "--strict") {
      strict = true;
    } else if (s == "--verbose") {
      verbose = true;
    } else if (!s.empty() && s[0] == '-') {
      std::fprintf(stderr, "vsu-jet check: unknown option %s\n", s.c_str());
      return 2;
    } else if (file.empty()) {
      file = s;
    } else {
      std::fprintf(stderr, "vsu-jet check: unexpected argument %s\n", s.c_str());
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: vsu-jet check FILE [--password P] [--strict] [--verbose]\n");
    return 2;
  }

  jet::CheckReport report;
  try {
    auto db = jet::Database::Open(file, a.password);
    report = jet::CheckDatabase(*db);
  } catch (const jet::JetError& e) {
    std::fprintf(stderr, "vsu-jet check: %s\n", e.what());
    return 1;
  }

  for (const std::string& n : report.notes) std::printf("note: %s\n", n.c_str());
  for (const jet::CheckIssue& i : report.errors) {
    std::printf("%s: %s\n", i.where.c_str(), i.what.c_str());
  }
  for (const jet::IndexCheckSummary& s : report.indexes) {
    if (s.unverified > 0) {
      std::printf("table %s, index %s: %llu of %llu keys unverified (%s)\n", s.table.c_str(),
                  s.index.c_str(), static_cast<unsigned long long>(s.unverified),
                  static_cast<unsigned long long>(s.entries), s.unverified_reason.c_str());
    } else if (verbose) {
      std::printf("table %s, index %s: %llu keys verified\n", s.table.c_str(), s.index.c_str(),
                  static_cast<unsigned long long>(s.verified));
    }
  }
  std::printf("%s: %llu pages, %llu tables, %llu rows, %llu index entries",
              report.file.c_str(), static_cast<unsigned long long>(report.pages),
              static_cast<unsigned long long>(report.tables),
              static_cast<unsigned long long>(report.rows),
              static_cast<unsigned long long>(report.index_entries));
  if (report.unverified_keys > 0) {
    std::printf(" (%llu unverified)", static_cast<unsigned long long>(report.unverified_keys));
  }
  if (report.clean()) {
    std::printf(": %s\n", report.fully_verified() ? "OK" : "no damage found, not fully verified");
  } else {
    std::printf(": %zu problem%s\n", report.errors.size(), report.errors.size() == 1 ? "" : "s");
  }
  if (!report.clean()) return 1;
  if (strict && !report.fully_verified()) return 1;
  return 0;
}

}  // namespace vsu::jettool
