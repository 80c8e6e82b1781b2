// ado_connection.h — TADOConnection: one database reached by a connection
// string.
//
// A connection is closed until Open() (or the first cursor or statement
// that needs it).  Opening parses the connection string, checks the
// provider, resolves a relative data source against the current directory
// and opens the file through the engine with the password rule: a database
// with a password opens only with exactly that password; one without a
// password opens with any or none.  A missing file, a wrong password and a
// file that is not an Access (Jet 4) database raise EDatabaseError with the
// engine's message.
//
// Cursors attached to a connection are closed when it closes, so no cursor
// outlives the engine database it reads.  The connection must outlive the
// cursors attached to it, or they detach when it is destroyed.  One thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection_string.h"
#include "jet/sql_ast.h"
#include "jet/value.h"

namespace vsu::jet {
class Database;
}

namespace vsu::db {

class TADOCursor;

enum class TCursorLocation { clUseServer, clUseClient };

class TADOConnection {
 public:
  TADOConnection();
  explicit TADOConnection(std::string connection_string);
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  // The connection string; changing it while connected raises.
  const std::string& ConnectionString() const { return connection_string_; }
  void SetConnectionString(std::string text);

  // Kept for fidelity: the layer never prompts, and reads through a
  // forward server-side cursor whatever the location says.
  bool LoginPrompt = false;
  TCursorLocation CursorLocation = TCursorLocation::clUseServer;

  void Open();
  // Closes every attached cursor, then the database.  Closing a closed
  // connection does nothing.
  void Close();
  bool Connected() const { return database_ != nullptr; }
  void SetConnected(bool value) { value ? Open() : Close(); }

  // Runs one statement, no rows returned; opens the connection if needed.
  // DELETE and INSERT INTO (VALUES or SELECT) change the database as one
  // all-or-nothing write (jet/write_statement.h): the connection lets its
  // open database go, the file is replaced, and it opens it again; no
  // cursor of the connection may be open meanwhile. Other statements that
  // change the database are not supported yet and raise saying so. Raises
  // EDatabaseError on any failure.
  void ExecStatement(std::string_view statement);
  // The same with values for the statement's ":name" parameters.
  void ExecStatement(std::string_view statement,
                     const std::vector<std::pair<std::string, jet::Value>>& parameters);

  // Clears `list` and adds the name of every table and view (a stored plain
  // select query), never system tables, linked tables or other queries;
  // sorted by name.  Opens the connection if needed.
  void ListTableNames(std::vector<std::string>& list);

  // The open engine database (opens the connection if needed).
  jet::Database& Engine();
  // The settings of the open connection.
  const JetConnectionSettings& Settings() const { return settings_; }

 private:
  friend class TADOCursor;
  void Attach(TADOCursor* cursor);
  void Detach(TADOCursor* cursor);

  std::string connection_string_;
  JetConnectionSettings settings_;
  std::unique_ptr<jet::Database> database_;
  std::vector<TADOCursor*> cursors_;

  void ExecWrite(const jet::sql::Statement& parsed,
                 const std::vector<std::pair<std::string, jet::Value>>& parameters);
};

// Opens the database of an external-table reference
// ("[MS Access;PWD=...;DATABASE=...;]"), path relative to the current
// directory, with its password.  Raises EDatabaseError.
std::unique_ptr<jet::Database> OpenExternalDatabase(const std::string& path,
                                                    const std::string& password);

}  // namespace vsu::db
