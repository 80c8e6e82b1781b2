// stored_query.cpp — rebuilding a stored select from MSysQueries (see
// stored_query.h).
#include "jet/stored_query.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/sql_lexer.h"
#include "jet/sql_parser.h"
#include "jet/table_scan.h"

namespace vsu::jet {

using sql::ExprKind;
using sql::SqlError;

// Rebuilds a stored select query's statement tree from its rows in the MSysQueries table and turns
// every query shape it cannot express into a JetUsageError via StoredQueryUnsupported.
// ReadStoredSelect scans all rows, keeps those whose ObjectId equals the view's id, and dispatches
// on Attribute. Source rows set FROM, column and order rows go through ParseSelectItemText, and
// WHERE rows go through ParseCondition. After the scan it requires exactly one source, picks
// explicit columns or "*", and joins the collected conditions with AND.
void StoredQueryUnsupported(const Database& db, const CatalogObject& view,
                            const std::string& what) {
  throw JetUsageError(db.path(), "the stored query '" + view.name + "' cannot be opened: " +
                                     what + " in stored queries is not supported yet");
}

sql::SelectStatement ReadStoredSelect(Database& db, const CatalogObject& view) {
  const TableDef* qdef = db.FindTable("MSysQueries");
  if (qdef == nullptr) StoredQueryUnsupported(db, view, "a database without MSysQueries");
  const int c_obj = qdef->ColumnIndex("ObjectId");
  const int c_attr = qdef->ColumnIndex("Attribute");
  const int c_expr = qdef->ColumnIndex("Expression");
  const int c_flag = qdef->ColumnIndex("Flag");
  const int c_name1 = qdef->ColumnIndex("Name1");
  const int c_name2 = qdef->ColumnIndex("Name2");
  // All six columns must exist; a missing one is reported as corruption rather than as an
  // unsupported query.
  if (c_obj < 0 || c_attr < 0 || c_expr < 0 || c_flag < 0 || c_name1 < 0 || c_name2 < 0)
    throw JetCorruptError(db.path(), "MSysQueries lacks one of its columns");

  // Null Expression and Name cells read as empty strings, so a source row with a null Expression
  // counts as having no subquery.
  auto text = [](const Value& v) { return v.is_null() ? std::string() : v.AsString(); };
  sql::SelectStatement st;
  // all_columns stays false unless no column rows are found and the flags row carried the
  // all-columns bit.
  st.all_columns = false;
  int sources = 0;
  bool star_flag = false;
  std::vector<sql::ExprPtr> conditions;
  TableScan scan = db.Scan(*qdef);
  while (scan.Next()) {
    const auto& r = scan.Row();
    const Value& obj = r[static_cast<size_t>(c_obj)];
    // MSysQueries holds the rows of every query, so rows of other objects and rows with a null
    // ObjectId are skipped.
    if (obj.is_null() || obj.AsInt() != view.id) continue;
    const Value& attr_v = r[static_cast<size_t>(c_attr)];
    const int64_t attr = attr_v.is_null() ? -1 : attr_v.AsInt();
    const std::string expr = text(r[static_cast<size_t>(c_expr)]);
    const std::string name1 = text(r[static_cast<size_t>(c_name1)]);
    const std::string name2 = text(r[static_cast<size_t>(c_name2)]);
    const Value& flag_v = r[static_cast<size_t>(c_flag)];
    const int64_t flag = flag_v.is_null() ? 0 : flag_v.AsInt();
    try {
      switch (attr) {
        case kQueryAttrStart:
        case kQueryAttrType:
        case kQueryAttrEnd:
          break;
        case kQueryAttrParameter:
          // StoredQueryUnsupported always throws, so the cases that call it need no break.
          StoredQueryUnsupported(db, view, "a parameter");
        case kQueryAttrFlags:
          if (flag & kQueryFlagDistinct) StoredQueryUnsupported(db, view, "DISTINCT");
          if (flag & (kQueryFlagTop | kQueryFlagTopPercent)) StoredQueryUnsupported(db, view, "TOP");
          star_flag = (flag & kQueryFlagAllColumns) != 0;
          break;
        case kQueryAttrRemoteDatabase:
          StoredQueryUnsupported(db, view, "a table of another database");
        case kQueryAttrSource:
          if (!expr.empty()) StoredQueryUnsupported(db, view, "a subquery");
          // Each source row overwrites from, and the count lets the check after the loop reject
          // zero or several sources.
          ++sources;
          st.from.name = name1;
          st.from.alias = name2;
          break;
        case kQueryAttrColumn: {
          sql::ColumnName c = sql::ParseSelectItemText(expr);
          // A non-empty Name1 on a column row replaces any alias parsed from the expression.
          if (!name1.empty()) c.alias = name1;
          st.columns.push_back(std::move(c));
          break;
        }
        case kQueryAttrJoin:
          StoredQueryUnsupported(db, view, "a join");
        case kQueryAttrWhere:
          conditions.push_back(sql::ParseCondition(expr));
          break;
        case kQueryAttrGroupBy:
        case kQueryAttrHaving:
          StoredQueryUnsupported(db, view, "grouping");
        case kQueryAttrOrderBy: {
          sql::OrderTerm t;
          t.column = sql::ParseSelectItemText(expr);
          // Only a Name1 of "D", in any case, makes the term descending; an empty or other Name1
          // is ascending.
          t.descending = vsu::EqualsIgnoringAsciiCase(name1, "D");
          st.order_by.push_back(std::move(t));
          break;
        }
        default:
          StoredQueryUnsupported(db, view, "part " + std::to_string(attr));
      }
    } catch (const SqlError& e) {
      // Parse faults become usage errors that quote the raw expression along with the parser's
      // message.
      StoredQueryUnsupported(db, view, "the expression \"" + expr + "\" (" + e.what() + ")");
    }
  }
  if (sources != 1)
    StoredQueryUnsupported(db, view, sources == 0 ? "a query without a table" : "reading several tables");
  if (st.columns.empty()) {
    if (!star_flag) StoredQueryUnsupported(db, view, "a query without output columns");
    st.all_columns = true;
  }
  // Conditions are folded left in scan order: rows w1, w2, w3 give ((w1 AND w2) AND w3).
  for (auto& c : conditions) {
    if (!st.where) {
      st.where = std::move(c);
    } else {
      auto both = std::make_unique<sql::Expr>();
      both->kind = ExprKind::kAnd;
      both->left = std::move(st.where);
      both->right = std::move(c);
      st.where = std::move(both);
    }
  }
  return st;
}

}  // namespace vsu::jet
