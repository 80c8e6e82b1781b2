// sql_ast.h — the parsed form of the statements the engine accepts.
//
// One struct per statement kind, held in the `Statement` variant:
//   select [* | item, ...] [into <table>] from <table> [[as] alias]
//          [where <expr>]
//          [order by col [asc|desc], ...]
//   create table <table> (col type[(n[,m])] [not null] [primary key], ...)
//   drop table <table>
//   delete [*] from <table> [where <expr>]
//   insert into <table> [(col, ...)] select ... from <table> ...
//   insert into <table> [(col, ...)] values (<value>, ...)
//     (a value is a literal, Null or a :name parameter)
// A select item is "col", "col AS name" or "T.*".
// A <table> may name a table of another database file in the external form
// "[MS Access;PWD=<password>;DATABASE=<path>;].<name>".
//
// Names are kept as written (brackets removed); matching them against the
// catalog is case-insensitive and happens when the statement is planned.
// Every node keeps the byte offset of its first token so that errors found
// after parsing can still point into the text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vsu::jet::sql {

// The bracketed prefix of a table in another database file.
struct ExternalDatabase {
  std::string isam;      // "MS Access"
  std::string password;  // from "PWD=", empty when absent
  std::string path;      // from "DATABASE=", as written
};

struct TableName {
  std::string name;
  std::optional<ExternalDatabase> database;  // set for another file's table
  std::string alias;  // "from T AS x" / "from T x"; empty when none
  size_t offset = 0;
};

struct ColumnName {
  std::string qualifier;  // table name before a ".", empty when none
  std::string name;       // "*" in a select list item "T.*"
  std::string alias;      // select list "col AS name"; empty when none
  size_t offset = 0;
};

enum class ExprKind {
  kColumn,   // a column's value; as a condition, a yes/no test
  kText,     // 'literal'
  kNumber,   // 12, 3.5
  kBoolean,  // True/False/Yes/No/On/Off
  kNull,     // Null
  kDate,     // #...#, kept as written
  kParameter,  // :name, bound when the statement runs (text = name)
  kCompare,  // left op right
  kIsNull,   // left Is [Not] Null (negated for Not)
  kLike,     // left [Not] Like right (negated for Not)
  kNot,      // Not left
  kAnd,
  kOr,
};

enum class CompareOp { kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

struct Expr {
  ExprKind kind = ExprKind::kNull;
  size_t offset = 0;
  ColumnName column;     // kColumn
  std::string text;      // kText, kNumber (as written), kDate
  double number = 0;     // kNumber
  bool boolean = false;  // kBoolean
  bool negated = false;  // kIsNull, kLike
  // kLike: the stored-query wildcards * ? # instead of the statement
  // wildcards % _ (both know [a-z] and [!a-z]).
  bool access_wildcards = false;
  CompareOp op = CompareOp::kEqual;  // kCompare
  std::unique_ptr<Expr> left, right;
};
using ExprPtr = std::unique_ptr<Expr>;

struct OrderTerm {
  ColumnName column;
  bool descending = false;
};

struct SelectStatement {
  bool all_columns = true;          // "*"
  std::vector<ColumnName> columns;  // when not all_columns
  std::optional<TableName> into;    // "select ... into T from ..."
  TableName from;
  ExprPtr where;                    // null when there is no condition
  std::vector<OrderTerm> order_by;
};

struct ColumnDefinition {
  std::string name;
  std::string type_name;  // as written, e.g. "VarChar", "Float", "bit"
  std::optional<int> size;   // first number in parentheses
  std::optional<int> scale;  // second number in parentheses
  bool not_null = false;
  bool primary_key = false;
  bool compressed = false;  // WITH COMPRESSION / WITH COMP
  size_t offset = 0;
};

struct CreateTableStatement {
  TableName table;
  std::vector<ColumnDefinition> columns;
};

struct DropTableStatement {
  TableName table;
};

struct DeleteStatement {
  TableName table;
  ExprPtr where;
};

struct InsertSelectStatement {
  TableName table;
  std::vector<ColumnName> columns;  // empty: all columns, in order
  SelectStatement source;
};

struct InsertValuesStatement {
  TableName table;
  std::vector<ColumnName> columns;  // empty: all columns, in order
  std::vector<ExprPtr> values;      // one per column
};

using Statement = std::variant<SelectStatement, CreateTableStatement,
                               DropTableStatement, DeleteStatement,
                               InsertSelectStatement, InsertValuesStatement>;

}  // namespace vsu::jet::sql
