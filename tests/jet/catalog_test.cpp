// catalog_test.cpp — the system catalog (tables, queries and their kinds,
// views) and table definitions (multi-page, deleted columns, indexes, the
// order of columns).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

// Fixture paths resolve under VSU_SHARED_DIR; ChineseFixture reads from the jet-cn folder instead
// of jet.
std::string Fixture(const std::string& name) {
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name).string();
}

std::string ChineseFixture(const std::string& name) {
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet-cn" / name).string();
}

// The names keep the order of TableDef::columns, which the column-order tests compare by position.
std::vector<std::string> ColumnNames(const TableDef& d) {
  std::vector<std::string> out;
  for (const ColumnDef& c : d.columns) out.push_back(c.name);
  return out;
}

TEST(Catalog, QueryKindsAndViews) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  // Each query's name maps to its kind and view flag, so one comparison checks all nine and prints
  // every mismatch.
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
  // Find is given a lower-case spelling of SelectQuery, so catalog lookup ignores case; a select
  // query records the tables it reads.
  const CatalogObject* sel = db->catalog().Find("selectquery");
  ASSERT_NE(sel, nullptr);
  EXPECT_FALSE(sel->source_tables.empty());
}

TEST(Catalog, TablesAndSystemTables) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  // By default TableNames lists only the user tables, in this order; passing true adds system
  // tables such as MSysObjects and MSysQueries.
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  auto all = db->TableNames(true);
  EXPECT_NE(std::find(all.begin(), all.end(), "MSysObjects"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "MSysQueries"), all.end());
  const CatalogObject* o = db->catalog().Find("MSysObjects");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->kind, ObjectKind::kSystemTable);
  // In this file MSysObjects' definition starts on page 2.
  EXPECT_EQ(o->tdef_page, 2u);
}

TEST(Catalog, LookupErrorsNameTheObject) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  // Both spellings give the same address, so lookups ignore case and return one cached TableDef.
  EXPECT_EQ(&db->GetTable("table1"), &db->GetTable("TABLE1"));  // case-insensitive, cached
  try {
    db->GetTable("NoSuchTable");
    // ADD_FAILURE is reached only if GetTable returned without throwing JetNotFoundError.
    ADD_FAILURE();
  } catch (const JetNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("no table named \"NoSuchTable\""), std::string::npos);
  }
  try {
    // A query's name is found in the catalog but is not a table, and the message says it is a
    // query.
    db->GetTable("SelectQuery");
    ADD_FAILURE();
  } catch (const JetNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("is a query"), std::string::npos);
  }
  // FindTable does not throw; an unknown name gives nullptr.
  EXPECT_EQ(db->FindTable("nope"), nullptr);
}

TEST(TableDefs, DeletedColumnsKeepTheirNumbers) {
  auto db = Database::Open(Fixture("jackcess__delColTestV2000.mdb"));
  const TableDef& d = db->GetTable("Table1");
  // Six columns were ever defined and four are live. Numbers keep the gaps of the deleted ones (0,
  // 2, 3, 5) with no renumbering, and var_index keeps a gap at 1 although var_column_count is 3.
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
  // A deleted column's number finds nothing.
  EXPECT_EQ(d.ColumnByNumber(1), nullptr);
}

TEST(TableDefs, MultiPageDefinitionsAndIndexes) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  const TableDef& t2 = db->GetTable("Table2");
  // Table2's definition spans two pages and holds 89 columns; its PrimaryKey logical index leads
  // through real_index to a unique, required real index on column1 alone.
  EXPECT_EQ(t2.tdef_pages.size(), 2u);
  EXPECT_EQ(t2.columns.size(), 89u);
  EXPECT_EQ(t2.logical_indexes.size(), 5u);
  const LogicalIndexDef* pk = nullptr;
  for (const auto& li : t2.logical_indexes)
    if (li.name == "PrimaryKey") pk = &li;
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->kind, LogicalIndexKind::kPrimaryKey);
  // at() throws on an out-of-range real_index, so a bad link fails the test without reading past
  // the vector.
  const RealIndexDef& ri = t2.real_indexes.at(pk->real_index);
  EXPECT_TRUE(ri.unique());
  EXPECT_TRUE(ri.required());
  ASSERT_EQ(ri.columns.size(), 1u);
  EXPECT_EQ(t2.ColumnByNumber(ri.columns[0].column_number)->name, "column1");

  auto p = Database::Open(Fixture("jackcess__test2V2000.mdb"));
  const TableDef& mp = p->GetTable("MSP_PROJECTS");
  EXPECT_EQ(mp.tdef_pages.size(), 2u);
  EXPECT_EQ(mp.columns.size(), 74u);
  // Each bool adds 0 or 1. All ten long-value columns here (9 memo and 1 OLE) carry an owned-page
  // map.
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
  // The composite index stores its first column descending, and its root is page 29.
  EXPECT_FALSE(ct.real_indexes[0].columns.at(0).ascending);
  EXPECT_EQ(ct.real_indexes[0].root_page, 29u);
}

TEST(TableDefs, ForeignKeysShareRealIndexes) {
  auto db = Database::Open(Fixture("jackcess__indexTestV2000.mdb"));
  int fks = 0;
  for (const auto& n : db->TableNames()) {
    const TableDef& d = db->GetTable(n);
    for (const auto& li : d.logical_indexes) {
      // Every logical index must point inside real_indexes, and each foreign key must name a
      // nonzero related table page; the file has to hold at least one.
      EXPECT_LT(li.real_index, d.real_indexes.size());
      if (li.kind == LogicalIndexKind::kForeignKey) {
        ++fks;
        EXPECT_NE(li.related_table_page, 0u);
      }
    }
  }
  EXPECT_GT(fks, 0);
}

