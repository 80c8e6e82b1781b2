// query.h — the read-only executor of SELECT statements.
//
// A Query is planned from a parsed SELECT (sql_ast.h) against one open
// Database and then yields its rows one at a time:
//   - the source is one local table, named case-insensitively; a table of
//     another Access file ("[MS Access;PWD=...;DATABASE=...;].T") is read
//     through QueryOptions::open_external when the caller provides it;
//   - "select * from V" where V is a view (a stored plain select query)
//     runs the view's own select (stored_query.h) when it reads one local
//     table with plain columns, a condition of the forms below and an
//     order; other stored queries (joins, grouping, DISTINCT, functions,
//     action queries) raise JetUsageError saying what is not supported;
//   - WHERE keeps the rows whose condition is true (expression.h).
//     Comparisons follow Jet: text against text compares by the text rules
//     (text_rules.h: case, width and kana type folded, trailing spaces
//     ignored); numbers, yes/no and dates compare as numbers (yes = -1);
//     anything compared with null is unknown, and unknown is not true.  A
//     bare column is a yes/no test (non-zero);
//   - ORDER BY sorts stably (rows that compare equal keep their table
//     order); nulls come first ascending and last descending; text sorts by
//     the General (legacy) sort keys of collation.h, and texts whose keys
//     cannot be derived sort after all others by their case-folded code
//     points;
//   - "select *" and "T.*" give the table's columns in the
//     order of its definition (TableDef::columns).
// Type clashes ("Data type mismatch in criteria expression"), unknown
// columns and unknown tables are found while planning, before any row.
//
// Without ORDER BY rows stream from the table scan (memory does not grow
// with the table); with ORDER BY the matching rows are read and sorted on
// the first Next().  A Query must not outlive its Database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/sql_ast.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

class Database;
class TableScan;

struct ResultColumn {
  std::string name;
  ColumnType type = ColumnType::kUnknown;
  const ColumnDef* def = nullptr;  // the source column
};

struct QueryOptions {
  // Values of the statement's named parameters (":name"), matched
  // case-insensitively.  A parameter without a value raises SqlError.
  // Values travel apart from the statement text, so outside input never
  // becomes statement syntax.
  std::vector<std::pair<std::string, Value>> parameters;
  // Opens the database of an external table reference; unset means such
  // references are refused.  The returned database is owned by the Query.
  std::function<std::unique_ptr<Database>(const sql::ExternalDatabase&)> open_external;
};

class Query {
 public:
  // Plans `select`; throws sql::SqlError (mismatch, unknown column) or
  // JetError (unknown table, damaged file).  An INTO clause is refused:
  // that is a write.
  Query(Database& db, const sql::SelectStatement& select, QueryOptions options = {});
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const std::vector<ResultColumn>& columns() const { return columns_; }
  const TableDef& source() const { return *def_; }

  // Advances to the next row; false past the last.  Throws JetError when the
  // file is damaged.
  bool Next();
  // The current row, one value per column of columns().
  const std::vector<Value>& Row() const;

  // Number of rows of the whole result (a separate counting pass when the
  // rows stream; kept once known).  Does not move the cursor.
  uint64_t Count();

  // Starts again before the first row.
  void Restart();

 private:
  struct Plan;
  bool NextStreaming();
  void Materialize();

  Database* db_;
  std::unique_ptr<Database> external_;  // when the source is another file
  const TableDef* def_ = nullptr;
  std::unique_ptr<Plan> plan_;
  std::vector<ResultColumn> columns_;
  std::unique_ptr<TableScan> scan_;
  std::vector<Value> projected_;
  const std::vector<Value>* current_ = nullptr;
  // ORDER BY: all matching rows (whole table rows), sorted.
  bool materialized_ = false;
  std::vector<std::vector<Value>> rows_;
  size_t next_row_ = 0;
  std::optional<uint64_t> count_;
};

// The plan for "all rows of table `name`" (what opening a table cursor
// means), built without going through statement text.
sql::SelectStatement SelectAllFrom(std::string_view table_name);

}  // namespace vsu::jet
