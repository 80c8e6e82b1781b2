// database.cpp — opening a database: password check, catalog, definitions.
#include "jet/database.h"

#include "jet/jet_error.h"

namespace vsu::jet {

void CheckPassword(const HeaderInfo& header, const std::optional<std::string>& supplied,
                   const std::string& file) {
  if (header.password.empty()) return;  // no password: any or none opens
  if (!supplied || supplied->empty())
    throw JetPasswordError(file, "the database is protected by a password and none was given");
  if (*supplied != header.password) throw JetPasswordError(file, "the database password is wrong");
}

Database::Database(std::unique_ptr<PageFile> file) : file_(std::move(file)) {}

std::unique_ptr<Database> Database::Open(std::unique_ptr<PageFile> file,
                                         const std::optional<std::string>& password) {
  CheckPassword(file->header(), password, file->path());
  std::unique_ptr<Database> db(new Database(std::move(file)));
  db->catalog_ = Catalog::Read(*db->file_);
  return db;
}

std::unique_ptr<Database> Database::Open(const std::string& path,
                                         const std::optional<std::string>& password,
                                         const Options& options) {
  return Open(PageFile::Open(path, options.cache_pages), password);
}

std::unique_ptr<Database> Database::Open(const std::string& path,
                                         const std::optional<std::string>& password) {
  return Open(path, password, Options{});
}

std::vector<std::string> Database::TableNames(bool include_system) const {
  std::vector<std::string> out;
  for (const CatalogObject* o : catalog_.Tables(include_system)) out.push_back(o->name);
  return out;
}

const TableDef* Database::FindTable(std::string_view name) {
  for (const CatalogObject* o : catalog_.Tables(true))
    if (NameEquals(o->name, name)) return &GetTableByPage(o->tdef_page, o->name);
  return nullptr;
}

const TableDef& Database::GetTable(std::string_view name) {
  if (const TableDef* d = FindTable(name)) return *d;
  const CatalogObject* o = catalog_.Find(name);
  if (o && o->kind == ObjectKind::kQuery)
    throw JetNotFoundError(path(), "\"" + std::string(name) + "\" is a query, not a table");
  if (o && (o->kind == ObjectKind::kLinkedTable || o->kind == ObjectKind::kLinkedOdbc))
    throw JetNotFoundError(path(), "\"" + std::string(name) + "\" is a linked table (in " + o->database +
                                       "), not a table of this file");
  throw JetNotFoundError(path(), "no table named \"" + std::string(name) + "\"");
}

const TableDef& Database::GetTableByPage(uint32_t tdef_page, std::string name) {
  auto it = defs_.find(tdef_page);
  if (it != defs_.end()) return *it->second;
  auto d = std::make_unique<TableDef>(ReadTableDef(*file_, tdef_page, std::move(name)));
  const TableDef& ref = *d;
  defs_.emplace(tdef_page, std::move(d));
  return ref;
}

}  // namespace vsu::jet
