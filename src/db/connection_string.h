// connection_string.h — ADO connection strings for the Jet 4.0 OLE DB provider.
//
// Owns the reading of a connection string ("Provider=...;Data Source=...;...")
// into its items and the interpretation of the items the access layer uses:
// the provider (which must be the Jet 4.0 provider), the data source (a
// relative one is taken against the process's current directory), the user,
// the access mode and the database password.
//
// Grammar (OLE DB connection-string syntax, as the provider reads it):
//   string := item { ";" item }         empty items are skipped
//   item   := key "=" value
//   key    := any text up to the first single "="; "==" stands for one "=";
//             surrounding blanks are dropped; keys compare case-insensitively
//   value  := quoted | bare
//   quoted := "'" text "'" | '"' text '"'  the quote character doubled inside
//             stands for one; only blanks may follow the closing quote
//   bare   := text up to the next ";", surrounding blanks dropped
// When a key occurs twice the later value wins.  Quotes are not part of a
// value: a password written '"pw"' is pw.
//
// Writing a value that comes from outside (a password setting, a path) goes
// through ConnectionStringValue, so that a ";" or a quote in it can never
// end the item and start another one (such as a second "Data Source").
//
// Invariants: Parse never throws for well-formed strings of the grammar and
// throws EDatabaseError naming the fault (unterminated quote, text after a
// closing quote, item without "=") otherwise.  Nothing here touches files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vsu::db {

// One key and its value, as written (key trimmed, value unquoted).
struct ConnectionItem {
  std::string key;
  std::string value;
};

class ConnectionString {
 public:
  // Splits `text` into items; throws EDatabaseError on a malformed string.
  static ConnectionString Parse(std::string_view text);

  const std::vector<ConnectionItem>& Items() const { return items_; }
  // The value of `key` (case-insensitive), the last one when repeated.
  std::optional<std::string> Get(std::string_view key) const;
  bool Has(std::string_view key) const { return Get(key).has_value(); }

 private:
  std::vector<ConnectionItem> items_;
};

// `value` as an item's value that Parse reads back exactly: as it is when
// it can stand bare; in double quotes, with each double quote inside
// doubled, when it holds a ";", a double or single quote, begins or ends
// with a blank (space, tab, CR, LF), or begins with "=" (which right after
// the key's "=" would read as a doubled "=" of the key).
std::string ConnectionStringValue(std::string_view value);
// `value` always in double quotes, each double quote inside doubled.
std::string QuotedConnectionStringValue(std::string_view value);

// Access rights and sharing asked for by the "Mode" item.
struct AccessMode {
  bool read = true;
  bool write = true;
  // "Share Deny None" and friends; kept for completeness, the engine opens
  // files for a single process.
  bool share_deny_read = false;
  bool share_deny_write = false;
};

// Parses a "Mode" value: names joined by "|" ("Read", "Write", "ReadWrite",
// "Share Deny None", "Share Deny Read", "Share Deny Write", "Share Exclusive")
// or the numeric ADO mode.  Throws EDatabaseError on anything else.
AccessMode ParseAccessMode(std::string_view text);

// What opening a Jet database needs, taken from a connection string.
struct JetConnectionSettings {
  std::filesystem::path data_source;  // absolute
  std::string password;               // empty when none was given
  std::string user_id;                // "admin" when none was given
  AccessMode mode;
};

// The provider the layer accepts.
inline constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";

// Interprets a parsed connection string for the Jet provider.  A relative
// data source is resolved against `current_directory`.  Throws EDatabaseError
// when the provider is missing or not the Jet 4.0 provider, when the data
// source is missing, or when the mode is not understood.
JetConnectionSettings ResolveJetConnection(
    const ConnectionString& cs, const std::filesystem::path& current_directory);

// The same against the process's current directory.
JetConnectionSettings ResolveJetConnection(const ConnectionString& cs);

// A path written with '\' or '/' ("data\\x.dll") as this system's file
// functions take it (platform::files::NativePath maps the separators).
std::filesystem::path NativeDataSourcePath(std::string_view written);

}  // namespace vsu::db