// A program added mem_Meta (column 19) and then mem_Url (column 20) to
// blog_Member but stored mem_Url's descriptor first; mdbtools, mdb-reader
// and Jackcess list mem_Meta first. Access keeps MSysObjects' descriptors
// sorted by name; the peers list its columns by number (Id, ParentId, ...).
TEST(TableDefs, ColumnsFollowColumnNumbersNotDescriptorOrder) {
  // Columns are sorted by number, while descriptor_index keeps each column's stored position, so
  // columns 19 and 20 show swapped descriptor indexes; the loop checks that numbers strictly
  // increase.
  auto cn = Database::Open(ChineseFixture("zblogasp__data_prc2052.mdb"));
  const TableDef& member = cn->GetTable("blog_Member");
  const std::vector<std::string> names = ColumnNames(member);
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names[19], "mem_Meta");
  EXPECT_EQ(names[20], "mem_Url");
  EXPECT_EQ(member.columns[19].number, 19);
  EXPECT_EQ(member.columns[19].descriptor_index, 20);
  EXPECT_EQ(member.columns[20].descriptor_index, 19);
  for (size_t i = 1; i < member.columns.size(); ++i)
    EXPECT_LT(member.columns[i - 1].number, member.columns[i].number);

  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  // Only the first four names are compared: these follow column numbers, while the stored
  // descriptors are sorted by name.
  const std::vector<std::string> objects = ColumnNames(db->GetTable("MSysObjects"));
  ASSERT_GE(objects.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(objects.begin(), objects.begin() + 4),
            (std::vector<std::string>{"Id", "ParentId", "Name", "Type"}));
}

// Each column keeps its own name, sizes and long-value maps when the
// descriptors are stored out of column-number order.
TEST(TableDefs, ColumnsStoredOutOfOrderKeepTheirOwnNamesAndMaps) {
  // Builds a 63-byte table-definition header by hand and then appends descriptors, names and maps
  // to it.
  std::string b(63, '\0');
  // put16 writes a 16-bit value low byte first.
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  b[0] = 0x02;     // table definition
  put16(41, 2);    // columns ever defined
  put16(43, 1);    // variable columns
  put16(45, 2);    // live columns
  // A 25-byte descriptor with only type, number, var index, flags and length set and all other
  // bytes zero.
  auto descriptor = [&](uint8_t type, uint16_t number, uint16_t var, uint8_t flags, uint16_t length) {
    std::string d(25, '\0');
    d[0] = static_cast<char>(type);
    d[5] = static_cast<char>(number);
    d[7] = static_cast<char>(var);
    d[15] = static_cast<char>(flags);
    d[23] = static_cast<char>(length);
    return d;
  };
  // A name is a length of two bytes per UTF-16 unit and then the units low byte first; for example
  // "id" becomes 4, 0, 'i', 0, 'd', 0.
  auto name = [](const std::u16string& n) {
    std::string s(1, static_cast<char>(2 * n.size()));
    s.push_back('\0');
    for (char16_t c : n) {
      s.push_back(static_cast<char>(c & 0xFF));
      s.push_back(static_cast<char>(c >> 8));
    }
    return s;
  };
  // Stored: column 1 (memo "note") before column 0 (long "id").
  b += descriptor(0x0C, 1, 0, 0x02, 0) + descriptor(0x04, 0, 0, 0x03, 4);
  b += name(u"note") + name(u"id");
  // Long-value maps of column 1: owned map row 3 of page 7, free map row 4
  // of page 7; then the end marker.
  b += std::string("\x01\x00\x03\x07\x00\x00\x04\x07\x00\x00\xFF\xFF", 12);
  // The field at 8 is set last, to the finished buffer's size, because only then is that size
  // known.
  put16(8, static_cast<uint16_t>(b.size()));

  // DecodeTableDef works on the raw bytes alone; the file name and page number 2 are the other
  // arguments.
  const TableDef d = DecodeTableDef(b, "planted.mdb", 2);
  ASSERT_EQ(d.columns.size(), 2u);
  // "id" comes first though it is stored second: name, type and descriptor_index travel with each
  // descriptor, and only the memo column gets the long-value maps.
  EXPECT_EQ(d.columns[0].name, "id");
  EXPECT_EQ(d.columns[0].number, 0);
  EXPECT_EQ(d.columns[0].type, ColumnType::kInt32);
  EXPECT_EQ(d.columns[0].descriptor_index, 1);
  EXPECT_TRUE(d.columns[0].lv_owned_map.is_null());
  EXPECT_EQ(d.columns[1].name, "note");
  EXPECT_EQ(d.columns[1].type, ColumnType::kMemo);
  EXPECT_EQ(d.columns[1].descriptor_index, 0);
  EXPECT_EQ(d.columns[1].lv_owned_map, (RowId{7, 3}));
  EXPECT_EQ(d.columns[1].lv_free_map, (RowId{7, 4}));
  // ColumnIndex gives the position in `columns` (1), and ColumnByNumber looks up by column number.
  EXPECT_EQ(d.ColumnIndex("note"), 1);
  EXPECT_EQ(d.ColumnByNumber(1)->name, "note");
}

}  // namespace
