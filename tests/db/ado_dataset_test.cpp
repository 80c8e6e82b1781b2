// The row cursors over real files: the updater's statement forms, fields by
// name and position, the text forms of every field type Table1 of
// testV2000 holds, nulls, empty results and misuse.
#include "db/ado_dataset.h"

#include <gtest/gtest.h>

#include "db/ado_connection.h"
#include "db/db_error.h"
#include "db/field_text.h"
#include "db_testutil.h"
#include "jet/value_format.h"

namespace vsu::db {
namespace {

using test::Fixture;
using test::JetString;

class ADODataSetTest : public ::testing::Test {
 protected:
  TADOConnection conn{JetString(Fixture("jackcess__testV2000.mdb"))};
};

TEST_F(ADODataSetTest, QueryWithTextLiteralStandsOnFirstRow) {
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select * from Table1 where A='ABCDEFG'"};
  q.OpenQuery();
  EXPECT_TRUE(q.Active());
  ASSERT_FALSE(q.AtEnd());
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldText("B"), "hijklmnop");
  q.MoveNext();
  EXPECT_TRUE(q.AtEnd());
  q.MoveNext();  // past the end stays there
  EXPECT_TRUE(q.AtEnd());
  EXPECT_EQ(q.FieldText("B"), "");  // no current row: reads as null
}

TEST_F(ADODataSetTest, StatementOverSeveralLines) {
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select *", "from Table1", "where I", "order by A desc"};
  EXPECT_EQ(q.SQLText(), "select *\r\nfrom Table1\r\nwhere I\r\norder by A desc\r\n");
  q.OpenQuery();
  ASSERT_FALSE(q.AtEnd());
  EXPECT_EQ(q.FieldText("a"), "abcdefg");
  EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(ADODataSetTest, DataSetCommandTextWithTrailingCrLf) {
  TADODataSet d;
  d.SetConnection(&conn);
  d.Filtered = true;
  d.Filter = "A='a'";
  d.CommandText = "select * from Table1 order by D\r\n";
  EXPECT_THROW(d.OpenQuery(), EDatabaseError);  // filters are not supported
  d.Filtered = false;  // switching the filter off, as the catalogue step does
  d.CommandText = "select * from Table1 order by D\r\n";
  d.OpenQuery();
  std::vector<std::string> order;
  for (; !d.AtEnd(); d.MoveNext()) order.push_back(d.FieldText("A"));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "abcdefg"}));
  EXPECT_EQ(d.RecordCount(), 2);
}

TEST_F(ADODataSetTest, FieldTextOfEveryType) {
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "table1";  // table names are case-insensitive
  t.OpenQuery();
  ASSERT_EQ(t.FieldCount(), 9);
  std::vector<std::string> names;
  for (int i = 0; i < t.FieldCount(); ++i) names.push_back(t.FieldName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
  EXPECT_THROW(t.FieldName(9), EDatabaseError);
  EXPECT_THROW(t.FieldName(-1), EDatabaseError);

  // Text, text, byte, integer, long, double, date, currency, yes/no.
  const std::vector<std::vector<std::string>> want = {
      {"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555", "1974-09-21", "3.5", "True"},
      {"a", "b", "0", "0", "0", "0", "1981-12-12", "0", "False"}};
  for (const auto& row : want) {
    ASSERT_FALSE(t.AtEnd());
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(names[static_cast<size_t>(i)]);
      EXPECT_EQ(t.FieldTextAt(i), row[static_cast<size_t>(i)]);
      EXPECT_EQ(t.FieldText(names[static_cast<size_t>(i)]), row[static_cast<size_t>(i)]);
    }
    t.MoveNext();
  }
  EXPECT_TRUE(t.AtEnd());
}

TEST_F(ADODataSetTest, FieldBoolAndDateTime) {
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "Table1";
  t.OpenQuery();
  EXPECT_TRUE(t.FieldBool("I"));
  EXPECT_TRUE(t.FieldBool("C"));  // a number: non-zero
  EXPECT_THROW(t.FieldBool("A"), EDatabaseError);  // "abcdefg" is no truth value
  EXPECT_THROW(t.FieldBool("G"), EDatabaseError);  // nor is a date
  t.MoveNext();
  EXPECT_FALSE(t.FieldBool("I"));
  EXPECT_FALSE(t.FieldBool("C"));
}

