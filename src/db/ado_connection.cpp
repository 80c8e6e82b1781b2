// ado_connection.cpp — TADOConnection; see ado_connection.h.
#include "db/ado_connection.h"

#include <algorithm>

#include "base/ascii.h"

#include "db/ado_dataset.h"
#include "db/db_error.h"
#include "db/engine_call.h"
#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/query.h"
#include "jet/sql_parser.h"
#include "jet/write_statement.h"

namespace vsu::db {
namespace {

std::string PathText(const std::filesystem::path& p) {
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}


}  // namespace

TADOConnection::TADOConnection() = default;

TADOConnection::TADOConnection(std::string connection_string)
    : connection_string_(std::move(connection_string)) {}

TADOConnection::~TADOConnection() {
  Close();
  // Cursors that are still attached lose their connection.
  for (TADOCursor* c : std::vector<TADOCursor*>(cursors_))
    if (c->connection_ == this) c->connection_ = nullptr;
}

void TADOConnection::SetConnectionString(std::string text) {
  if (Connected())
    throw EDatabaseError("Operation is not allowed when the connection is open");
  connection_string_ = std::move(text);
}

void TADOConnection::Open() {
  if (Connected()) return;
  const db::ConnectionString cs = db::ConnectionString::Parse(connection_string_);
  JetConnectionSettings settings = detail::CallEngine([&] { return ResolveJetConnection(cs); });
  database_ = detail::CallEngine(
      [&] { return jet::Database::Open(PathText(settings.data_source), settings.password); });
  settings_ = std::move(settings);
}

void TADOConnection::Close() {
  for (TADOCursor* c : std::vector<TADOCursor*>(cursors_)) c->Close();
  database_.reset();
}

jet::Database& TADOConnection::Engine() {
  Open();
  return *database_;
}

void TADOConnection::ExecStatement(std::string_view statement) {
  ExecStatement(statement, {});
}

void TADOConnection::ExecStatement(
    std::string_view statement,
    const std::vector<std::pair<std::string, jet::Value>>& parameters) {
  jet::Database& db = Engine();
  const jet::sql::Statement parsed =
      detail::CallEngine([&] { return jet::sql::ParseStatement(statement); });
  if (jet::IsRowWriteStatement(parsed)) {
    ExecWrite(parsed, parameters);
    return;
  }
  detail::CallEngine([&] {
    if (const auto* select = std::get_if<jet::sql::SelectStatement>(&parsed);
        select != nullptr && !select->into) {
      // A query run as a command: planned (so that its faults surface) and
      // its rows dropped.
      jet::QueryOptions options;
      options.parameters = parameters;
      options.open_external = [](const jet::sql::ExternalDatabase& d) {
        return OpenExternalDatabase(d.path, d.password);
      };
      jet::Query query(db, *select, std::move(options));
      return;
    }
    throw EDatabaseError(std::string(jet::sql::StatementKindName(parsed)) +
                         " statements are not supported yet");
  });
}

void TADOConnection::ExecWrite(
    const jet::sql::Statement& parsed,
    const std::vector<std::pair<std::string, jet::Value>>& parameters) {
  for (const TADOCursor* c : cursors_)
    if (c->Active())
      throw EDatabaseError(
          "The database cannot be changed while a cursor on this connection is open; close it "
          "first");
  jet::WriteOptions options;
  options.password = settings_.password;
  options.parameters = parameters;
  const std::string path = PathText(settings_.data_source);
  // The write replaces the file: the engine's open copy is let go first
  // (on Windows an open file cannot be replaced) and opened again after.
  database_.reset();
  try {
    detail::CallEngine([&] { jet::ExecuteWriteStatement(path, parsed, options); });
  } catch (...) {
    Open();
    throw;
  }
  Open();
}

void TADOConnection::ListTableNames(std::vector<std::string>& list) {
  list.clear();
  jet::Database& db = Engine();
  std::vector<std::string> names;
  for (const jet::CatalogObject& o : db.catalog().objects()) {
    if (o.kind == jet::ObjectKind::kTable ||
        (o.kind == jet::ObjectKind::kQuery && o.is_view && !o.name.empty() &&
         o.name[0] != '~'))
      names.push_back(o.name);
  }
  std::stable_sort(names.begin(), names.end(), LessIgnoringAsciiCase);
  list = std::move(names);
}

void TADOConnection::Attach(TADOCursor* cursor) {
  if (std::find(cursors_.begin(), cursors_.end(), cursor) == cursors_.end())
    cursors_.push_back(cursor);
}

void TADOConnection::Detach(TADOCursor* cursor) {
  cursors_.erase(std::remove(cursors_.begin(), cursors_.end(), cursor), cursors_.end());
}

std::unique_ptr<jet::Database> OpenExternalDatabase(const std::string& path,
                                                    const std::string& password) {
  std::filesystem::path p = NativeDataSourcePath(path);
  if (p.is_relative()) p = std::filesystem::current_path() / p;
  return detail::CallEngine(
      [&] { return jet::Database::Open(PathText(p.lexically_normal()), password); });
}

}  // namespace vsu::db
