// write_statement_test.cpp — DELETE and INSERT ... VALUES on copies of real
// fixtures: the rows read back exactly (our reader and mdb-export), the
// integrity check stays clean, refused statements leave the file
// byte-identical, and no working copy or lock file is left behind.
#include <gtest/gtest.h>

#include "common/peer_tools.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/sql_lexer.h"
#include "jet/sql_parser.h"
#include "jet/value_format.h"
#include "jet/write_statement.h"
#include "mdbexport_testutil.h"
#include "mdbreader_testutil.h"
#include "write_testutil.h"

namespace fs = std::filesystem;
using namespace vsu::jet;
using vsu::jet::writetest::ExpectCheckClean;
using vsu::jet::writetest::FileBytes;
using vsu::jet::writetest::FixtureCopy;
using vsu::jet::writetest::ListDir;
using vsu::jet::writetest::ReadRows;

namespace {

// Path relative to the fixture root, used by several tests and refusal cases.
constexpr char kDateTest[] = "jet/mdbtestdata__DateTestDatabase.mdb";

// Parses first, then executes, and returns the number of rows the statement affected. A parse
// error is thrown as sql::SqlError before the file is touched.
uint64_t Exec(const std::string& path, const std::string& statement,
              std::vector<std::pair<std::string, Value>> params = {},
              std::optional<std::string> password = std::nullopt) {
  WriteOptions o;
  o.parameters = std::move(params);
  o.password = std::move(password);
  return ExecuteWriteStatement(path, sql::ParseStatement(statement), o);
}

// Parameters are passed as text and converted to each column's type: "2001-02-03" reads back as a
// date and "42" as a decimal below.
Value Text(const std::string& s) { return Value::Text(ColumnType::kText, s); }

std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

void ExpectLikeMdbExport(const std::string& path, const std::string& table,
                         const std::optional<std::string>& password = std::nullopt) {
  auto db = Database::Open(path, password);
  mdbexport::ExpectTableReadsLikeMdbExport(path, *db, table, true);
}

// mdb-reader reads the same rows (a peer tool: required under CI).
void ExpectLikeMdbReader(const std::string& path, const std::optional<std::string>& password = std::nullopt) {
  std::string why;
  // Outside CI a missing mdb-reader skips the comparison silently. Under CI it is a test failure.
  if (!mdbreader::MdbReaderAvailable(&why)) {
    if (vsu::testing::InCi()) ADD_FAILURE() << "peer tool unavailable under CI: " << why;
    return;
  }
  mdbreader::ExpectFileReadsLikeMdbReader(path, password);
}

// Memo values of every storage form and at each boundary (stored bytes:
// Chinese = 2 bytes a character, never compressed; Latin up to 1024
// characters = 1 byte + 2 marker bytes).
struct MemoCase {
  const char* what;
  std::string text;
};
// Worked boundaries: 32 x 中 = 64 bytes stays in the row. 63 x "a" compressed = 63 + 2 marker bytes
// = 65 bytes, the first size stored in one LVAL row, as are 33 x 文 = 66 bytes. 1908 x 字 = 3816
// bytes still fits one row, while 1909 x 字 = 3818 bytes needs a chain. 5000 Latin characters
// exceed the 1024-character compression limit.
std::vector<MemoCase> MemoCases() {
  return {
      {"empty", ""},
      {"inline, 64 bytes", Repeat("中", 32)},
      {"inline, compressed Latin", "short memo"},
      {"one LVAL row, 65 bytes compressed", Repeat("a", 63)},
      {"one LVAL row, 66 bytes", Repeat("文", 33)},
      {"one LVAL row, 1024 Latin characters compressed", Repeat("x", 1024)},
      {"one LVAL row, 3816 bytes", Repeat("字", 1908)},
      {"chain, 3818 bytes", Repeat("字", 1909)},
      {"chain, Latin beyond the compression limit", Repeat("abcdefghij", 500)},
      {"chain over several pages", Repeat("长文本", 3000)},
  };
}

TEST(WriteStatement, InsertedRowsOfEveryLongValueFormReadBackLikeMdbExport) {
  FixtureCopy copy(kDateTest);
  const auto before = ReadRows(copy.path(), "DateTest");
  const auto cases = MemoCases();
  int id = 100;
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exec(copy.path(),
                   "insert into DateTest (IDCol, DateTimeCol, DateCol, LongTextCol, ShortTextCol) "
                   "values (:id, #2024-05-06 10:11:12#, :d, :m, :s)",
                   {{"id", Value::Int(ColumnType::kInt32, id)},
                    {"d", Text("2001-02-03")},
                    {"m", Text(c.text)},
                    {"s", Text(std::string("中文 ") + c.what)}}),
              1u);
    ++id;
  }
  const auto after = ReadRows(copy.path(), "DateTest");
  ASSERT_EQ(after.size(), before.size() + cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& row = after[before.size() + i];
    SCOPED_TRACE(cases[i].what);
    // Indexes follow column order. Column 3 was not inserted and reads null, column 4 is
    // LongTextCol and column 5 is ShortTextCol.
    EXPECT_EQ(row[0].AsInt(), 100 + int(i));
    EXPECT_EQ(FormatDateTime(row[1].AsDateTime()), "2024-05-06 10:11:12");
    EXPECT_EQ(FormatDateTime(row[2].AsDateTime()), "2001-02-03 00:00:00");
    EXPECT_TRUE(row[3].is_null());
    ASSERT_FALSE(row[4].is_null());
    EXPECT_EQ(row[4].AsString(), cases[i].text);
    EXPECT_EQ(row[5].AsString(), std::string("中文 ") + cases[i].what);
  }
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "DateTest");
  ExpectLikeMdbReader(copy.path());
  // Only the database is left in the directory: no working copy and no lock file.
  EXPECT_EQ(ListDir(copy.dir()), std::vector<std::string>{"mdbtestdata__DateTestDatabase.mdb"});
}

