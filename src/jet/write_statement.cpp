// write_statement.cpp — DELETE and INSERT ... VALUES over a write transaction.
#include "jet/write_statement.h"

#include <algorithm>
#include <ctime>

#include "base/date_time.h"
#include "jet/catalog.h"
#include "jet/column_rules.h"
#include "jet/database.h"
#include "jet/expression.h"
#include "jet/jet_error.h"
#include "jet/query.h"
#include "jet/sql_lexer.h"
#include "jet/sql_parser.h"
#include "jet/table_properties.h"
#include "jet/table_writer.h"
#include "jet/value_convert.h"
#include "jet/write_txn.h"

namespace vsu::jet {

namespace {

const CatalogObject& LocalTable(const Catalog& catalog, const sql::TableName& t, const std::string& path) {
  if (t.database)
    throw JetUsageError(path, "writing to a table of another database file is not supported");
  const CatalogObject* obj = catalog.Find(t.name);
  if (obj == nullptr)
    throw JetNotFoundError(path, "cannot find the output table '" + t.name + "'");
  if (obj->kind == ObjectKind::kSystemTable)
    throw JetUsageError(path, "the system table '" + obj->name + "' cannot be changed");
  if (obj->kind != ObjectKind::kTable)
    throw JetUsageError(path, "'" + obj->name + "' is not a local table and cannot be changed");
  return *obj;
}

Value ValueOf(const sql::Expr& e, const WriteOptions& options) {
  switch (e.kind) {
    case sql::ExprKind::kText: return Value::Text(ColumnType::kText, e.text);
    case sql::ExprKind::kNumber: return Value::Double(e.number);
    case sql::ExprKind::kBoolean: return Value::Bool(e.boolean);
    case sql::ExprKind::kNull: return Value();
    case sql::ExprKind::kDate: {
      double days = 0;
      if (!ParseDateLiteral(e.text, days))
        throw sql::SqlError("Syntax error in date in query expression \"#" + e.text + "#\"", e.offset);
      return Value::DateTime(days);
    }
    case sql::ExprKind::kParameter:
      for (const auto& [name, value] : options.parameters)
        if (NameEquals(name, e.text)) return value;
      throw sql::SqlError("No value given for the parameter :" + e.text, e.offset);
    default:
      throw sql::SqlError("expected a value", e.offset);
  }
}

uint64_t RunDelete(WriteTxn& txn, const Catalog& catalog, const sql::DeleteStatement& st,
                   const WriteOptions& options) {
  const CatalogObject& obj = LocalTable(catalog, st.table, txn.path());
  TableWriter writer(txn, txn.pages(), obj.tdef_page, obj.name, txn.path());
  std::unique_ptr<CompiledExpr> where;
  if (st.where) {
    ConditionCompiler compiler(writer.def(), st.table.name, st.table.alias, options.parameters);
    where = compiler.Condition(*st.where);
  }
  const uint64_t n = writer.Delete(
      where ? std::function<bool(const std::vector<Value>&)>(
                  [&](const std::vector<Value>& row) { return Evaluate(*where, row) == Tri::kTrue; })
            : nullptr);
  writer.Finish();
  return n;
}

// The rules Jet applies to every row written into a table: values turned
// into the column's type, defaults for the columns the statement leaves
// out, Required, zero-length, sizes, ranges and validation rules. Read once
// per statement.
class RowRules {
 public:
  RowRules(WriteTxn& txn, const TableDef& def, uint32_t tdef_page)
      : def_(def),
        file_(txn.path()),
        props_(ReadTableProperties(txn.pages(), tdef_page, def.name)),
        rules_(def, props_, Context(txn.path())) {}

  void Apply(std::vector<std::optional<Value>>& row) const {
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i] && !row[i]->is_null()) row[i] = ConvertForColumn(def_.columns[i], *row[i], file_);
    }
    rules_.Apply(row);
  }

 private:
  static RuleContext Context(const std::string& file) {
    RuleContext ctx;
    ctx.file = file;
    ctx.now = [] {
      const std::time_t t = std::time(nullptr);
      const std::tm* local = std::localtime(&t);
      if (local == nullptr) return 0.0;
      vsu::DateTime d;
      d.year = local->tm_year + 1900;
      d.month = local->tm_mon + 1;
      d.day = local->tm_mday;
      d.hour = local->tm_hour;
      d.minute = local->tm_min;
      d.second = local->tm_sec > 59 ? 59 : local->tm_sec;
      return vsu::ToOleDate(d);
    };
    ctx.new_guid = [] { return RandomGuid(); };
    return ctx;
  }

  const TableDef& def_;
  std::string file_;
  TableProperties props_;
  ColumnRules rules_;
};

