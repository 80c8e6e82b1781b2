// Opening databases through real connection strings: the password rule
// with every quoting the updater uses, relative data sources, files that
// must be refused, table lists that tell views from action queries, and
// statements run as commands.
#include "db/ado_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/temp_dir.h"
#include "db/ado_dataset.h"
#include "db/db_error.h"
#include "db_testutil.h"

namespace vsu::db {
namespace {

using test::Fixture;
using test::JetString;

const std::string kWithPassword = "mdbreader__V2000_with-password.mdb";
const std::string kNoPassword = "mdbreader__V2000_no-password.mdb";
// A non-ASCII password. It is given only to the database that stores none, to show that such a
// password is ignored there.
const std::string kProgramPassword = "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢";

// Returns the text of the EDatabaseError that Open threw, or "" when the connection opened. It
// also checks that Connected() matches that outcome. Any other exception type passes through and
// fails the test.
std::string OpenMessage(const std::string& connection_string) {
  TADOConnection c(connection_string);
  try {
    c.Open();
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(c.Connected());
    return e.what();
  }
  EXPECT_TRUE(c.Connected());
  return "";
}

// Only the exact, case-sensitive value opens the database. One pair of matching quotes, single or
// double, is stripped from around it, and the key is matched in any case. A stored password must
// be given and must not be empty. A database without a stored password opens whatever is given.
TEST(ADOConnectionTest, PasswordRule) {
  const std::string with = Fixture(kWithPassword);
  const std::string without = Fixture(kNoPassword);
  const struct {
    const char* name;
    std::string text;
    bool opens;
  } cases[] = {
      {"right, bare", JetString(with, "Jet OLEDB:Database Password=password"), true},
      {"right, double quotes", JetString(with, "Jet OLEDB:Database Password=\"password\""), true},
      {"right, single quotes", JetString(with, "Jet OLEDB:Database Password='password'"), true},
      {"right, key in other case", JetString(with, "jet oledb:database password=password"), true},
      {"wrong", JetString(with, "Jet OLEDB:Database Password=Password"), false},
      {"wrong, longer", JetString(with, "Jet OLEDB:Database Password=password1"), false},
      {"quotes kept as characters are wrong",
       JetString(with, "Jet OLEDB:Database Password=\"'password'\""), false},
      {"missing", JetString(with), false},
      {"quoted empty", JetString(with, "Jet OLEDB:Database Password=\"\""), false},
      {"no password stored, none given", JetString(without), true},
      {"no password stored, one given",
       JetString(without, "Jet OLEDB:Database Password='" + kProgramPassword + "'"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = OpenMessage(c.text);
    if (c.opens) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message, "");
      // "assword" matches the message whether it writes "Password" or "password".
      EXPECT_NE(message.find("assword"), std::string::npos) << message;
      // The message never repeats the password that was tried.
      EXPECT_EQ(message.find("password1"), std::string::npos) << message;
    }
  }
}

// In every case the refusal message must name the file, so a user can tell which file was
// rejected.
TEST(ADOConnectionTest, FilesThatMustBeRefused) {
  vsu::testing::TempDir tmp;
  tmp.Write("notes.mdb", "not a database at all\n");
  tmp.Write("empty.mdb", "");
  const std::string text_file = tmp / "notes.mdb";
  const std::string empty_file = tmp / "empty.mdb";

  const struct {
    const char* name;
    std::string path;
    const char* expect_in_message;
  } cases[] = {
      {"missing file", tmp / "nosuch.mdb", "nosuch.mdb"},
      {"text file", text_file, "notes.mdb"},
      {"empty file", empty_file, "empty.mdb"},
      {"Jet 3 file", Fixture("jackcess__testV1997_jet3.mdb"), "testV1997_jet3.mdb"},
      {"the fixture manifest", Fixture("MANIFEST.md"), "MANIFEST.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = OpenMessage(JetString(c.path));
    EXPECT_NE(message.find(c.expect_in_message), std::string::npos) << message;
  }
}

// A provider other than Jet 4.0 is refused with a message that names Microsoft.Jet.OLEDB.4.0. A
// missing Data Source is refused with a message that names that key. An unterminated quote and an
// empty string only need to fail with some message.
TEST(ADOConnectionTest, ConnectionStringFaults) {
  EXPECT_NE(OpenMessage("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + Fixture(kNoPassword))
                .find("Microsoft.Jet.OLEDB.4.0"),
            std::string::npos);
  EXPECT_NE(OpenMessage("Provider=Microsoft.Jet.OLEDB.4.0").find("Data Source"), std::string::npos);
  EXPECT_NE(OpenMessage("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='unterminated"), "");
  EXPECT_NE(OpenMessage(""), "");
}

TEST(ADOConnectionTest, RelativeDataSourceIsTakenAgainstTheCurrentDirectory) {
  test::ScopedCurrentDir cd(test::FixtureDir());
  EXPECT_EQ(OpenMessage(JetString(kWithPassword, "Jet OLEDB:Database Password='password'")), "");
  EXPECT_EQ(OpenMessage(JetString("./" + kNoPassword)), "");
  // This directory change is relative to the fixture folder. The next two paths therefore resolve
  // only if that folder is named jet, and the backslash form must be accepted as a separator on
  // POSIX as well.
  test::ScopedCurrentDir up("..");
  EXPECT_EQ(OpenMessage(JetString("jet/" + kNoPassword)), "");
  EXPECT_EQ(OpenMessage(JetString("jet\\" + kNoPassword)), "");  // written the Windows way
}

// The defaults are: not connected, no login prompt, server-side cursor. SetConnected(true) opens
// the connection just as Open does.
TEST(ADOConnectionTest, OpenCloseAndProperties) {
  TADOConnection c;
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(c.LoginPrompt);
  EXPECT_EQ(c.CursorLocation, TCursorLocation::clUseServer);
  c.Close();  // closing a closed connection does nothing
  c.SetConnectionString(JetString(Fixture(kNoPassword)));
  c.SetConnected(true);
  EXPECT_TRUE(c.Connected());
  c.Open();  // already open: nothing happens
  // The connection string cannot change while the connection is open. The test closes the
  // connection before setting the new string.
  EXPECT_THROW(c.SetConnectionString(JetString(Fixture(kWithPassword))), EDatabaseError);
  c.Close();
  c.Close();
  EXPECT_FALSE(c.Connected());
  c.SetConnectionString(JetString(Fixture(kWithPassword), "Jet OLEDB:Database Password=password"));
  c.Open();
  EXPECT_TRUE(c.Connected());
}

TEST(ADOConnectionTest, ListTableNamesGivesTablesAndViewsOnly) {
  TADOConnection c(JetString(Fixture("jackcess__queryTestV2000.mdb")));
  std::vector<std::string> list = {"left over"};
  // The list's previous content ("left over") must be replaced, not appended to. The comparison is
  // ordered, so the names must come back in this order.
  c.ListTableNames(list);  // opens the connection on its own
  EXPECT_TRUE(c.Connected());
  // Table1..3 and the plain select query; never the MSys tables, never the
  // update, append, delete, make-table, crosstab, union, pass-through or
  // data-definition queries.
  EXPECT_EQ(list, (std::vector<std::string>{"SelectQuery", "Table1", "Table2", "Table3"}));

  TADOConnection d(JetString(Fixture("jackcess__testV2000.mdb")));
  d.ListTableNames(list);
  EXPECT_EQ(list, (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));

  TADOConnection e(JetString(Fixture("jackcess__emptyJet4.mdb")));
  // An empty database clears the list rather than leaving the previous result in it.
  e.ListTableNames(list);
  EXPECT_TRUE(list.empty());
}

TEST(ADOConnectionTest, ExecStatement) {
  TADOConnection c(JetString(Fixture("jackcess__testV2000.mdb")));
  // The statement opens the connection itself. A select run this way executes, and its rows are
  // discarded.
  EXPECT_NO_THROW(c.ExecStatement("select * from Table1 where A='a'"));
  EXPECT_TRUE(c.Connected());
  EXPECT_THROW(c.ExecStatement("select * from NoSuch"), EDatabaseError);
  EXPECT_THROW(c.ExecStatement("selec * from Table1"), EDatabaseError);
  // Writes the engine does not handle yet must fail with "not supported yet", never with a generic
  // error. The last statement is a select-into that targets another database.
  for (const char* write : {"drop table Table1", "create table X (a VarChar(10))",
                            "select * into [MS Access;PWD=x;DATABASE=y.mdb;].T from Table1"}) {
    SCOPED_TRACE(write);
    try {
      c.ExecStatement(write);
      ADD_FAILURE();
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("not supported yet"), std::string::npos) << e.what();
    }
  }
}

TEST(ADOConnectionTest, ExecStatementOnAQueryWithItsOwnConnectionString) {
  TADOQuery q;
  q.SetConnectionString(JetString(Fixture("jackcess__testV2000.mdb")));
  q.SQL = {"select * from Table1 where A=:a"};
  // ":a" in the SQL is bound by name. After Clear the parameter has no value, so the same
  // statement must throw.
  q.Parameters.SetText("a", "a");
  EXPECT_NO_THROW(q.ExecStatement());
  q.Parameters.Clear();
  EXPECT_THROW(q.ExecStatement(), EDatabaseError);  // :a has no value
}

// A scratch copy of a fixture in a temporary folder, removed afterwards.
class FixtureCopy {
 public:
  // The folder name holds the process id and the fixture name, so concurrent test programs, and
  // different fixtures, use separate folders. overwrite_existing replaces a copy left behind by an
  // earlier run that had the same id.
  explicit FixtureCopy(const std::string& name) {
    dir_ = std::filesystem::temp_directory_path() /
           ("vsu-db-write-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    std::filesystem::copy_file(Fixture(name), path_, std::filesystem::copy_options::overwrite_existing);
    // Replaces the permissions with owner read and write only, so the copy can be written even
    // when the fixture file cannot.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~FixtureCopy() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

TEST(ADOConnectionTest, ExecStatementWritesRowsAndReadsThemBack) {
  FixtureCopy copy("mdbtestdata__DateTestDatabase.mdb");
  TADOConnection c(JetString(copy.path()));
  // Named parameters carry typed jet values. "新行" checks that non-ASCII text is written and read
  // back unchanged.
  c.ExecStatement("insert into DateTest (IDCol, ShortTextCol) values (:id, :t)",
                  {{"id", jet::Value::Text(jet::ColumnType::kText, "41")},
                   {"t", jet::Value::Text(jet::ColumnType::kText, "新行")}});
  EXPECT_TRUE(c.Connected());
  TADOQuery q;
  q.SetConnection(&c);
  q.SQL = {"select ShortTextCol from DateTest where IDCol = 41"};
  q.OpenQuery();
  ASSERT_FALSE(q.AtEnd());
  EXPECT_EQ(q.FieldText("ShortTextCol"), "新行");
  // No write while a cursor of the connection is open.
  EXPECT_THROW(c.ExecStatement("delete from DateTest"), EDatabaseError);
  // Closing the query leaves the connection without an open cursor, so the delete below is
  // allowed.
  q.Close();
  c.ExecStatement("delete from DateTest where IDCol = 41");
  // Reopening the same query runs the select again and finds nothing.
  q.OpenQuery();
  EXPECT_TRUE(q.AtEnd());
  q.Close();
  // A table with indexes: its rows go and its indexes follow; a key that
  // breaks the primary key is refused with the engine's reason.
  FixtureCopy indexed("jackcess__testV2000.mdb");
  TADOQuery d;
  d.SetConnectionString(JetString(indexed.path()));
  d.SQL = {"insert into Table1 (A) values ('a')"};
  try {
    d.ExecStatement();
    ADD_FAILURE() << "accepted";
  } catch (const EDatabaseError& e) {
    // The refusal must name the PrimaryKey index.
    EXPECT_NE(std::string(e.what()).find("PrimaryKey"), std::string::npos) << e.what();
  }
  d.SQL = {"delete from Table1"};
  d.ExecStatement();
  // A separate table object with its own connection string reads the same file, and it must see
  // the delete.
  TADOTable t;
  t.SetConnectionString(JetString(indexed.path()));
  t.TableName = "Table1";
  t.OpenQuery();
  EXPECT_TRUE(t.AtEnd());
}

TEST(ADOConnectionTest, ClosingTheConnectionClosesItsCursors) {
  TADOConnection c(JetString(Fixture("jackcess__testV2000.mdb")));
  TADOTable t;
  t.SetConnection(&c);
  t.TableName = "Table1";
  t.OpenQuery();
  EXPECT_TRUE(t.Active());
  // Closing the connection deactivates the table's cursor. The table then reports AtEnd.
  c.Close();
  EXPECT_FALSE(t.Active());
  EXPECT_TRUE(t.AtEnd());
  // Reopening the table must reconnect the same connection object.
  t.OpenQuery();  // reopens the connection
  EXPECT_TRUE(c.Connected());
  EXPECT_FALSE(t.AtEnd());
}

TEST(ADOConnectionTest, CursorOutlivingItsConnectionIsDetached) {
  TADOTable t;
  {
    TADOConnection c(JetString(Fixture("jackcess__testV2000.mdb")));
    t.SetConnection(&c);
    t.TableName = "Table1";
    t.OpenQuery();
  }
  // Destroying the connection detaches the table, so Connection() is nullptr. Because the table
  // has no connection string of its own, OpenQuery must throw.
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.Connection(), nullptr);
  EXPECT_THROW(t.OpenQuery(), EDatabaseError);
}

}  // namespace
}  // namespace vsu::db