TEST(WriteStatement, ManyRowsFillNewDataPagesAndKeepMapsRight) {
  FixtureCopy copy("jet/jackcess__delTestV2000.mdb");
  const size_t before = ReadRows(copy.path(), "Table").size();
  // 300 rows of 40 Chinese characters each need more room than the existing pages, so new data
  // pages and map entries are made.
  for (int i = 0; i < 300; ++i)
    Exec(copy.path(), "insert into [Table] (a, b) values (:a, :b)",
         {{"a", Text("行 " + std::to_string(i))}, {"b", Text(Repeat("数据", 20))}});
  const auto rows = ReadRows(copy.path(), "Table");
  ASSERT_EQ(rows.size(), before + 300);
  EXPECT_EQ(rows.back()[0].AsString(), "行 299");
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "Table");
  ExpectLikeMdbReader(copy.path());
}

TEST(WriteStatement, PagesEmptiedByADeleteAreReleasedAndReused) {
  FixtureCopy copy("jet/jackcess__delTestV2000.mdb");
  auto fill = [&] {
    for (int i = 0; i < 150; ++i)
      Exec(copy.path(), "insert into [Table] (a, b) values (:a, :b)",
           {{"a", Text("行 " + std::to_string(i))}, {"b", Text(Repeat("数据", 25))}});
  };
  fill();
  // Size after the first 150 rows, used as the bound for the refill.
  const auto grown = FileBytes(copy.path()).size();
  Exec(copy.path(), "delete from [Table]");
  EXPECT_TRUE(ReadRows(copy.path(), "Table").empty());
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "Table");
  fill();  // the released pages are taken again: the file does not grow
  // The delete returned the emptied pages to the free map, and the second fill takes them again
  // instead of appending.
  EXPECT_EQ(FileBytes(copy.path()).size(), grown);
  EXPECT_EQ(ReadRows(copy.path(), "Table").size(), 150u);
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "Table");
  ExpectLikeMdbReader(copy.path());
}

TEST(WriteStatement, DeleteWhereThenAllThenInsertAgain) {
  FixtureCopy copy(kDateTest);
  const auto before = ReadRows(copy.path(), "DateTest");
  Exec(copy.path(), "insert into DateTest (IDCol, LongTextCol) values (50, :m)",
       {{"m", Text(Repeat("长", 3000))}});  // a chained memo, deleted with its row
  // Rows 3 and 50 match, so 2 are deleted, together with row 50's memo chain.
  EXPECT_EQ(Exec(copy.path(), "delete from DateTest where IDCol = 3 or IDCol = 50"), 2u);
  auto rows = ReadRows(copy.path(), "DateTest");
  // One original row (3) is gone. The inserted row 50 went in and out again.
  ASSERT_EQ(rows.size(), before.size() - 1);
  for (const auto& r : rows) EXPECT_NE(r[0].AsInt(), 3);
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "DateTest");

  // The "delete *" form is accepted and returns the count of the remaining rows.
  EXPECT_EQ(Exec(copy.path(), "delete * from DateTest"), before.size() - 1);
  EXPECT_TRUE(ReadRows(copy.path(), "DateTest").empty());
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "DateTest");
  ExpectLikeMdbReader(copy.path());

  Exec(copy.path(), "insert into DateTest (IDCol, ShortTextCol) values (1, 'again')");
  rows = ReadRows(copy.path(), "DateTest");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][5].AsString(), "again");
  ExpectCheckClean(copy.path());
}

