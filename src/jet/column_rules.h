// column_rules.h — the rules Jet applies to a row before it is written:
// default values, Required, AllowZeroLength, column sizes and ranges,
// column and table validation rules (from table_properties.h).
//
// A row is one std::optional<Value> per column of TableDef::columns, by
// position; std::nullopt is a column the statement leaves out, a null
// Value an explicit Null. Given values must already be of their column's
// type family (as the write converts them); a value of another family is
// refused rather than compared wrongly.
//
// Apply, in this order, before anything is written:
//  1. every left-out column that has a DefaultValue gets it (autonumber
//     columns are left to the table writer). A default is a literal
//     ("text", 12, -1.5, True/False/Yes/No/On/Off, Null, #date#),
//     optionally after "=", or one of the functions Now(), Date(), Time()
//     (from the context's clock) and GenGUID() (from its GUID source),
//     converted to the column's type. Anything else — an operator, another
//     function, a value the column's type cannot hold — fails the write
//     naming the column and the expression: a default is never dropped.
//  2. per column: Required refuses null (left-out autonumber and yes/no
//     columns excepted: the writer fills them); AllowZeroLength "no"
//     refuses an empty text; text longer than the column (UTF-16 units),
//     binary longer than the column, and numbers outside the column's type
//     (Byte 0..255, Integer, Long, Single, Currency, Decimal's precision
//     and scale, dates of the years 100..9999) are refused;
//  3. the column validation rules (a rule may start with its operator:
//     ">0" is "[column] > 0"), then the table's rule and its CHECK
//     constraints. A rule holds unless it
//     evaluates to false (null passes, as in Access). A violated rule
//     fails with its ValidationText when it has one, else with a message
//     naming the rule and the column (or table). A rule the engine cannot
//     evaluate (syntax it does not know, functions, a type clash) fails the
//     write naming the rule.
// Rules use the engine's condition parser and evaluator (sql_parser.h,
// expression.h): comparisons, Is [Not] Null, [Not] Between, [Not] In,
// [Not] Like with Access's wildcards, Not, And, Or, other columns of the
// row (table rules), literals of every kind, and Now(), Date(), Time()
// (the clock read once when the rules are made).
//
// Every failure is a JetUsageError naming the file and "table.column".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/table_def.h"
#include "jet/table_properties.h"
#include "jet/value.h"

namespace vsu::jet {

struct RuleContext {
  std::string file;  // the database, for messages
  // The local date and time as a Jet date (days since 1899-12-30), for
  // Now(), Date() and Time() — a program gives vsu::ToOleDate of the
  // platform's Now(). Unset: those defaults cannot be evaluated.
  std::function<double()> now;
  // A new GUID for GenGUID(). Unset: that default cannot be evaluated.
  std::function<GuidBytes()> new_guid;
};

// The value of default expression `expr` for column `c` of `table`, of
// the column's type. Throws JetUsageError when it cannot be evaluated.
Value EvaluateDefault(const ColumnDef& c, std::string_view expr, const std::string& table,
                      const RuleContext& ctx);

// A table's rules, parsed once for the rows of one statement. `def` and
// `props` must outlive it; the context is copied. Rules that cannot be parsed are kept
// as their error and fail Apply, so a statement that writes no row is not
// refused.
class ColumnRules {
 public:
  ColumnRules(const TableDef& def, const TableProperties& props, const RuleContext& ctx);
  ~ColumnRules();
  ColumnRules(const ColumnRules&) = delete;
  ColumnRules& operator=(const ColumnRules&) = delete;

  // Fills defaults into `row` and checks it (see the file comment).
  // `row` must have one entry per column. Throws JetUsageError.
  void Apply(std::vector<std::optional<Value>>& row) const;

 private:
  struct Compiled;
  const TableDef& def_;
  const TableProperties& props_;
  RuleContext ctx_;
  std::vector<const ColumnProperties*> by_column_;  // per def.columns position
  std::unique_ptr<Compiled> compiled_;
};

// One-shot form of ColumnRules(def, props, ctx).Apply(row).
void ApplyColumnRules(const TableDef& def, const TableProperties& props,
                      std::vector<std::optional<Value>>& row, const RuleContext& ctx);

}  // namespace vsu::jet
