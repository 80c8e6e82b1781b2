// expression.h — conditions of a SELECT, compiled against one table and
// evaluated over its rows.
//
// Compiling resolves every column name to its position in the table's
// columns, turns literals and named parameters into Values (text literals
// keep their sort key, made once), and checks types the way Jet does:
//   - the two sides of a comparison are of one family (numbers, yes/no and
//     dates are all numbers) unless one is null; binary and GUID values
//     compare only for (in)equality;
//   - both sides of LIKE are texts;
//   - a bare value used as a condition is a yes/no test and cannot be
//     binary or a GUID.
// A clash raises sql::SqlError "Data type mismatch in criteria expression"
// at the offending offset, before any row is read.
//
// Evaluation is three-valued: anything compared with null is unknown, NOT
// unknown is unknown, AND/OR follow Kleene's tables. Text comparisons use
// text_rules.h; numbers compare as doubles.
//
// Invariant: a CompiledExpr's column positions are valid for the TableDef
// it was compiled against, so Evaluate() indexes the row without checks;
// rows must come from a scan of that same definition.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/sql_ast.h"
#include "jet/table_def.h"
#include "jet/text_rules.h"
#include "jet/value.h"

namespace vsu::jet {

// How a value takes part in comparisons and sorting.
enum class Family { kNull, kNumber, kText, kBinary, kGuid };
Family FamilyOf(ColumnType t);

enum class Tri { kFalse, kTrue, kUnknown };

// -1, 0 or 1.
int CompareNumbers(double a, double b);

struct CompiledExpr {
  sql::ExprKind kind = sql::ExprKind::kNull;
  size_t offset = 0;
  int column = -1;                     // kColumn: position in the table's columns
  Value literal;                       // kText, kNumber, kBoolean, kDate, kNull
  std::optional<TextKey> literal_key;  // text literals: made once
  Family family = Family::kNull;
  sql::CompareOp op = sql::CompareOp::kEqual;
  bool negated = false;
  bool access_wildcards = false;  // kLike
  std::unique_ptr<CompiledExpr> left, right;
};

// Compiles the conditions and resolves the column names of one statement
// over the table `def`, named `table_name` (and `alias`, when the statement
// gives one) in its FROM clause. `def`, the names and `parameters` must
// outlive the compiler.
class ConditionCompiler {
 public:
  ConditionCompiler(const TableDef& def, std::string_view table_name, std::string_view alias,
                    const std::vector<std::pair<std::string, Value>>& parameters)
      : def_(def), table_name_(table_name), alias_(alias), parameters_(parameters) {}

  // Throws SqlError when `c` is qualified by a name that is not the table's
  // (with an alias, only the alias names the table, as in Jet).
  void CheckQualifier(const sql::ColumnName& c) const;
  // The position of the column `c` names in def.columns; throws SqlError
  // when there is none.
  int ResolveColumn(const sql::ColumnName& c) const;
  // The compiled form of condition `e`; throws SqlError (type mismatch,
  // unknown column or parameter, bad date literal).
  std::unique_ptr<CompiledExpr> Condition(const sql::Expr& e);

  // Positions of the columns the compiled conditions read.
  const std::vector<int>& used() const { return used_; }

 private:
  std::unique_ptr<CompiledExpr> Operand(const sql::Expr& e);

  const TableDef& def_;
  std::string_view table_name_;
  std::string_view alias_;
  const std::vector<std::pair<std::string, Value>>& parameters_;
  std::vector<int> used_;
};

// The truth of `e` for one row of the table it was compiled against.
// Throws SqlError when a text used as a yes/no value is not one.
Tri Evaluate(const CompiledExpr& e, const std::vector<Value>& row);

// Parses the text of a #date# literal: yyyy-mm-dd or m/d/yyyy, optionally
// followed by hh:mm[:ss]. False when it is not a date.
bool ParseDateLiteral(std::string_view s, double& days);

}  // namespace vsu::jet