TEST(WriteStatement, RowsOfATableWithADeletedColumnUseTheLiveColumnNumbers) {
  // Table1 had a column "data2" (number 1) removed: rows still hold ten
  // var slots and the null mask bit of each column number.
  FixtureCopy copy("jet/jackcess__overflowTestV2000.mdb");
  const size_t before = ReadRows(copy.path(), "Table1").size();
  Exec(copy.path(), "insert into Table1 (data1, data3, data10) values ('一', 'three', '十')");
  const auto rows = ReadRows(copy.path(), "Table1");
  ASSERT_EQ(rows.size(), before + 1);
  EXPECT_EQ(rows.back()[0].AsString(), "一");
  // data2 is gone, so index 1 is data3, index 2 (data4) was not set and reads null, and index 8 is
  // data10.
  EXPECT_EQ(rows.back()[1].AsString(), "three");
  EXPECT_TRUE(rows.back()[2].is_null());
  EXPECT_EQ(rows.back()[8].AsString(), "十");
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "Table1");
  ExpectLikeMdbReader(copy.path());
}

TEST(WriteStatement, NumericValuesTakeTheColumnScale) {
  FixtureCopy copy("jet/jackcess__fixedNumericTestV2000.mdb");
  // With no column list, the values go to the columns by position.
  Exec(copy.path(), "insert into test values ('m', 1, -2, 123456789012345678, 0, :p, Null)",
       {{"p", Text("42")}});
  const auto rows = ReadRows(copy.path(), "test");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(FormatDecimal(rows[1][1].AsDecimal()), "1");
  EXPECT_EQ(FormatDecimal(rows[1][2].AsDecimal()), "-2");
  EXPECT_EQ(FormatDecimal(rows[1][3].AsDecimal()), "123456789012345680");  // through a double
  // The text parameter "42" is converted to the column's decimal type.
  EXPECT_EQ(FormatDecimal(rows[1][5].AsDecimal()), "42");
  EXPECT_TRUE(rows[1][6].is_null());
  ExpectCheckClean(copy.path());
  ExpectLikeMdbExport(copy.path(), "test");
  ExpectLikeMdbReader(copy.path());
}

