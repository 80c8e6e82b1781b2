// catalog.h — the system catalog: MSysObjects and MSysQueries.
//
// MSysObjects (tdef page 2) lists every object: tables (Type 1, Id = tdef
// page), linked tables (Type 6 Jet/ISAM, Type 4 ODBC), queries (Type 5),
// containers, forms, reports, ... MSysQueries holds each query's parts;
// the attribute-1 row gives its kind, attribute-2 rows its parameters and
// attribute-5 rows its source tables. A "view" in ADO's sense is a plain
// select query without parameters whose sources all exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vsu::jet {

class PageFile;

enum class ObjectKind {
  kTable,        // local user table
  kSystemTable,  // local table flagged system (MSys*, 0x80000000 / 0x2)
  kLinkedTable,  // Type 6: table in another Jet/ISAM file
  kLinkedOdbc,   // Type 4
  kQuery,        // Type 5
  kOther,        // containers, forms, reports, relationships, ...
};

enum class QueryKind {
  kSelect, kCrosstab, kDelete, kUpdate, kAppend, kMakeTable, kDdl,
  kPassThrough, kUnion, kUnknown,
};
// "select", "crosstab", "delete", "update", "append", "make-table", "ddl",
// "pass-through", "union", "unknown".
const char* QueryKindName(QueryKind k);

inline constexpr uint32_t kObjectFlagSystem = 0x80000000u;
inline constexpr uint32_t kObjectFlagAltSystem = 0x00000002u;
inline constexpr uint32_t kObjectFlagHidden = 0x00000008u;
// MSysObjects.Flags of a query: the bits that hold its kind.
inline constexpr uint32_t kObjectFlagQueryKindMask = 0x000000F0u;
// MSysObjects.Id of a table: the low 24 bits are its tdef page.
inline constexpr uint32_t kObjectIdPageMask = 0x00FFFFFFu;

// MSysQueries.Attribute: what one row of a stored query holds.
inline constexpr int kQueryAttrStart = 0;
inline constexpr int kQueryAttrType = 1;       // Flag = the query's kind
inline constexpr int kQueryAttrParameter = 2;  // Name1 = name, Flag = type
inline constexpr int kQueryAttrFlags = 3;      // Flag = kQueryFlag* bits
inline constexpr int kQueryAttrRemoteDatabase = 4;
inline constexpr int kQueryAttrSource = 5;     // Name1 table, Name2 alias
inline constexpr int kQueryAttrColumn = 6;     // Expression, Name1 alias
inline constexpr int kQueryAttrJoin = 7;
inline constexpr int kQueryAttrWhere = 8;
inline constexpr int kQueryAttrGroupBy = 9;
inline constexpr int kQueryAttrHaving = 10;
inline constexpr int kQueryAttrOrderBy = 11;   // Name1 "D" = descending
inline constexpr int kQueryAttrEnd = 255;

// Flag bits of the kQueryAttrFlags row.
inline constexpr int64_t kQueryFlagAllColumns = 0x01;  // SELECT *
inline constexpr int64_t kQueryFlagDistinct = 0x02;
inline constexpr int64_t kQueryFlagTop = 0x10;
inline constexpr int64_t kQueryFlagTopPercent = 0x20;

struct CatalogObject {
  std::string name;
  int32_t id = 0;
  int32_t parent_id = 0;
  int16_t type = 0;          // raw MSysObjects.Type
  uint32_t flags = 0;        // raw MSysObjects.Flags
  ObjectKind kind = ObjectKind::kOther;
  uint32_t tdef_page = 0;    // tables: Id
  // Linked tables:
  std::string database;      // MSysObjects.Database
  std::string connect;       // MSysObjects.Connect
  std::string foreign_name;  // MSysObjects.ForeignName
  // Queries:
  QueryKind query_kind = QueryKind::kUnknown;
  bool has_parameters = false;
  std::vector<std::string> source_tables;  // attribute-5 Name1 values
  bool is_view = false;      // see the file comment
  bool hidden() const { return (flags & kObjectFlagHidden) != 0 || (!name.empty() && name[0] == '~'); }
};

class Catalog {
 public:
  // Reads MSysObjects and, when present, MSysQueries. Throws JetCorruptError.
  static Catalog Read(PageFile& file);

  const std::vector<CatalogObject>& objects() const { return objects_; }
  // Case-insensitive lookup among tables, system tables, linked tables and
  // queries (the namespace of the "Tables" container); nullptr if absent.
  const CatalogObject* Find(std::string_view name) const;
  // Local tables (user tables, plus system tables when asked), in catalog
  // order.
  std::vector<const CatalogObject*> Tables(bool include_system = false) const;
  std::vector<const CatalogObject*> LinkedTables() const;
  std::vector<const CatalogObject*> Queries() const;

 private:
  std::vector<CatalogObject> objects_;
};

}  // namespace vsu::jet
