// write_statement.h — the statements that change rows, each run as one
// write transaction (write_txn.h): all of it reaches the file or none.
//
//   delete [*] from T [where <condition>]   (conditions as in query.h)
//   insert into T [(col, ...)] values (<value>, ...)
//     values: 'text', numbers, True/False, Null, #date#, :name parameters;
//     omitted columns: autonumbers get their next value, others are null
//     (table_writer.h).
//   insert into T [(col, ...)] select ... from S   (selects as in query.h;
//     S may be a table of another file, "[MS Access;PWD=..;DATABASE=..;].S",
//     a relative path taken against the current directory): result
//     columns go to the listed columns by position, or without a list to
//     the columns of the same name; S is read as it stood before the
//     statement.
// The database password is checked like Database::Open. T must be a local
// user table (system tables, linked tables and queries are refused); a
// table with indexes is refused until index upkeep exists. On any failure
// the file keeps its old content and the error is thrown (JetError or
// sql::SqlError).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/sql_ast.h"
#include "jet/value.h"

namespace vsu::jet {

struct WriteOptions {
  std::optional<std::string> password;
  // Values of :name parameters, matched case-insensitively.
  std::vector<std::pair<std::string, Value>> parameters;
};

// Whether `statement` is one of the forms above.
bool IsRowWriteStatement(const sql::Statement& statement);

// Runs `statement` on the database file `path`; returns the number of rows
// inserted or deleted.
uint64_t ExecuteWriteStatement(const std::string& path, const sql::Statement& statement,
                               const WriteOptions& options);

}  // namespace vsu::jet
