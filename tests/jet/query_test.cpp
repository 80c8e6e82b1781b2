// SELECT over real Access-made files: filters with Jet's text equality and
// bare yes/no columns, ordering in Jet's text order (checked against the
// order of a text index that Access itself wrote), and the faults a query
// can meet (unknown table, column, stored query, type clash).
#include "jet/query.h"

#include <gtest/gtest.h>

#include <map>

#include "jet/catalog.h"
#include "jet/database.h"
#include "jet/index_reader.h"
#include "jet/jet_error.h"
#include "jet/sql_parser.h"
#include "jet/stored_query.h"
#include "jet/text_rules.h"

namespace vsu::jet {
namespace {

std::string Fixture(const char* name) {
  return std::string(VSU_SHARED_DIR) + "/fixtures/jet/" + name;
}

sql::SelectStatement Select(const std::string& text) {
  sql::Statement st = sql::ParseStatement(text);
  return std::move(std::get<sql::SelectStatement>(st));
}

// Runs `text` and returns column `column` of every row as text.
std::vector<std::string> Column(Database& db, const std::string& text, size_t column) {
  Query q(db, Select(text));
  std::vector<std::string> out;
  while (q.Next()) {
    const Value& v = q.Row().at(column);
    out.push_back(v.is_null() ? "<null>"
                  : IsTextType(v.type()) ? v.AsString()
                                         : std::to_string(v.AsInt()));
  }
  return out;
}

TEST(QueryTest, TextEqualityIsJetStyle) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  // Column A holds "abcdefg" and "a".
  for (const char* text :
       {"select * from Table1 where A='abcdefg'", "select * from table1 where a='ABCDEFG'",
        "select * from [TABLE1] where [a]='AbCdEfG   '", "select * from Table1 where A = 'abcdefg';\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Column(*db, text, 0), std::vector<std::string>{"abcdefg"});
  }
  EXPECT_TRUE(Column(*db, "select * from Table1 where A='abcdef'", 0).empty());
  EXPECT_TRUE(Column(*db, "select * from Table1 where A=' a'", 0).empty());
  EXPECT_EQ(Column(*db, "select * from Table1 where A<>'A'", 0),
            std::vector<std::string>{"abcdefg"});
}

TEST(QueryTest, BareYesNoColumnFilters) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  // Column I is a yes/no column: true in the first row, false in the second.
  EXPECT_EQ(Column(*db, "select * from Table1 where I ", 0), std::vector<std::string>{"abcdefg"});
  EXPECT_EQ(Column(*db, "select * from Table1 where not I", 0), std::vector<std::string>{"a"});
  EXPECT_EQ(Column(*db, "select * from Table1 where I = True", 0),
            std::vector<std::string>{"abcdefg"});
  EXPECT_EQ(Column(*db, "select * from Table1 where I = -1", 0),
            std::vector<std::string>{"abcdefg"});
  // A number column as a condition: non-zero is true.
  EXPECT_EQ(Column(*db, "select * from Table1 where C", 0), std::vector<std::string>{"abcdefg"});
}

TEST(QueryTest, OrderByAndProjection) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  EXPECT_EQ(Column(*db, "select * from Table1 order by A", 0),
            (std::vector<std::string>{"a", "abcdefg"}));
  EXPECT_EQ(Column(*db, "select * from Table1 order by A desc", 0),
            (std::vector<std::string>{"abcdefg", "a"}));
  EXPECT_EQ(Column(*db, "select B, A from Table1 order by D desc", 1),
            (std::vector<std::string>{"abcdefg", "a"}));
  Query q(*db, Select("select b, Table1.a from Table1"));
  ASSERT_EQ(q.columns().size(), 2u);
  EXPECT_EQ(q.columns()[0].name, "B");
  EXPECT_EQ(q.columns()[1].name, "A");
  EXPECT_EQ(q.Count(), 2u);
}

