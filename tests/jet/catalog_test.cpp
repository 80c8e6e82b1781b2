// catalog_test.cpp — the system catalog (tables, queries and their kinds,
// views) and table definitions (multi-page, deleted columns, indexes).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "jet/database.h"
#include "jet/jet_error.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

std::string Fixture(const std::string& name) {
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name).string();
}

TEST(Catalog, QueryKindsAndViews) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  std::map<std::string, std::pair<QueryKind, bool>> got;
  for (const CatalogObject* q : db->catalog().Queries()) got[q->name] = {q->query_kind, q->is_view};
  std::map<std::string, std::pair<QueryKind, bool>> want = {
      {"SelectQuery", {QueryKind::kSelect, true}},
      {"UpdateQuery", {QueryKind::kUpdate, false}},
      {"AppendQuery", {QueryKind::kAppend, false}},
      {"DeleteQuery", {QueryKind::kDelete, false}},
      {"MakeTableQuery", {QueryKind::kMakeTable, false}},
      {"CrosstabQuery", {QueryKind::kCrosstab, false}},
      {"UnionQuery", {QueryKind::kUnion, false}},
      {"PassthroughQuery", {QueryKind::kPassThrough, false}},
      {"DataDefinitionQuery", {QueryKind::kDdl, false}},
  };
  EXPECT_EQ(got, want);
  const CatalogObject* sel = db->catalog().Find("selectquery");
  ASSERT_NE(sel, nullptr);
  EXPECT_FALSE(sel->source_tables.empty());
}

TEST(Catalog, TablesAndSystemTables) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  auto all = db->TableNames(true);
  EXPECT_NE(std::find(all.begin(), all.end(), "MSysObjects"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "MSysQueries"), all.end());
  const CatalogObject* o = db->catalog().Find("MSysObjects");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->kind, ObjectKind::kSystemTable);
  EXPECT_EQ(o->tdef_page, 2u);
}

TEST(Catalog, LookupErrorsNameTheObject) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  EXPECT_EQ(&db->GetTable("table1"), &db->GetTable("TABLE1"));  // case-insensitive, cached
  try {
    db->GetTable("NoSuchTable");
    ADD_FAILURE();
  } catch (const JetNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("no table named \"NoSuchTable\""), std::string::npos);
  }
  try {
    db->GetTable("SelectQuery");
    ADD_FAILURE();
  } catch (const JetNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("is a query"), std::string::npos);
  }
  EXPECT_EQ(db->FindTable("nope"), nullptr);
}

TEST(TableDefs, DeletedColumnsKeepTheirNumbers) {
  auto db = Database::Open(Fixture("jackcess__delColTestV2000.mdb"));
  const TableDef& d = db->GetTable("Table1");
  EXPECT_EQ(d.max_cols, 6);
  EXPECT_EQ(d.column_count, 4);
  EXPECT_EQ(d.var_column_count, 3);
  std::vector<uint16_t> numbers, vars;
  for (const auto& c : d.columns) {
    numbers.push_back(c.number);
    if (!c.is_fixed()) vars.push_back(c.var_index);
  }
  EXPECT_EQ(numbers, (std::vector<uint16_t>{0, 2, 3, 5}));
  EXPECT_EQ(vars, (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(d.ColumnByNumber(1), nullptr);
}

TEST(TableDefs, MultiPageDefinitionsAndIndexes) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  const TableDef& t2 = db->GetTable("Table2");
  EXPECT_EQ(t2.tdef_pages.size(), 2u);
  EXPECT_EQ(t2.columns.size(), 89u);
  EXPECT_EQ(t2.logical_indexes.size(), 5u);
  const LogicalIndexDef* pk = nullptr;
  for (const auto& li : t2.logical_indexes)
    if (li.name == "PrimaryKey") pk = &li;
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->kind, LogicalIndexKind::kPrimaryKey);
  const RealIndexDef& ri = t2.real_indexes.at(pk->real_index);
  EXPECT_TRUE(ri.unique());
  EXPECT_TRUE(ri.required());
  ASSERT_EQ(ri.columns.size(), 1u);
  EXPECT_EQ(t2.ColumnByNumber(ri.columns[0].column_number)->name, "column1");

  auto p = Database::Open(Fixture("jackcess__test2V2000.mdb"));
  const TableDef& mp = p->GetTable("MSP_PROJECTS");
  EXPECT_EQ(mp.tdef_pages.size(), 2u);
  EXPECT_EQ(mp.columns.size(), 74u);
  int memo = 0, ole = 0, with_maps = 0;
  for (const auto& c : mp.columns) {
    memo += c.type == ColumnType::kMemo;
    ole += c.type == ColumnType::kOle;
    with_maps += IsLongValueType(c.type) && !c.lv_owned_map.is_null();
  }
  EXPECT_EQ(memo, 9);
  EXPECT_EQ(ole, 1);
  EXPECT_EQ(with_maps, 10);

  auto c = Database::Open(Fixture("jackcess__compIndexTestV2000.mdb"));
  const TableDef& ct = c->GetTable("Table1");
  ASSERT_EQ(ct.real_indexes.size(), 1u);
  EXPECT_FALSE(ct.real_indexes[0].columns.at(0).ascending);
  EXPECT_EQ(ct.real_indexes[0].root_page, 29u);
}

TEST(TableDefs, ForeignKeysShareRealIndexes) {
  auto db = Database::Open(Fixture("jackcess__indexTestV2000.mdb"));
  int fks = 0;
  for (const auto& n : db->TableNames()) {
    const TableDef& d = db->GetTable(n);
    for (const auto& li : d.logical_indexes) {
      EXPECT_LT(li.real_index, d.real_indexes.size());
      if (li.kind == LogicalIndexKind::kForeignKey) {
        ++fks;
        EXPECT_NE(li.related_table_page, 0u);
      }
    }
  }
  EXPECT_GT(fks, 0);
}

}  // namespace
