// check.h: the integrity check of a Jet 4 database, as an engine function.
//
// CheckDatabase() reads everything and reports what is wrong; it never
// changes the file.  What it verifies:
//   - header: Jet 4 version, sort order (a database default other than
//     General legacy is noted, not an error);
//   - pages: every data page in use keeps its free-space field equal to
//     the gap between its slot table and its lowest row;
//   - usage maps: the global map (page 1) against the pages that objects
//     use; each table's owned-pages map against the data pages that name
//     the table, and its free-space map inside the owned pages; each
//     index's map against exactly the pages its tree uses; each memo/OLE
//     column's map against long-value pages;
//   - rows: every row of every table (user and system) decodes, and the
//     tdef row count matches the rows found;
//   - indexes: every real index's tree is walked in order (see
//     index_reader.h) and its entries are compared with the entries
//     re-derived from the rows: the same set of (key, row) pairs, in order;
//     unique indexes hold no duplicate non-null keys.
// A key we cannot derive (a text column in another sort order, a value
// with a non-ASCII character in the Chinese orders 2052 or 1028, whose
// ASCII keys equal General's, or a character outside our collation rules)
// is counted as unverified: the entry is still checked to exist for its
// row, but its key bytes are neither accepted nor rejected.
//
// Damage never escapes as an exception: each failure becomes an Issue with
// where it was found, and the check goes on with what is still readable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsu::jet {

class Database;

struct CheckIssue {
  std::string where;  // e.g. "table Orders, index PrimaryKey"
  std::string what;
};

struct IndexCheckSummary {
  std::string table;
  std::string index;          // logical names sharing the real index, joined by ", "
  uint32_t real_index = 0;
  uint64_t entries = 0;       // entries found in the tree
  uint64_t verified = 0;      // entries whose key bytes we re-derived and matched
  uint64_t unverified = 0;    // entries whose key we could not derive
  std::string unverified_reason;  // first reason, when unverified > 0
};

struct CheckReport {
  std::string file;
  std::vector<CheckIssue> errors;        // damage found
  std::vector<std::string> notes;        // facts worth knowing, not damage
  std::vector<IndexCheckSummary> indexes;
  uint64_t pages = 0;
  uint64_t tables = 0;
  uint64_t rows = 0;
  uint64_t index_entries = 0;
  uint64_t unverified_keys = 0;

  // No damage found.  Unverified keys are not damage, but neither are they
  // verified: see fully_verified().
  bool clean() const { return errors.empty(); }
  bool fully_verified() const { return errors.empty() && unverified_keys == 0; }
};

// Checks an open database.  Only a failure to read what the check needs
// before it can start (none: the database is already open) could throw;
// everything found in the file is reported in the result.
CheckReport CheckDatabase(Database& db);

}  // namespace vsu::jet