TEST(QueryTest, CountAndRestart) {
  auto db = Database::Open(Fixture("jackcess__compIndexTestV2000.mdb"));
  Query q(*db, Select("select * from Table1"));
  EXPECT_EQ(q.Count(), 512u);
  uint64_t n = 0;
  while (q.Next()) ++n;
  EXPECT_EQ(n, 512u);
  EXPECT_FALSE(q.Next());
  q.Restart();
  EXPECT_TRUE(q.Next());
  Query f(*db, Select("select * from Table1 where CD_AGENTE = 19"));
  EXPECT_EQ(f.Count(), 1u);
}

TEST(QueryTest, OrderIsStableForEqualKeys) {
  auto db = Database::Open(Fixture("jackcess__compIndexTestV2000.mdb"));
  // Every row has RS_AGENTE "abc" (or null): ordering by it must keep the
  // table order, which the unsorted scan gives.
  const auto plain = Column(*db, "select CD_AGENTE, RS_AGENTE from Table1", 0);
  const auto sorted = Column(*db, "select CD_AGENTE, RS_AGENTE from Table1 order by RS_AGENTE", 0);
  ASSERT_EQ(plain.size(), sorted.size());
  // Nulls first, then the rest, each group in table order.
  std::vector<std::string> nulls_first;
  const auto names = Column(*db, "select RS_AGENTE, CD_AGENTE from Table1", 0);
  for (size_t i = 0; i < plain.size(); ++i)
    if (names[i] == "<null>") nulls_first.push_back(plain[i]);
  for (size_t i = 0; i < plain.size(); ++i)
    if (names[i] != "<null>") nulls_first.push_back(plain[i]);
  EXPECT_EQ(sorted, nulls_first);
}

// Access wrote a text index over the column "Unicode" of this table (Latin,
// Cyrillic, Greek, CJK and kana); ORDER BY must give the index's order.
TEST(QueryTest, TextOrderMatchesAccessTextIndex) {
  auto db = Database::Open(Fixture("jackcess__testUnicodeCompV2003.mdb"));
  const TableDef& def = db->GetTable("Table");
  const int unicode_col = def.ColumnIndex("Unicode");
  const int id_col = def.ColumnIndex("ID");
  ASSERT_GE(unicode_col, 0);
  ASSERT_GE(id_col, 0);
  const uint16_t unicode_number = def.columns[static_cast<size_t>(unicode_col)].number;

  std::map<std::pair<uint32_t, uint8_t>, int64_t> id_of_row;
  {
    TableScan scan = db->Scan(def);
    while (scan.Next())
      id_of_row[{scan.CurrentRowId().page, scan.CurrentRowId().row}] =
          scan.Row()[static_cast<size_t>(id_col)].AsInt();
  }
  std::vector<std::string> index_order;
  bool found = false;
  for (const RealIndexDef& idx : def.real_indexes) {
    if (idx.columns.size() != 1 || idx.columns[0].column_number != unicode_number ||
        !idx.columns[0].ascending)
      continue;
    found = true;
    IndexReader reader(db->pages(), idx.root_page, def.tdef_page);
    IndexWalkEntry e;
    while (reader.Next(e)) index_order.push_back(std::to_string(id_of_row.at({e.row.page, e.row.row})));
  }
  ASSERT_TRUE(found) << "no ascending index on Unicode";
  const auto ids = Column(*db, "select ID, Unicode from [Table] order by Unicode", 0);
  EXPECT_EQ(ids, index_order);
}

TEST(QueryTest, TextRules) {
  EXPECT_TRUE(TextEqual("abc", "ABC"));
  EXPECT_TRUE(TextEqual("abc  ", "ABC"));
  EXPECT_FALSE(TextEqual(" abc", "abc"));
  EXPECT_TRUE(TextEqual("Мир", "МИР"));
  EXPECT_TRUE(TextEqual("ＡＢＣ", "abc"));  // full width folds to plain
  EXPECT_TRUE(TextEqual("澜拓", "澜拓"));
  EXPECT_FALSE(TextEqual("澜拓", "澜"));
  EXPECT_LT(TextCompare("a", "B"), 0);
  EXPECT_GT(TextCompare("b", "A"), 0);
  EXPECT_EQ(TextCompare("x", "X "), 0);
  // Outside the described ranges (here: Thai) the rule falls back to folded
  // code points; equality still ignores case of the covered part.
  EXPECT_TRUE(TextEqual("ไทย A", "ไทย a"));
  EXPECT_LT(TextCompare("abc", "ไทย"), 0);
}