TEST_F(ADODataSetTest, FieldDateTimeIsDaysSince1899) {
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "Table1";
  t.OpenQuery();
  jet::DateTimeParts p;
  p.year = 1974, p.month = 9, p.day = 21;
  EXPECT_DOUBLE_EQ(t.FieldDateTime("G"), jet::JoinDateTime(p));
  EXPECT_THROW(t.FieldDateTime("A"), EDatabaseError);
  EXPECT_THROW(t.FieldText("NoSuchField"), EDatabaseError);
}

TEST(ADODataSetNullTest, NullsReadAsEmptyFalseAndZero) {
  TADOConnection conn(JetString(Fixture("jackcess__testIndexPropertiesV2003.mdb")));
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select * from TableIgnoreNulls1 where data is null order by row desc"};
  q.OpenQuery();
  EXPECT_EQ(q.RecordCount(), 4);
  ASSERT_FALSE(q.AtEnd());
  EXPECT_EQ(q.FieldText("row"), "row8");
  EXPECT_EQ(q.FieldText("data"), "");
  EXPECT_FALSE(q.FieldBool("data"));
  EXPECT_EQ(q.FieldDateTime("data"), 0.0);
  // Ascending, nulls come first.
  TADOQuery all;
  all.SetConnection(&conn);
  all.SQL = {"select * from TableIgnoreNulls1 order by data"};
  all.OpenQuery();
  std::vector<std::string> rows;
  for (; !all.AtEnd(); all.MoveNext()) rows.push_back(all.FieldText("row"));
  EXPECT_EQ(rows, (std::vector<std::string>{"row1", "row3", "row5", "row8", "row7", "row6",
                                            "row2", "row4", "row9", "row0"}));
}

TEST(ADODataSetOwnConnectionTest, QueryWithItsOwnConnectionString) {
  TADOQuery q;
  q.SetConnectionString(JetString(Fixture("mdbreader__V2000_with-password.mdb"),
                                  "Jet OLEDB:Database Password='password'"));
  q.SQL = {"select * from Table1 order by ID desc"};
  q.OpenQuery();
  EXPECT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.FieldText("ID"), "3");
  EXPECT_EQ(q.FieldText("Data"), "Three");
  q.Close();
  q.Close();  // closing a closed cursor does nothing
  EXPECT_FALSE(q.Active());

  TADOQuery wrong;
  wrong.SetConnectionString(JetString(Fixture("mdbreader__V2000_with-password.mdb"),
                                      "Jet OLEDB:Database Password=\"passwort\""));
  wrong.SQL = {"select * from Table1"};
  EXPECT_THROW(wrong.OpenQuery(), EDatabaseError);
  EXPECT_FALSE(wrong.Active());
}

TEST_F(ADODataSetTest, EmptyResultIsAtEndAtOnce) {
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select * from Table1 where A='no such value'"};
  q.OpenQuery();
  EXPECT_TRUE(q.AtEnd());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_EQ(q.FieldCount(), 9);
  EXPECT_EQ(q.FieldText("A"), "");
}

TEST_F(ADODataSetTest, OpenFailuresRaise) {
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "NoSuchTable";
  try {
    t.OpenQuery();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(t.Active());

  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select * from Table1 where"};
  try {
    q.OpenQuery();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("character"), std::string::npos) << e.what();
  }
  q.SQL = {"drop table Table1"};
  EXPECT_THROW(q.OpenQuery(), EDatabaseError);

  TADOQuery orphan;
  orphan.SQL = {"select * from Table1"};
  EXPECT_THROW(orphan.OpenQuery(), EDatabaseError);  // no connection at all
}

