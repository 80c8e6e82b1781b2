// database.h — the engine's facade: one open Jet 4 database, read side.
//
// Open() checks the file (Jet 4 only: Jet 3 and ACE files are refused with a
// clear JetUnsupportedError) and the database password:
//   - a file that has a password opens only when `password` equals it
//     exactly (case-sensitive, every character); a missing or different
//     password throws JetPasswordError;
//   - a file without a password opens with any password or none, as Jet does.
// Quotes around a password in a connection string belong to the string's
// syntax: the connection layer removes them before calling Open().
//
// The catalog is read at open; table definitions are read on first use and
// kept. A Database owns its PageFile; scans and definitions it hands out
// must not outlive it. Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/catalog.h"
#include "jet/page_file.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"

namespace vsu::jet {

class Database {
 public:
  struct Options {
    size_t cache_pages = PageFile::kDefaultCachePages;
  };

  // `path` is UTF-8. Throws JetIoError, JetUnsupportedError,
  // JetPasswordError or JetCorruptError (all JetError).
  static std::unique_ptr<Database> Open(const std::string& path,
                                        const std::optional<std::string>& password,
                                        const Options& options);
  static std::unique_ptr<Database> Open(const std::string& path,
                                        const std::optional<std::string>& password = std::nullopt);
  // The same over an already opened page file (tests, fuzzing).
  static std::unique_ptr<Database> Open(std::unique_ptr<PageFile> file,
                                        const std::optional<std::string>& password);

  const std::string& path() const { return file_->path(); }
  PageFile& pages() { return *file_; }
  const HeaderInfo& header() const { return file_->header(); }
  const Catalog& catalog() const { return catalog_; }

  // Names of local user tables (and system tables when asked).
  std::vector<std::string> TableNames(bool include_system = false) const;

  // The definition of a local table (user or system), by case-insensitive
  // name. Throws JetNotFoundError "no table named X" when absent (linked
  // tables and queries are not local tables).
  const TableDef& GetTable(std::string_view name);
  // nullptr instead of throwing.
  const TableDef* FindTable(std::string_view name);
  // The definition at a tdef page (cached by page).
  const TableDef& GetTableByPage(uint32_t tdef_page, std::string name = {});

  // A cursor over the rows of `def` (which must come from this Database).
  TableScan Scan(const TableDef& def) { return TableScan(*file_, def); }
  std::unique_ptr<TableScan> NewScan(const TableDef& def) {
    return std::make_unique<TableScan>(*file_, def);
  }

 private:
  explicit Database(std::unique_ptr<PageFile> file);

  std::unique_ptr<PageFile> file_;
  Catalog catalog_;
  std::map<uint32_t, std::unique_ptr<TableDef>> defs_;
};

// Compares a supplied password with the stored one (exact, "" = none
// stored). Throws JetPasswordError with a message naming `file`.
void CheckPassword(const HeaderInfo& header, const std::optional<std::string>& supplied,
                   const std::string& file);

}  // namespace vsu::jet