uint64_t RunInsert(WriteTxn& txn, const Catalog& catalog, const sql::InsertValuesStatement& st,
                   const WriteOptions& options) {
  const CatalogObject& obj = LocalTable(catalog, st.table, txn.path());
  TableWriter writer(txn, txn.pages(), obj.tdef_page, obj.name, txn.path());
  const TableDef& def = writer.def();
  std::vector<std::optional<Value>> values(def.columns.size());
  if (st.columns.empty()) {
    if (st.values.size() != def.columns.size())
      throw sql::SqlError("Number of query values and destination fields are not the same.");
    for (size_t i = 0; i < st.values.size(); ++i) values[i] = ValueOf(*st.values[i], options);
  } else {
    for (size_t i = 0; i < st.columns.size(); ++i) {
      const int pos = def.ColumnIndex(st.columns[i].name);
      if (pos < 0)
        throw sql::SqlError("The INSERT INTO statement contains the following unknown field name: '" +
                                st.columns[i].name + "'",
                            st.columns[i].offset);
      if (values[static_cast<size_t>(pos)])
        throw sql::SqlError("Duplicate output destination '" + st.columns[i].name + "'", st.columns[i].offset);
      values[static_cast<size_t>(pos)] = ValueOf(*st.values[i], options);
    }
  }
  RowRules(txn, def, obj.tdef_page).Apply(values);
  writer.Insert(values);
  writer.Finish();
  return 1;
}

uint64_t RunInsertSelect(WriteTxn& txn, const Catalog& catalog, const sql::InsertSelectStatement& st,
                         const WriteOptions& options) {
  const CatalogObject& obj = LocalTable(catalog, st.table, txn.path());
  if (st.source.into) throw sql::SqlError("INSERT INTO ... SELECT cannot also have INTO");
  // The source is read as the database stood before this statement (a
  // local table from the file itself, unchanged until the commit).
  std::unique_ptr<Database> local = Database::Open(txn.path(), options.password);
  QueryOptions qo;
  qo.parameters = options.parameters;
  qo.open_external = [](const sql::ExternalDatabase& d) { return Database::Open(d.path, d.password); };
  Query query(*local, st.source, std::move(qo));
  TableWriter writer(txn, txn.pages(), obj.tdef_page, obj.name, txn.path());
  const TableDef& def = writer.def();
  // Where each result column goes: by position into the listed columns, or
  // by name without a list.
  std::vector<int> target;
  if (!st.columns.empty()) {
    if (st.columns.size() != query.columns().size())
      throw sql::SqlError("Number of query values and destination fields are not the same.");
    for (const sql::ColumnName& c : st.columns) {
      const int pos = def.ColumnIndex(c.name);
      if (pos < 0)
        throw sql::SqlError("The INSERT INTO statement contains the following unknown field name: '" + c.name + "'",
                            c.offset);
      target.push_back(pos);
    }
  } else {
    for (const ResultColumn& c : query.columns()) {
      const int pos = def.ColumnIndex(c.name);
      if (pos < 0)
        throw sql::SqlError("The INSERT INTO statement contains the following unknown field name: '" + c.name +
                            "'");
      target.push_back(pos);
    }
  }
  for (size_t i = 0; i < target.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (target[i] == target[k])
        throw sql::SqlError("Duplicate output destination '" + def.columns[size_t(target[i])].name + "'");
  const RowRules rules(txn, def, obj.tdef_page);
  uint64_t n = 0;
  std::vector<std::optional<Value>> values(def.columns.size());
  while (query.Next()) {
    std::fill(values.begin(), values.end(), std::nullopt);
    const std::vector<Value>& row = query.Row();
    for (size_t i = 0; i < target.size(); ++i) values[size_t(target[i])] = row[i];
    rules.Apply(values);
    writer.Insert(values);
    ++n;
  }
  writer.Finish();
  return n;
}

}  // namespace

bool IsRowWriteStatement(const sql::Statement& statement) {
  return std::holds_alternative<sql::DeleteStatement>(statement) ||
         std::holds_alternative<sql::InsertValuesStatement>(statement) ||
         std::holds_alternative<sql::InsertSelectStatement>(statement);
}

uint64_t ExecuteWriteStatement(const std::string& path, const sql::Statement& statement,
                               const WriteOptions& options) {
  if (!IsRowWriteStatement(statement))
    throw JetUsageError(path, std::string(sql::StatementKindName(statement)) +
                                  " statements that change the database are not supported yet");
  std::unique_ptr<WriteTxn> txn = WriteTxn::Begin(path);
  CheckPassword(txn->pages().header(), options.password, path);
  const Catalog catalog = Catalog::Read(txn->pages());
  uint64_t n = 0;
  if (const auto* d = std::get_if<sql::DeleteStatement>(&statement))
    n = RunDelete(*txn, catalog, *d, options);
  else if (const auto* s = std::get_if<sql::InsertSelectStatement>(&statement))
    n = RunInsertSelect(*txn, catalog, *s, options);
  else
    n = RunInsert(*txn, catalog, std::get<sql::InsertValuesStatement>(statement), options);
  txn->Commit();
  return n;
}

}  // namespace vsu::jet