TEST_F(ADODataSetTest, MisuseOfClosedOrOpenCursors) {
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "Table1";
  EXPECT_TRUE(t.AtEnd());
  EXPECT_THROW(t.MoveNext(), EDatabaseError);
  EXPECT_THROW(t.FieldText("A"), EDatabaseError);
  EXPECT_THROW(t.RecordCount(), EDatabaseError);
  t.OpenQuery();
  EXPECT_THROW(t.SetConnection(nullptr), EDatabaseError);
  EXPECT_THROW(t.SetConnectionString("x"), EDatabaseError);
}

TEST(ADODataSetViewTest, OpeningAViewAsATableRaisesClearly) {
  TADOConnection conn(JetString(Fixture("jackcess__queryTestV2000.mdb")));
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "SelectQuery";
  try {
    t.OpenQuery();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("SelectQuery"), std::string::npos) << e.what();
  }
}

// A value from outside (a package's file name) goes in as a parameter:
// whatever it holds, it is compared as text and never read as syntax.
TEST_F(ADODataSetTest, ParametersCarryOutsideValues) {
  TADOQuery q;
  q.SetConnection(&conn);
  q.SQL = {"select * from Table1 where A=:name"};
  q.Parameters.SetText("NAME", "ABCDEFG  ");
  q.OpenQuery();
  EXPECT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldText("B"), "hijklmnop");
  q.Close();
  for (const char* hostile : {"x' or 'a'='a", "a' or A<>'", "'; drop table Table1"}) {
    SCOPED_TRACE(hostile);
    q.Parameters.SetText("name", hostile);
    q.OpenQuery();
    EXPECT_TRUE(q.AtEnd());
    q.Close();
  }
  q.Parameters.Clear();
  EXPECT_THROW(q.OpenQuery(), EDatabaseError);  // no value for :name

  TADODataSet d;
  d.SetConnection(&conn);
  d.CommandText = "select * from Table1 where I = :flag order by A";
  d.Parameters.SetValue("flag", jet::Value::Bool(false));
  d.OpenQuery();
  EXPECT_EQ(d.FieldText("A"), "a");
  EXPECT_EQ(d.RecordCount(), 1);
}

TEST_F(ADODataSetTest, PersistentFieldsAreCheckedAndShownInTheirOrder) {
  TADOQuery q;
  q.Name = "ADO_pingpaiAll";
  q.SetConnection(&conn);
  q.SQL = {"select * from Table1"};
  q.PersistentFields = {{"I", TFieldKind::ftBoolean},
                        {"a", TFieldKind::ftString},
                        {"G", TFieldKind::ftDateTime},
                        {"F", TFieldKind::ftFloat}};
  q.OpenQuery();
  ASSERT_EQ(q.FieldCount(), 4);
  EXPECT_EQ(q.FieldName(0), "I");
  EXPECT_EQ(q.FieldName(1), "a");
  EXPECT_EQ(q.FieldTextAt(0), "True");
  EXPECT_EQ(q.FieldTextAt(1), "abcdefg");
  EXPECT_EQ(q.FieldText("F"), "444.555");
  EXPECT_THROW(q.FieldText("B"), EDatabaseError);  // not in the field list
  q.Close();

  q.PersistentFields.push_back({"Missing", TFieldKind::ftString});
  try {
    q.OpenQuery();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "ADO_pingpaiAll: Field 'Missing' not found");
  }
  EXPECT_FALSE(q.Active());
  q.PersistentFields = {{"C", TFieldKind::ftFloat}};  // C is a byte column
  try {
    q.OpenQuery();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Type mismatch for field 'C'"), std::string::npos)
        << e.what();
  }
}

TEST_F(ADODataSetTest, DateFieldTextFollowsTheProcessDateFormat) {
  const DateFormat saved = ProcessDateFormat();
  DateFormat s;
  s.date_separator = '/';
  s.short_date_format = "dd/mm/yyyy";
  SetProcessDateFormat(s);
  TADOTable t;
  t.SetConnection(&conn);
  t.TableName = "Table1";
  t.OpenQuery();
  EXPECT_EQ(t.FieldText("G"), "21/09/1974");
  SetProcessDateFormat(saved);
  EXPECT_EQ(t.FieldText("G"), "1974-09-21");
}

}  // namespace
}  // namespace vsu::db