TEST(QueryTest, FaultsAreFoundWhilePlanning) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  EXPECT_THROW(Query(*db, Select("select * from NoSuchTable")), JetNotFoundError);
  EXPECT_THROW(Query(*db, Select("select * from Table1 where nosuch='x'")), sql::SqlError);
  EXPECT_THROW(Query(*db, Select("select * from Table1 order by nosuch")), sql::SqlError);
  EXPECT_THROW(Query(*db, Select("select * from Table1 where Other.A='x'")), sql::SqlError);
  // C is a number column: comparing it with text is a type clash, as in Jet.
  try {
    Query(*db, Select("select * from Table1 where C='x'"));
    ADD_FAILURE();
  } catch (const sql::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("Data type mismatch"), std::string::npos);
  }
  EXPECT_THROW(Query(*db, Select("select * into T2 from Table1")), sql::SqlError);
  EXPECT_THROW(Query(*db, Select("select * from [MS Access;DATABASE=x.mdb;].Table1")),
               sql::SqlError);
}

TEST(QueryTest, StoredQueriesBeyondOneTableAreRefusedClearly) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"SelectQuery", "DISTINCT"},  // a view, but DISTINCT over three tables
      {"UpdateQuery", "is a update query with parameters"},
      {"AppendQuery", "is a append query"},
      {"DeleteQuery", "is a delete query"},
      {"CrosstabQuery", "is a crosstab query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Query(*db, Select(std::string("select * from ") + c.name));
      ADD_FAILURE();
    } catch (const JetUsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// The select part of a stored query is rebuilt from MSysQueries; the delete
// query of this file reads Table1.col1..col3 where (((Table1.col1)>"blah")).
TEST(QueryTest, StoredSelectPartIsRebuilt) {
  auto db = Database::Open(Fixture("jackcess__queryTestV2000.mdb"));
  const CatalogObject* del = db->catalog().Find("DeleteQuery");
  ASSERT_NE(del, nullptr);
  const sql::SelectStatement st = ReadStoredSelect(*db, *del);
  EXPECT_EQ(st.from.name, "Table1");
  ASSERT_EQ(st.columns.size(), 3u);
  EXPECT_EQ(st.columns[0].qualifier, "Table1");
  EXPECT_EQ(st.columns[2].name, "col3");
  ASSERT_NE(st.where, nullptr);
  EXPECT_EQ(st.where->kind, sql::ExprKind::kCompare);
  EXPECT_EQ(st.where->op, sql::CompareOp::kGreater);
  EXPECT_EQ(st.where->right->text, "blah");
  Query q(*db, st);
  EXPECT_EQ(q.columns().size(), 3u);
  EXPECT_FALSE(q.Next());  // the table is empty

  // Joins, grouping and functions are named as not supported.
  try {
    ReadStoredSelect(*db, *db->catalog().Find("MakeTableQuery"));
    ADD_FAILURE();
  } catch (const JetUsageError& e) {
    EXPECT_NE(std::string(e.what()).find("not supported yet"), std::string::npos) << e.what();
  }
}

TEST(QueryTest, AliasesOfTablesAndColumns) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  Query q(*db, Select("select t.A as First, t.* from Table1 as t where t.I order by t.A"));
  ASSERT_EQ(q.columns().size(), 10u);
  EXPECT_EQ(q.columns()[0].name, "First");
  EXPECT_EQ(q.columns()[1].name, "A");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Row()[0].AsString(), "abcdefg");
  EXPECT_FALSE(q.Next());
  // With an alias the table's own name no longer qualifies its columns.
  EXPECT_THROW(Query(*db, Select("select Table1.A from Table1 t")), sql::SqlError);
}

TEST(QueryTest, ExternalTableThroughOpener) {
  auto db = Database::Open(Fixture("jackcess__emptyJet4.mdb"));
  QueryOptions options;
  std::string seen_password;
  options.open_external = [&](const sql::ExternalDatabase& d) {
    seen_password = d.password;
    return Database::Open(Fixture("mdbreader__V2000_with-password.mdb"), d.password);
  };
  Query q(*db, Select("select * from [MS Access;PWD=password;DATABASE=whatever.mdb;].Table1 order by ID desc"),
          options);
  EXPECT_EQ(seen_password, "password");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Row()[0].AsInt(), 3);
  EXPECT_EQ(q.Count(), 3u);
}

