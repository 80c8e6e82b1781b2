// catalog.cpp — reading MSysObjects and MSysQueries.
#include "jet/catalog.h"

#include <map>

#include "jet/jet_error.h"
#include "jet/page_file.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"

namespace vsu::jet {

namespace {

// The tdef page from which Read loads MSysObjects' table definition.
constexpr uint32_t kCatalogPage = 2;

// Returns the index of a required catalog column. A missing column is reported through
// file.Corrupt against the definition's page.
int ColumnOrThrow(const TableDef& def, const char* name, PageFile& file) {
  int i = def.ColumnIndex(name);
  if (i < 0) file.Corrupt(def.tdef_page, std::string("the system catalog has no column ") + name);
  return i;
}

// Maps bits 4 to 7 of MSysObjects.Flags to a query kind. For example, flags 0x35 masks to 0x30 =
// 48, an update query; a masked value with no case, such as 144, gives kUnknown.
QueryKind KindFromFlags(uint32_t flags) {
  switch (flags & kObjectFlagQueryKindMask) {
    case 0: return QueryKind::kSelect;
    case 16: return QueryKind::kCrosstab;
    case 32: return QueryKind::kDelete;
    case 48: return QueryKind::kUpdate;
    case 64: return QueryKind::kAppend;
    case 80: return QueryKind::kMakeTable;
    case 96: return QueryKind::kDdl;
    case 112: return QueryKind::kPassThrough;
    case 128: return QueryKind::kUnion;
    default: return QueryKind::kUnknown;
  }
}

// Maps the Flag of a query's attribute-1 row in MSysQueries to a kind. This numbering differs from
// the one in MSysObjects.Flags: here 5 is delete, while there 80 is make-table.
QueryKind KindFromAttribute(int64_t flag) {
  switch (flag) {
    case 1: return QueryKind::kSelect;
    case 2: return QueryKind::kMakeTable;
    case 3: return QueryKind::kAppend;
    case 4: return QueryKind::kUpdate;
    case 5: return QueryKind::kDelete;
    case 6: return QueryKind::kCrosstab;
    case 7: return QueryKind::kDdl;
    case 8: return QueryKind::kPassThrough;
    case 9: return QueryKind::kUnion;
    default: return QueryKind::kUnknown;
  }
}

// A null cell reads as an empty string or 0, so AsString and AsInt are never called on a null.
std::string TextOf(const Value& v) { return v.is_null() ? std::string() : v.AsString(); }
int64_t IntOf(const Value& v) { return v.is_null() ? 0 : v.AsInt(); }

}  // namespace

const char* QueryKindName(QueryKind k) {
  switch (k) {
    case QueryKind::kSelect: return "select";
    case QueryKind::kCrosstab: return "crosstab";
    case QueryKind::kDelete: return "delete";
    case QueryKind::kUpdate: return "update";
    case QueryKind::kAppend: return "append";
    case QueryKind::kMakeTable: return "make-table";
    case QueryKind::kDdl: return "ddl";
    case QueryKind::kPassThrough: return "pass-through";
    case QueryKind::kUnion: return "union";
    default: return "unknown";
  }
}

// Works in two scans. The MSysObjects scan builds every CatalogObject and classifies it by Type.
// Then, if a system table named MSysQueries exists and at least one query was found, a scan of
// MSysQueries fills in each query's kind, parameters and sources, and a final loop decides
// is_view. Pointers into objects_ are taken only after the first scan has stopped growing the
// vector, so they stay valid.
Catalog Catalog::Read(PageFile& file) {
  Catalog cat;
  TableDef objects = ReadTableDef(file, kCatalogPage, "MSysObjects");
  const int c_id = ColumnOrThrow(objects, "Id", file);
  const int c_parent = ColumnOrThrow(objects, "ParentId", file);
  const int c_name = ColumnOrThrow(objects, "Name", file);
  const int c_type = ColumnOrThrow(objects, "Type", file);
  const int c_flags = ColumnOrThrow(objects, "Flags", file);
  // Database, Connect and ForeignName are optional: their index is -1 when the column is absent,
  // and the matching field then stays empty in every object.
  const int c_database = objects.ColumnIndex("Database");
  const int c_connect = objects.ColumnIndex("Connect");
  const int c_foreign = objects.ColumnIndex("ForeignName");
  // wanted marks the columns SelectColumns should deliver; the -1 of an absent optional column is
  // skipped by the check below.
  std::vector<bool> wanted(objects.columns.size(), false);
  for (int i : {c_id, c_parent, c_name, c_type, c_flags, c_database, c_connect, c_foreign})
    if (i >= 0) wanted[i] = true;

  TableScan scan(file, objects);
  scan.SelectColumns(wanted);
  while (scan.Next()) {
    const auto& r = scan.Row();
    CatalogObject o;
    o.id = static_cast<int32_t>(IntOf(r[c_id]));
    o.parent_id = static_cast<int32_t>(IntOf(r[c_parent]));
    o.name = TextOf(r[c_name]);
    o.type = static_cast<int16_t>(IntOf(r[c_type]));
    o.flags = static_cast<uint32_t>(IntOf(r[c_flags]));
    if (c_database >= 0) o.database = TextOf(r[c_database]);
    if (c_connect >= 0) o.connect = TextOf(r[c_connect]);
    if (c_foreign >= 0) o.foreign_name = TextOf(r[c_foreign]);
    switch (o.type) {
      case 1:
        o.kind = (o.flags & (kObjectFlagSystem | kObjectFlagAltSystem)) ? ObjectKind::kSystemTable
                                                                        : ObjectKind::kTable;
        // A table's tdef page is the low 24 bits of its Id; for example, Id 0x0100002A gives page
        // 42.
        o.tdef_page = static_cast<uint32_t>(o.id) & kObjectIdPageMask;
        break;
      case 4: o.kind = ObjectKind::kLinkedOdbc; break;
      case 5: o.kind = ObjectKind::kQuery; break;
      case 6: o.kind = ObjectKind::kLinkedTable; break;
      default: o.kind = ObjectKind::kOther; break;
    }
    cat.objects_.push_back(std::move(o));
  }

  // Query details from MSysQueries.
  const CatalogObject* q = nullptr;
  // If several system tables match the name MSysQueries, the last one in catalog order is used.
  for (const auto& o : cat.objects_)
    if (o.kind == ObjectKind::kSystemTable && NameEquals(o.name, "MSysQueries")) q = &o;
  // Keyed by Id so that MSysQueries rows, which name their query by ObjectId, can find it. A later
  // query with the same Id replaces the earlier one in the map.
  std::map<int32_t, CatalogObject*> by_id;
  for (auto& o : cat.objects_)
    if (o.kind == ObjectKind::kQuery) {
      // The Flags bits give the first kind; a select may be refined later by the attribute-1 row.
      o.query_kind = KindFromFlags(o.flags);
      by_id[o.id] = &o;
    }
  // The Flag of each query's attribute-1 row, by Id; if a query has several such rows, the last
  // one read is kept.
  std::map<int32_t, int64_t> attr1;
  if (q && !by_id.empty()) {
    TableDef qdef = ReadTableDef(file, q->tdef_page, q->name);
    const int c_obj = ColumnOrThrow(qdef, "ObjectId", file);
    const int c_attr = ColumnOrThrow(qdef, "Attribute", file);
    const int c_flag = ColumnOrThrow(qdef, "Flag", file);
    const int c_name1 = ColumnOrThrow(qdef, "Name1", file);
    std::vector<bool> w(qdef.columns.size(), false);
    // All four columns are required, so every index here is valid.
    for (int i : {c_obj, c_attr, c_flag, c_name1}) w[i] = true;
    TableScan qs(file, qdef);
    qs.SelectColumns(w);
    while (qs.Next()) {
      const auto& r = qs.Row();
      auto it = by_id.find(static_cast<int32_t>(IntOf(r[c_obj])));
      // Rows whose ObjectId is not a query in MSysObjects are ignored.
      if (it == by_id.end()) continue;
      CatalogObject& o = *it->second;
      switch (IntOf(r[c_attr])) {
        case kQueryAttrType: attr1[o.id] = IntOf(r[c_flag]); break;
        case kQueryAttrParameter: o.has_parameters = true; break;
        case kQueryAttrSource:
          if (!r[c_name1].is_null()) o.source_tables.push_back(r[c_name1].AsString());
          break;
        default: break;
      }
    }
  }
  // For each query: refine its kind from the attribute-1 row, then decide whether it is a view. A
  // view is a select with no parameters, all its sources found, an attribute-1 Flag of 1 or no
  // such row, and a name that does not start with '~'.
  for (auto& [id, o] : by_id) {
    auto a = attr1.find(id);
    // Only a select kind from Flags is replaced, and only when an attribute-1 row exists with a
    // value other than 1. Flags kind 0 with attribute Flag 5 becomes delete, while a Flags kind of
    // update is kept whatever the attribute says.
    if (o->query_kind == QueryKind::kSelect && a != attr1.end() && a->second != 1)
      o->query_kind = KindFromAttribute(a->second);
    // Any source name that Find cannot match clears sources_exist. A query with no source rows
    // counts as having all its sources.
    bool sources_exist = true;
    for (const auto& s : o->source_tables) {
      const CatalogObject* t = cat.Find(s);
      if (!t) sources_exist = false;
    }
    // "~sq_..." queries are Access's own (record sources of forms and
    // reports); ADO lists neither them nor parameter queries as views.
    o->is_view = o->query_kind == QueryKind::kSelect && !o->has_parameters && sources_exist &&
                 (a == attr1.end() || a->second == 1) && !(o->name.size() > 0 && o->name[0] == '~');
  }
  return cat;
}

// Scans in catalog order and returns the first match. kOther objects are skipped, so a form or
// report cannot shadow a table or query of the same name.
const CatalogObject* Catalog::Find(std::string_view name) const {
  for (const auto& o : objects_) {
    if (o.kind == ObjectKind::kOther) continue;
    if (NameEquals(o.name, name)) return &o;
  }
  return nullptr;
}

// The returned pointers point into objects_ and stay valid as long as this Catalog does.
std::vector<const CatalogObject*> Catalog::Tables(bool include_system) const {
  std::vector<const CatalogObject*> out;
  for (const auto& o : objects_)
    if (o.kind == ObjectKind::kTable || (include_system && o.kind == ObjectKind::kSystemTable))
      out.push_back(&o);
  return out;
}

// Returns both Jet/ISAM links (Type 6) and ODBC links (Type 4), in catalog order.
std::vector<const CatalogObject*> Catalog::LinkedTables() const {
  std::vector<const CatalogObject*> out;
  for (const auto& o : objects_)
    if (o.kind == ObjectKind::kLinkedTable || o.kind == ObjectKind::kLinkedOdbc) out.push_back(&o);
  return out;
}

std::vector<const CatalogObject*> Catalog::Queries() const {
  std::vector<const CatalogObject*> out;
  for (const auto& o : objects_)
    if (o.kind == ObjectKind::kQuery) out.push_back(&o);
  return out;
}

}  // namespace vsu::jet
