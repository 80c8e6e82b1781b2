// ado_dataset.cpp — the row cursors; see ado_dataset.h.
#include "db/ado_dataset.h"

#include "db/ado_connection.h"
#include "db/db_error.h"
#include "db/engine_call.h"
#include "db/field_text.h"
#include "jet/database.h"
#include "jet/query.h"
#include "jet/sql_parser.h"

namespace vsu::db {
namespace {

jet::sql::SelectStatement ParseSelect(const std::string& text, const std::string& who) {
  return detail::CallEngine([&] {
    jet::sql::Statement st = jet::sql::ParseStatement(text);
    auto* select = std::get_if<jet::sql::SelectStatement>(&st);
    if (select == nullptr || select->into)
      throw EDatabaseError(who + "CommandText does not return a result set (" +
                           jet::sql::StatementKindName(st) + ")");
    return std::move(*select);
  });
}

bool KindMatches(TFieldKind kind, jet::ColumnType type) {
  using jet::ColumnType;
  switch (kind) {
    case TFieldKind::ftString: return type == ColumnType::kText;
    case TFieldKind::ftMemo: return type == ColumnType::kMemo;
    case TFieldKind::ftBoolean: return type == ColumnType::kBoolean;
    case TFieldKind::ftDateTime: return type == ColumnType::kDateTime;
    case TFieldKind::ftFloat: return type == ColumnType::kDouble || type == ColumnType::kFloat;
    case TFieldKind::ftInteger:
      return type == ColumnType::kByte || type == ColumnType::kInt16 || type == ColumnType::kInt32;
    case TFieldKind::ftCurrency: return type == ColumnType::kCurrency;
    case TFieldKind::ftAny: return true;
  }
  return false;
}

const char* KindName(TFieldKind kind) {
  switch (kind) {
    case TFieldKind::ftString: return "Text";
    case TFieldKind::ftMemo: return "Memo";
    case TFieldKind::ftBoolean: return "Boolean";
    case TFieldKind::ftDateTime: return "DateTime";
    case TFieldKind::ftFloat: return "Float";
    case TFieldKind::ftInteger: return "Integer";
    case TFieldKind::ftCurrency: return "Currency";
    case TFieldKind::ftAny: return "any";
  }
  return "?";
}

const jet::Value& NullValue() {
  static const jet::Value kNull;
  return kNull;
}

}  // namespace

void TParameters::SetValue(std::string_view name, jet::Value value) {
  for (auto& [n, v] : values_) {
    if (jet::NameEquals(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(name), std::move(value));
}

void TParameters::SetText(std::string_view name, std::string value) {
  SetValue(name, jet::Value::Text(jet::ColumnType::kText, std::move(value)));
}

TADOCursor::TADOCursor() = default;

TADOCursor::~TADOCursor() {
  Close();
  if (connection_ != nullptr) connection_->Detach(this);
  if (own_connection_) {
    own_connection_->Detach(this);
    own_connection_.reset();
  }
}

std::string TADOCursor::Who() const { return Name.empty() ? std::string() : Name + ": "; }

void TADOCursor::CheckInactive(const char* what) const {
  if (Active())
    throw EDatabaseError(Who() + "Cannot change " + what + " of an open dataset");
}

void TADOCursor::CheckActive() const {
  if (!Active())
    throw EDatabaseError(Who() + "Cannot perform this operation on a closed dataset");
}

void TADOCursor::SetConnection(TADOConnection* connection) {
  CheckInactive("the connection");
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  own_connection_string_.clear();
  if (own_connection_) own_connection_->Detach(this);
  own_connection_.reset();
  if (connection_ != nullptr) connection_->Attach(this);
}

void TADOCursor::SetConnectionString(std::string text) {
  CheckInactive("the connection string");
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = nullptr;
  if (own_connection_) own_connection_->Detach(this);
  own_connection_.reset();
  own_connection_string_ = std::move(text);
}

TADOConnection& TADOCursor::ResolveConnection() {
  if (connection_ != nullptr) return *connection_;
  if (own_connection_string_.empty())
    throw EDatabaseError(Who() + "Missing Connection or ConnectionString");
  if (!own_connection_) {
    own_connection_ = std::make_unique<TADOConnection>(own_connection_string_);
    own_connection_->Attach(this);
  }
  return *own_connection_;
}

void TADOCursor::OpenQuery() {
  if (Active()) return;
  if (Filtered && !Filter.empty())
    throw EDatabaseError(Who() + "Row filters are not supported yet; put the condition "
                                 "into the statement");
  TADOConnection& connection = ResolveConnection();
  jet::Database& db = connection.Engine();
  const jet::sql::SelectStatement statement = Statement();
  detail::CallEngine([&] {
    jet::QueryOptions options;
    options.parameters = Parameters.Values();
    options.open_external = [](const jet::sql::ExternalDatabase& d) {
      return OpenExternalDatabase(d.path, d.password);
    };
    auto query = std::make_unique<jet::Query>(db, statement, std::move(options));
    visible_ = BindFields(*query);
    at_end_ = !query->Next();
    query_ = std::move(query);
  });
}

std::vector<int> TADOCursor::BindFields(const jet::Query& query) const {
  const auto& cols = query.columns();
  std::vector<int> visible;
  if (PersistentFields.empty()) {
    for (size_t i = 0; i < cols.size(); ++i) visible.push_back(static_cast<int>(i));
    return visible;
  }
  for (const TFieldDef& f : PersistentFields) {
    int found = -1;
    for (size_t i = 0; i < cols.size() && found < 0; ++i)
      if (jet::NameEquals(cols[i].name, f.name)) found = static_cast<int>(i);
    if (found < 0) throw EDatabaseError(Who() + "Field '" + f.name + "' not found");
    if (!KindMatches(f.kind, cols[static_cast<size_t>(found)].type))
      throw EDatabaseError(Who() + "Type mismatch for field '" + f.name + "', expecting: " +
                           KindName(f.kind) + " actual: " +
                           jet::ColumnTypeName(cols[static_cast<size_t>(found)].type));
    visible.push_back(found);
  }
  return visible;
}

void TADOCursor::Close() {
  query_.reset();
  visible_.clear();
  at_end_ = true;
}

bool TADOCursor::AtEnd() const { return !Active() || at_end_; }

void TADOCursor::MoveNext() {
  CheckActive();
  if (at_end_) return;
  detail::CallEngine([&] { at_end_ = !query_->Next(); });
}

int64_t TADOCursor::RecordCount() {
  CheckActive();
  return detail::CallEngine([&] { return static_cast<int64_t>(query_->Count()); });
}

int TADOCursor::FieldCount() const {
  CheckActive();
  return static_cast<int>(visible_.size());
}

const std::string& TADOCursor::FieldName(int index) const {
  CheckActive();
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError(Who() + "Field index " + std::to_string(index) + " out of range");
  if (!PersistentFields.empty()) return PersistentFields[static_cast<size_t>(index)].name;
  return query_->columns()[static_cast<size_t>(visible_[static_cast<size_t>(index)])].name;
}

int TADOCursor::FindField(std::string_view name) const {
  CheckActive();
  for (int i = 0; i < FieldCount(); ++i)
    if (jet::NameEquals(FieldName(i), name)) return i;
  return -1;
}

int TADOCursor::FieldIndexOrThrow(std::string_view name) const {
  const int i = FindField(name);
  if (i < 0) throw EDatabaseError(Who() + "Field '" + std::string(name) + "' not found");
  return i;
}

const jet::Value& TADOCursor::FieldValueAt(int index) const {
  FieldName(index);  // range check
  if (at_end_) return NullValue();
  const auto& row = query_->Row();
  const size_t column = static_cast<size_t>(visible_[static_cast<size_t>(index)]);
  return column < row.size() ? row[column] : NullValue();
}

const jet::Value& TADOCursor::FieldValue(std::string_view name) const {
  return FieldValueAt(FieldIndexOrThrow(name));
}

std::string TADOCursor::FieldText(std::string_view name) const {
  return ValueText(FieldValue(name), ProcessDateFormat());
}

std::string TADOCursor::FieldTextAt(int index) const {
  return ValueText(FieldValueAt(index), ProcessDateFormat());
}

bool TADOCursor::FieldBool(std::string_view name) const {
  return ValueBool(FieldValue(name), name);
}

double TADOCursor::FieldDateTime(std::string_view name) const {
  return ValueDateTime(FieldValue(name), name, ProcessDateFormat());
}

// --- TADOQuery ---------------------------------------------------------------

std::string TADOQuery::SQLText() const {
  std::string text;
  for (const std::string& line : SQL) {
    text += line;
    text += "\r\n";
  }
  return text;
}

jet::sql::SelectStatement TADOQuery::Statement() const {
  const std::string text = SQLText();
  return ParseSelect(text, Name.empty() ? std::string() : Name + ": ");
}

void TADOQuery::ExecStatement() {
  CheckInactive("the statement");
  ResolveConnection().ExecStatement(SQLText(), Parameters.Values());
}

// --- TADODataSet -------------------------------------------------------------

jet::sql::SelectStatement TADODataSet::Statement() const {
  return ParseSelect(CommandText, Name.empty() ? std::string() : Name + ": ");
}

// --- TADOTable ---------------------------------------------------------------

jet::sql::SelectStatement TADOTable::Statement() const {
  if (TableName.empty())
    throw EDatabaseError((Name.empty() ? std::string() : Name + ": ") + "No table name given");
  return jet::SelectAllFrom(TableName);
}

}  // namespace vsu::db