TEST(WriteStatement, AStaleRowCountIsSetRightByTheNextWrite) {
  FixtureCopy copy("jet/jackcess__delTestV2000.mdb");
  {
    // Make the recorded count wrong (tdef page 23, offset 16).
    auto bytes = FileBytes(copy.path());
    // Writes 77 into the stored count of the table's definition page. The rows themselves are
    // unchanged, so the count and the rows now disagree.
    bytes[23 * 4096 + 16] = 77;
    std::ofstream(copy.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  const size_t live = ReadRows(copy.path(), "Table").size();
  Exec(copy.path(), "insert into [Table] (a) values ('x')");
  auto db = Database::Open(copy.path());
  // The write recounts the live rows instead of adding one to the stored 77.
  EXPECT_EQ(db->GetTable("Table").row_count, live + 1);
}

// Statements that must fail and leave the file exactly as it was.
struct Refusal {
  const char* name;
  const char* fixture;
  std::string statement;
  std::optional<std::string> password;
  JetError::Kind kind;  // kUsage etc.; kIo unused here
  // True when the refusal must come as sql::SqlError (parsing or binding) rather than JetError.
  bool sql_error = false;
  // An empty string always matches, so cases without text check only the error kind.
  const char* says = "";  // part of the message
};

class WriteRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(WriteRefusal, LeavesTheFileByteIdenticalAndNoWorkingCopy) {
  const Refusal& r = GetParam();
  FixtureCopy copy(r.fixture);
  const auto before = FileBytes(copy.path());
  const auto listing = ListDir(copy.dir());
  bool threw = false;
  try {
    Exec(copy.path(), r.statement, {}, r.password);
  } catch (const JetError& e) {
    threw = true;
    EXPECT_FALSE(r.sql_error) << e.what();
    EXPECT_EQ(e.kind(), r.kind) << e.what();
    // Every engine refusal must name the file it refused.
    EXPECT_NE(std::string(e.what()).find(copy.path()), std::string::npos) << "names the file: " << e.what();
    EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
  } catch (const sql::SqlError& e) {
    threw = true;
    EXPECT_TRUE(r.sql_error) << e.what();
  }
  EXPECT_TRUE(threw);
  EXPECT_TRUE(FileBytes(copy.path()) == before) << "the file changed";
  // An unchanged listing proves no working copy or lock file was left after the failure.
  EXPECT_EQ(ListDir(copy.dir()), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRefusal,
    ::testing::Values(
        Refusal{"TextLongerThanItsColumn", kDateTest,
                "insert into DateTest (ShortTextCol) values ('" + Repeat("长", 256) + "')", std::nullopt,
                JetError::Kind::kUsage, false, "is 256 characters"},
        Refusal{"RecordTooLarge", "jet/jackcess__testV2000.mdb",
                "insert into Table2 (" + [] {
                  std::string cols;
                  for (int i = 1; i <= 45; ++i) cols += std::string(i > 1 ? "," : "") + "column" + std::to_string(i);
                  return cols;
                }() + ") values (" + [] {
                  std::string vals;
                  for (int i = 1; i <= 45; ++i) vals += std::string(i > 1 ? "," : "") + "'" + Repeat("长", 50) + "'";
                  return vals;
                }() + ")",
                std::nullopt, JetError::Kind::kUsage, false, "Record is too large"},
        Refusal{"NotANumber", kDateTest, "insert into DateTest (IDCol) values ('abc')", std::nullopt,
                JetError::Kind::kUsage},
        Refusal{"DuplicatePrimaryKey", "jet/jackcess__testV2000.mdb", "insert into Table1 (A) values ('a')",
                std::nullopt, JetError::Kind::kUsage, false, "index PrimaryKey"},
        Refusal{"RequiredColumnLeftOut", "jet/jackcess__fixedTextTestV2000.mdb",
                "insert into users (c_user_name) values ('x')", std::nullopt, JetError::Kind::kUsage, false,
                "'users.i_user_id' cannot contain a Null value"},
        Refusal{"NullPrimaryKey", "jet/jackcess__testV2000.mdb", "insert into Table1 (B) values ('x')",
                std::nullopt, JetError::Kind::kUsage, false, "does not allow a null"},
        Refusal{"WrongPassword", "jet/mdbreader__V2000_with-password.mdb", "delete from Table1",
                std::string("wrong"), JetError::Kind::kPassword},
        Refusal{"MissingPassword", "jet/mdbreader__V2000_with-password.mdb", "delete from Table1", std::nullopt,
                JetError::Kind::kPassword},
        Refusal{"SystemTable", kDateTest, "delete from MSysObjects", std::nullopt, JetError::Kind::kUsage},
        Refusal{"UnknownTable", kDateTest, "delete from NoSuchTable", std::nullopt, JetError::Kind::kNotFound},
        Refusal{"UnknownColumn", kDateTest, "insert into DateTest (Nope) values (1)", std::nullopt,
                JetError::Kind::kUsage, true},
        Refusal{"MissingParameter", kDateTest, "insert into DateTest (IDCol) values (:id)", std::nullopt,
                JetError::Kind::kUsage, true}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Rows change in tables with primary keys, unique, multi-column and text
// indexes (an RC4-encoded and a password file among them): every index is
// rebuilt from the rows, and the file passes the check and reads alike in
// mdb-export.
struct IndexedWrite {
  const char* name;
  const char* fixture;
  std::vector<std::string> statements;
  std::optional<std::string> password;
  const char* table;
  // Row count expected after all statements have run.
  size_t rows_after;
};

class IndexedTableWrite : public ::testing::TestWithParam<IndexedWrite> {};

TEST_P(IndexedTableWrite, KeepsEveryIndexOfTheTable) {
  const IndexedWrite& c = GetParam();
  FixtureCopy copy(c.fixture);
  for (const std::string& st : c.statements) Exec(copy.path(), st, {}, c.password);
  EXPECT_EQ(ReadRows(copy.path(), c.table, c.password).size(), c.rows_after);
  ExpectCheckClean(copy.path(), c.password);
  ExpectLikeMdbExport(copy.path(), c.table, c.password);
  ExpectLikeMdbReader(copy.path(), c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedTableWrite,
    ::testing::Values(
        IndexedWrite{"PrimaryKeyAndTextIndex", "jet/jackcess__testV2000.mdb",
                     {"insert into Table1 (A, B, E) values ('zz', '中文 text', 7)",
                      "insert into Table1 (A, B) values ('m', 'between')", "delete from Table1 where A = 'a'"},
                     std::nullopt, "Table1", 3},
        IndexedWrite{"DeleteAll", "jet/jackcess__indexTestV2000.mdb", {"delete from Table1"}, std::nullopt,
                     "Table1", 0},
        IndexedWrite{"EncodedFile", "jet/jackcessencrypt__db-enc.mdb",
                     {"insert into Table1 (col1, col2) values ('x', 3)"}, std::nullopt, "Table1", 3},
        IndexedWrite{"PasswordFile", "jet/mdbreader__V2000_with-password.mdb", {"delete from Table1"},
                     std::string("password"), "Table1", 0}),
    [](const ::testing::TestParamInfo<IndexedWrite>& i) { return std::string(i.param.name); });

TEST(WriteStatement, AStaleLockFileIsRemovedAndNoneIsLeft) {
  FixtureCopy copy(kDateTest);
  const std::string ldb = (fs::path(copy.dir()) / "mdbtestdata__DateTestDatabase.ldb").string();
  // A leftover lock file beside the database must not block the write, and it must be gone
  // afterwards.
  std::ofstream(ldb) << "stale";
  Exec(copy.path(), "insert into DateTest (IDCol) values (9)");
  EXPECT_EQ(ListDir(copy.dir()), std::vector<std::string>{"mdbtestdata__DateTestDatabase.mdb"});
}

}  // namespace

namespace {

TEST(WriteStatement, InsertSelectCopiesRowsFromAnotherFileAndFromItself) {
  FixtureCopy target(kDateTest);
  FixtureCopy source(kDateTest);
  // The extra row gives the source a chained memo (6000 characters) that must survive the copy
  // between files.
  Exec(source.path(), "insert into DateTest (IDCol, LongTextCol, ShortTextCol) values (99, :m, '来源')",
       {{"m", Text(Repeat("长文本", 2000))}});
  const auto source_rows = ReadRows(source.path(), "DateTest");
  // The target is emptied so that the copied rows must equal the source rows exactly.
  Exec(target.path(), "delete from DateTest");
  // The form the inventory restore uses: all columns by name from a table
  // of another file, with its password in the bracket.
  EXPECT_EQ(Exec(target.path(), "insert into DateTest select * from [MS Access;PWD=;DATABASE=" + source.path() +
                                    ";].DateTest"),
            source_rows.size());
  EXPECT_TRUE(ReadRows(target.path(), "DateTest") == source_rows);
  ExpectCheckClean(target.path());
  ExpectLikeMdbExport(target.path(), "DateTest");
  // From the same file, listed columns by position, with a condition.
  EXPECT_EQ(Exec(target.path(),
                 "insert into DateTest (IDCol, LongTextCol) select IDCol, ShortTextCol from DateTest where IDCol = 99"),
            1u);
  const auto rows = ReadRows(target.path(), "DateTest");
  ASSERT_EQ(rows.size(), source_rows.size() + 1);
  EXPECT_EQ(rows.back()[0].AsInt(), 99);
  EXPECT_EQ(rows.back()[4].AsString(), "来源");  // text into the memo column
  EXPECT_TRUE(rows.back()[5].is_null());
  ExpectCheckClean(target.path());
  // A memo longer than the text column it is sent to is refused whole.
  const auto before = FileBytes(target.path());
  // Row 99's 6000-character memo does not fit ShortTextCol, so the whole statement fails and no
  // other row is copied.
  EXPECT_THROW(Exec(target.path(), "insert into DateTest (ShortTextCol) select LongTextCol from DateTest"),
               JetUsageError);
  EXPECT_TRUE(FileBytes(target.path()) == before);
}

}  // namespace
