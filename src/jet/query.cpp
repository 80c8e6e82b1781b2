// query.cpp — planning and running SELECT over table scans; see query.h.
//
// Planning (the constructor) finds the source (a local table, a table of
// another file, or the one table a stored view reads), compiles the
// condition (expression.h), resolves the output columns and the order, and
// works out which columns a scan must decode. Running streams rows from a
// TableScan, or, with ORDER BY, reads the matching rows once, computes each
// row's sort keys once and sorts stably.
#include "jet/query.h"

#include <algorithm>

#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/expression.h"
#include "jet/jet_error.h"
#include "jet/sql_lexer.h"
#include "jet/stored_query.h"
#include "jet/table_scan.h"
#include "jet/text_rules.h"

namespace vsu::jet {

using sql::SqlError;

sql::SelectStatement SelectAllFrom(std::string_view table_name) {
  sql::SelectStatement st;
  st.all_columns = true;
  st.from.name = std::string(table_name);
  return st;
}

struct Query::Plan {
  std::unique_ptr<CompiledExpr> where;
  std::vector<int> projection;  // table column positions; empty = all
  struct Order {
    int column;
    bool descending;
    Family family;
  };
  std::vector<Order> order;
  std::vector<bool> wanted;  // columns to decode; empty = all
  std::vector<bool> where_columns;
};

Query::Query(Database& db, const sql::SelectStatement& outer, QueryOptions options)
    : db_(&db), plan_(std::make_unique<Plan>()) {
  if (outer.into)
    throw SqlError("SELECT ... INTO writes a table; it cannot be opened as a query",
                   outer.into->offset);
  Database* source = db_;
  if (outer.from.database) {
    if (!options.open_external)
      throw SqlError("Tables of another database cannot be read here",
                     outer.from.offset);
    external_ = options.open_external(*outer.from.database);
    if (!external_) throw SqlError("Could not open the external database", outer.from.offset);
    source = external_.get();
  }
  const sql::SelectStatement* statement = &outer;
  sql::SelectStatement stored;
  def_ = source->FindTable(outer.from.name);
  if (def_ == nullptr) {
    const CatalogObject* obj = source->catalog().Find(outer.from.name);
    if (obj != nullptr && obj->kind == ObjectKind::kQuery) {
      if (!obj->is_view)
        throw JetUsageError(source->path(),
                            "the stored query '" + obj->name + "' is a " +
                                QueryKindName(obj->query_kind) +
                                (obj->has_parameters ? " query with parameters" : " query") +
                                " and returns no rows that can be opened");
      if (!outer.all_columns || outer.where || !outer.order_by.empty())
        StoredQueryUnsupported(*source, *obj, "selecting columns, conditions or order over it");
      stored = ReadStoredSelect(*source, *obj);
      def_ = source->FindTable(stored.from.name);
      if (def_ == nullptr)
        StoredQueryUnsupported(*source, *obj, "reading '" + stored.from.name + "', which is not a local table,");
      statement = &stored;
    } else if (obj != nullptr &&
               (obj->kind == ObjectKind::kLinkedTable || obj->kind == ObjectKind::kLinkedOdbc)) {
      throw JetUsageError(source->path(), "the linked table '" + obj->name +
                                               "' cannot be opened: reading linked "
                                               "tables is not supported yet");
    } else {
      throw JetNotFoundError(source->path(),
                             "cannot find the input table or query '" + outer.from.name +
                                 "'. Make sure it exists and that its name is spelled "
                                 "correctly");
    }
  }
  const sql::SelectStatement& select = *statement;

  ConditionCompiler compiler(*def_, select.from.name, select.from.alias, options.parameters);
  if (select.where) plan_->where = compiler.Condition(*select.where);
  std::vector<bool> where_cols(def_->columns.size(), false);
  for (int c : compiler.used()) where_cols[static_cast<size_t>(c)] = true;
  plan_->where_columns = where_cols;

  std::vector<std::string> names;
  if (!select.all_columns) {
    for (const sql::ColumnName& c : select.columns) {
      if (c.name == "*") {
        compiler.CheckQualifier(c);
        for (size_t i = 0; i < def_->columns.size(); ++i) {
          plan_->projection.push_back(static_cast<int>(i));
          names.push_back(def_->columns[i].name);
        }
        continue;
      }
      const int col = compiler.ResolveColumn(c);
      plan_->projection.push_back(col);
      names.push_back(c.alias.empty() ? def_->columns[static_cast<size_t>(col)].name : c.alias);
    }
  }
  for (const sql::OrderTerm& t : select.order_by) {
    const int col = compiler.ResolveColumn(t.column);
    const Family f = FamilyOf(def_->columns[static_cast<size_t>(col)].type);
    if (f == Family::kBinary && def_->columns[static_cast<size_t>(col)].type == ColumnType::kOle)
      throw SqlError("Cannot sort on an OLE Object field \"" + t.column.name + "\"",
                     t.column.offset);
    plan_->order.push_back({col, t.descending, f});
  }

  if (select.all_columns) {
    for (const ColumnDef& c : def_->columns) columns_.push_back({c.name, c.type, &c});
  } else {
    std::vector<bool> wanted = where_cols;
    for (size_t i = 0; i < plan_->projection.size(); ++i) {
      const int c = plan_->projection[i];
      const ColumnDef& d = def_->columns[static_cast<size_t>(c)];
      columns_.push_back({names[i], d.type, &d});
      wanted[static_cast<size_t>(c)] = true;
    }
    for (const auto& o : plan_->order) wanted[static_cast<size_t>(o.column)] = true;
    plan_->wanted = std::move(wanted);
  }
}

Query::~Query() = default;

void Query::Restart() {
  scan_.reset();
  next_row_ = 0;
  current_ = nullptr;
}

bool Query::NextStreaming() {
  Database& source = external_ ? *external_ : *db_;
  if (!scan_) {
    scan_ = source.NewScan(*def_);
    if (!plan_->wanted.empty()) scan_->SelectColumns(plan_->wanted);
  }
  while (scan_->Next()) {
    const std::vector<Value>& row = scan_->Row();
    if (plan_->where && Evaluate(*plan_->where, row) != Tri::kTrue) continue;
    if (plan_->projection.empty()) {
      current_ = &row;
    } else {
      projected_.resize(plan_->projection.size());
      for (size_t i = 0; i < plan_->projection.size(); ++i)
        projected_[i] = row[static_cast<size_t>(plan_->projection[i])];
      current_ = &projected_;
    }
    return true;
  }
  current_ = nullptr;
  return false;
}

void Query::Materialize() {
  Database& source = external_ ? *external_ : *db_;
  auto scan = source.NewScan(*def_);
  if (!plan_->wanted.empty()) scan->SelectColumns(plan_->wanted);
  std::vector<std::vector<Value>> rows;
  while (scan->Next()) {
    const std::vector<Value>& row = scan->Row();
    if (plan_->where && Evaluate(*plan_->where, row) != Tri::kTrue) continue;
    rows.push_back(row);
  }
  // Sort keys computed once per row.
  struct Key {
    bool null;
    double number;
    TextKey text;
    std::string bytes;
  };
  const size_t terms = plan_->order.size();
  std::vector<Key> keys(rows.size() * terms);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t t = 0; t < terms; ++t) {
      const auto& o = plan_->order[t];
      const Value& v = rows[r][static_cast<size_t>(o.column)];
      Key& k = keys[r * terms + t];
      k.null = v.is_null();
      if (k.null) continue;
      switch (o.family) {
        case Family::kText: k.text = MakeTextKey(v.AsString()); break;
        case Family::kBinary: k.bytes = v.AsString(); break;
        case Family::kGuid: {
          const GuidBytes g = v.AsGuid();
          k.bytes.assign(g.begin(), g.end());
          break;
        }
        default: k.number = v.ToDouble(); break;
      }
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    for (size_t t = 0; t < terms; ++t) {
      const auto& o = plan_->order[t];
      const Key& a = keys[x * terms + t];
      const Key& b = keys[y * terms + t];
      int c;
      if (a.null || b.null) {
        c = a.null == b.null ? 0 : a.null ? -1 : 1;
      } else {
        switch (o.family) {
          case Family::kText: {
            const auto r = a.text <=> b.text;
            c = r < 0 ? -1 : r > 0 ? 1 : 0;
            break;
          }
          case Family::kBinary:
          case Family::kGuid: c = a.bytes < b.bytes ? -1 : a.bytes > b.bytes ? 1 : 0; break;
          default: c = CompareNumbers(a.number, b.number); break;
        }
      }
      if (c != 0) return o.descending ? c > 0 : c < 0;
    }
    return false;
  });
  rows_.clear();
  rows_.reserve(rows.size());
  for (size_t i : order) {
    if (plan_->projection.empty()) {
      rows_.push_back(std::move(rows[i]));
    } else {
      std::vector<Value> p;
      p.reserve(plan_->projection.size());
      for (int c : plan_->projection) p.push_back(std::move(rows[i][static_cast<size_t>(c)]));
      rows_.push_back(std::move(p));
    }
  }
  materialized_ = true;
  count_ = rows_.size();
}

bool Query::Next() {
  if (plan_->order.empty()) return NextStreaming();
  if (!materialized_) Materialize();
  if (next_row_ >= rows_.size()) {
    current_ = nullptr;
    return false;
  }
  current_ = &rows_[next_row_++];
  return true;
}

const std::vector<Value>& Query::Row() const {
  static const std::vector<Value> kEmpty;
  return current_ ? *current_ : kEmpty;
}

uint64_t Query::Count() {
  if (count_) return *count_;
  if (!plan_->order.empty()) {
    Materialize();
    return *count_;
  }
  Database& source = external_ ? *external_ : *db_;
  auto scan = source.NewScan(*def_);
  scan->SelectColumns(plan_->where_columns);
  uint64_t n = 0;
  while (scan->Next())
    if (!plan_->where || Evaluate(*plan_->where, scan->Row()) == Tri::kTrue) ++n;
  count_ = n;
  return n;
}

}  // namespace vsu::jet