TEST(QueryTest, InAndBetween) {
  auto db = Database::Open(Fixture("jackcess__compIndexTestV2000.mdb"));
  Query in(*db, Select("select * from Table1 where CD_AGENTE in (19, 27, -5)"));
  EXPECT_EQ(in.Count(), 2u);
  // Nulls are neither in nor out of a list.
  Query not_in(*db, Select("select * from Table1 where CD_AGENTE not in (19, 27)"));
  Query not_null(*db, Select("select * from Table1 where CD_AGENTE is not null"));
  EXPECT_LT(not_null.Count(), 512u);
  EXPECT_EQ(not_in.Count(), not_null.Count() - 2);
  Query between(*db, Select("select * from Table1 where CD_AGENTE between 19 and 43"));
  EXPECT_EQ(between.Count(), 4u);  // 19, 27, 35, 43
  Query text_in(*db, Select("select * from Table1 where RS_AGENTE in ('ABC ', 'x')"));
  EXPECT_EQ(text_in.Count(), 512u);
}

TEST(QueryTest, Like) {
  auto db = Database::Open(Fixture("jackcess__testIndexPropertiesV2003.mdb"));
  // data: stuff, more, some, lots of stuff, another row, still more rows,
  // and four nulls.
  const struct {
    const char* condition;
    uint64_t rows;
  } cases[] = {
      {"data like '%stuff'", 2},       {"data like 'S%'", 3},
      {"data like 'MORE'", 1},         {"data like 'm_re'", 1},
      {"data like '%o%e%'", 4},        {"data not like '%o%'", 1},
      {"data like '[a-m]%'", 3},       {"data like '[!a-m]%'", 3},
      {"data like '*'", 0},            {"data like '%'", 6},
      {"data like 'stuff '", 0},       {"data like '[]'", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    Query q(*db, Select(std::string("select * from TableIgnoreNulls1 where ") + c.condition));
    EXPECT_EQ(q.Count(), c.rows);
  }
  EXPECT_THROW(Query(*db, Select("select * from TableIgnoreNulls1 where data like 5")),
               sql::SqlError);
}

TEST(QueryTest, LikePatterns) {
  const struct {
    const char* text;
    const char* pattern;
    bool access;
    bool match;
  } cases[] = {
      {"Abc", "a%", false, true},      {"Abc", "a*", false, false},
      {"Abc", "a*", true, true},       {"Abc", "a%", true, false},
      {"Abc", "_bc", false, true},     {"Abc", "?bc", true, true},
      {"A1c", "a#c", true, true},      {"Abc", "a#c", true, false},
      {"a*c", "a[*]c", true, true},    {"abc", "a[*]c", true, false},
      {"a]c", "a[]]c", false, true},   {"abc", "a[!b]c", false, false},
      {"aXc", "a[^b]c", false, true},  {"", "%", false, true},
      {"", "_", false, false},         {"aaa", "%a%a%a%a%", false, false},
      {"澜拓资讯", "%拓%", false, true}, {"МИР", "мир", false, true},
      {"[x", "[x", false, true},       {"abc", "ab", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " like " + c.pattern);
    EXPECT_EQ(LikeMatch(c.text, c.pattern, c.access), c.match);
  }
}

TEST(QueryTest, DateLiterals) {
  auto db = Database::Open(Fixture("jackcess__testV2000.mdb"));
  // G holds 1974-09-21 and 1981-12-12.
  EXPECT_EQ(Column(*db, "select * from Table1 where G = #1974-09-21#", 0),
            std::vector<std::string>{"abcdefg"});
  EXPECT_EQ(Column(*db, "select * from Table1 where G > #9/21/1974#", 0),
            std::vector<std::string>{"a"});
  EXPECT_THROW(Query(*db, Select("select * from Table1 where G = #13/45/2000#")), sql::SqlError);
}

}  // namespace
}  // namespace vsu::jet
