// ado_dataset.h — row cursors: TADOQuery, TADODataSet, TADOTable.
//
// A cursor reads the rows of one SELECT over a connection: either a
// TADOConnection it is given (not owned) or a connection string of its own
// (a private connection, owned).  OpenQuery() plans the statement and
// stands on the first row; AtEnd() is true past the last row (at once when
// there is none); MoveNext() steps on.  Fields are reached by name
// (case-insensitive) or by position 0 <= i < FieldCount() in the table's
// column order (or the order of PersistentFields when it is set).  At the end, and on an empty result, fields read as null.
// Close() releases the rows; closing a closed cursor does nothing.  Every
// failure raises EDatabaseError carrying the engine's message.
//
// What each kind opens:
//   TADOQuery    the statement in SQL, its lines joined with CR LF, with
//                the values of its ":name" parameters in Parameters
//   TADODataSet  the statement in CommandText
//   TADOTable    all rows of the table TableName (no statement text: the
//                name is never pasted into SQL)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/ado_connection.h"
#include "jet/sql_ast.h"
#include "jet/value.h"

namespace vsu::jet {
class Query;
}

namespace vsu::db {

class TADOConnection;

// Values of a statement's named parameters (":name" in the text).  Values
// never become statement text: a file name or code read from outside is
// passed here and compared as a value.
class TParameters {
 public:
  void SetText(std::string_view name, std::string value);
  void SetValue(std::string_view name, jet::Value value);
  void Clear() { values_.clear(); }
  const std::vector<std::pair<std::string, jet::Value>>& Values() const { return values_; }

 private:
  std::vector<std::pair<std::string, jet::Value>> values_;
};

// The kind of a persistent field: the column it binds to must be of a
// matching type (ftString: text; ftMemo: memo; ftBoolean: yes/no;
// ftDateTime: date/time; ftFloat: single or double; ftInteger: byte,
// integer or long; ftCurrency: currency; ftAny: any type).
enum class TFieldKind { ftString, ftMemo, ftBoolean, ftDateTime, ftFloat, ftInteger,
                        ftCurrency, ftAny };

struct TFieldDef {
  std::string name;
  TFieldKind kind = TFieldKind::ftAny;
};

class TADOCursor {
 public:
  virtual ~TADOCursor();
  TADOCursor(const TADOCursor&) = delete;
  TADOCursor& operator=(const TADOCursor&) = delete;

  // The connection to read through (not owned); clears an own connection
  // string.  Raises when the cursor is open.
  void SetConnection(TADOConnection* connection);
  TADOConnection* Connection() const { return connection_; }
  // A connection string of the cursor's own; its private connection opens
  // with the cursor.  Raises when the cursor is open.
  void SetConnectionString(std::string text);
  const std::string& ConnectionString() const { return own_connection_string_; }

  void OpenQuery();
  void Open() { OpenQuery(); }
  void Close();
  bool Active() const { return query_ != nullptr; }

  bool AtEnd() const;
  void MoveNext();
  // Number of rows of the result.
  int64_t RecordCount();

  int FieldCount() const;
  // Name of the field at `index`; raises when out of range.
  const std::string& FieldName(int index) const;
  // Position of the field named (case-insensitive), or -1.
  int FindField(std::string_view name) const;

  const jet::Value& FieldValue(std::string_view name) const;
  const jet::Value& FieldValueAt(int index) const;
  // Field texts, truth values and date-times as field_text.h gives them;
  // dates are rendered and read in the process's date format.
  std::string FieldText(std::string_view name) const;
  std::string FieldTextAt(int index) const;
  bool FieldBool(std::string_view name) const;
  double FieldDateTime(std::string_view name) const;

  // Kept for fidelity: every cursor reads forward through the engine.
  TCursorLocation CursorLocation = TCursorLocation::clUseServer;
  // For messages: "AD_Up" etc.; empty by default.
  std::string Name;
  // Named parameters of the statement; read when the cursor opens.
  TParameters Parameters;
  // A row filter on top of the statement.  Only "off" is supported: opening
  // with Filtered set and a non-empty Filter raises.
  std::string Filter;
  bool Filtered = false;
  // A fixed field list: when not empty, the cursor shows exactly these
  // fields in this order, and opening fails when the result lacks one of
  // them or has it with another type.
  std::vector<TFieldDef> PersistentFields;

 protected:
  TADOCursor();
  // The statement to open; raises EDatabaseError when there is none.
  virtual jet::sql::SelectStatement Statement() const = 0;
  void CheckInactive(const char* what) const;
  // The connection given, or the private one of the own connection string.
  TADOConnection& ResolveConnection();

 private:
  friend class TADOConnection;
  void CheckActive() const;
  int FieldIndexOrThrow(std::string_view name) const;
  std::vector<int> BindFields(const jet::Query& query) const;
  std::string Who() const;

  TADOConnection* connection_ = nullptr;
  std::string own_connection_string_;
  std::unique_ptr<TADOConnection> own_connection_;
  std::unique_ptr<jet::Query> query_;
  std::vector<int> visible_;  // field position -> result column
  bool at_end_ = true;
};

class TADOQuery : public TADOCursor {
 public:
  TADOQuery() = default;
  // The statement text as lines.
  std::vector<std::string> SQL;
  // The text of SQL: lines joined with CR LF, each line ended by CR LF.
  std::string SQLText() const;
  // Runs the statement in SQL without rows (on the connection or the own
  // connection string).
  void ExecStatement();

 protected:
  jet::sql::SelectStatement Statement() const override;
};

class TADODataSet : public TADOCursor {
 public:
  TADODataSet() = default;
  std::string CommandText;

 protected:
  jet::sql::SelectStatement Statement() const override;
};

class TADOTable : public TADOCursor {
 public:
  TADOTable() = default;
  std::string TableName;

 protected:
  jet::sql::SelectStatement Statement() const override;
};

}  // namespace vsu::db
