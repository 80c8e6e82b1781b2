// vsu_jet_tool_test.cpp — the vsu-jet command line: CSV conventions of
// export, the table listing, schema, passwords and exit statuses.
// Runs the built tool (VSU_BINARY_DIR/tools/vsu-jet/vsu-jet).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The path is fixed at build time from VSU_BINARY_DIR. Every test runs this binary, so ToolIsBuilt
// is the test that reports a missing build target plainly.
const std::string kTool = std::string(VSU_BINARY_DIR) + "/tools/vsu-jet/vsu-jet";

std::string Fixture(const std::string& name) {
  // Fixtures are read in place from the shared fixture tree and are never copied. The exec test
  // copies its file first, because exec changes it.
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name).string();
}

struct Result {
  // Stays -1 when popen fails or the child does not exit normally (for example when a signal kills
  // it). No test expects -1, so such a run fails every status check.
  int status = -1;
  std::string out;
};

// Runs the tool with `args` (already shell-quoted); stderr joins stdout.
Result Tool(const std::string& args) {
  Result r;
  // The redirection comes after the arguments, so the shell sends the tool's error messages into
  // the same pipe. That lets tests match texts such as "password is wrong" in out.
  FILE* p = popen((kTool + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose returns the shell's wait status. WEXITSTATUS turns it into the exit code that the tests
  // compare with 0, 1 and 2.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep spaces and characters such as the `*` of "select *" literal for the shell
// that popen starts.
std::string Q(const std::string& s) { return "'" + s + "'"; }

TEST(VsuJet, ToolIsBuilt) { ASSERT_TRUE(fs::exists(kTool)) << kTool << " missing: build the vsu-jet target"; }

TEST(VsuJet, ExportWritesCsvInItsConventions) {
  Result r = Tool("export " + Q(Fixture("jackcess__testV2000.mdb")) + " Table1");
  EXPECT_EQ(r.status, 0);
  // Header names are bare, text is double-quoted, numbers and dates are bare, and dates print as
  // year-month-day hours:minutes:seconds.
  EXPECT_EQ(r.out,
            "A,B,C,D,E,F,G,H,I\n"
            "\"abcdefg\",\"hijklmnop\",2,222,333333333,444.555,1974-09-21 00:00:00,3.5,1\n"
            "\"a\",\"b\",0,0,0,0,1981-12-12 00:00:00,0,0\n");
  // Line breaks stay inside quoted text; null is an empty field.
  r = Tool("export " + Q(Fixture("mdbtestdata__DateTestDatabase.mdb")) + " DateTest");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"New line\r\nin field\""), std::string::npos) << r.out;
  // Decimal, memo and negative numbers.
  r = Tool("export " + Q(Fixture("jackcess__fixedNumericTestV2000.mdb")) + " test");
  // Only the quoted text field carries quotes here. The numeric columns, including -1, print as
  // plain integers.
  EXPECT_EQ(r.out, "col1,col2,col3,col4,col5,col6,col7\n\"some data\",1,0,0,4,-1,1\n");
}

// blog_Member stores mem_Url's descriptor before mem_Meta's, though
// mem_Meta has the lower column number: export and "select *" list the
// columns by number, as mdb-export does.
TEST(VsuJet, ExportAndSelectStarListColumnsByColumnNumber) {
  // This fixture lives under jet-cn rather than jet, so Fixture() cannot build its path.
  const std::string f =
      Q((fs::path(VSU_SHARED_DIR) / "fixtures" / "jet-cn" / "zblogasp__data_prc2052.mdb").string());
  const std::string header =
      "mem_ID,mem_Level,mem_Name,mem_Password,mem_Sex,mem_Email,mem_MSN,mem_QQ,mem_HomePage,"
      "mem_LastVisit,mem_Status,mem_PostLogs,mem_PostComms,mem_Intro,mem_IP,mem_Count,"
      "mem_Template,mem_FullUrl,mem_Guid,mem_Meta,mem_Url\n";
  for (const std::string& command : {"export " + f + " blog_Member",
                                     "query " + f + " " + Q("select * from blog_Member")}) {
    Result r = Tool(command);
    EXPECT_EQ(r.status, 0) << command;
    // Only the header line is compared, taken up to and including the first newline. With no
    // newline, find gives npos and npos + 1 wraps to 0, so the empty prefix fails the check.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), header) << command;
  }
}

TEST(VsuJet, PasswordOption) {
  const std::string f = Q(Fixture("mdbreader__V2000_with-password.mdb"));
  Result r = Tool("tables " + f);
  // Status 1 is a refusal about the file itself, here a password it needs but was not given.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("protected by a password"), std::string::npos) << r.out;
  // The option is accepted before the command here, after the file on the next call, and in the
  // --password= form below.
  r = Tool("--password wrong tables " + f);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("password is wrong"), std::string::npos) << r.out;
  r = Tool("tables " + f + " --password password");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Table1\n");
  r = Tool("--password=password export " + f + " Table1");
  EXPECT_EQ(r.status, 0);
}

TEST(VsuJet, TablesAllListsQueriesWithKinds) {
  Result r = Tool("tables --all " + Q(Fixture("jackcess__queryTestV2000.mdb")));
  EXPECT_EQ(r.status, 0);
  // Each line is the name, a tab and its kind. Only presence is checked, not order or completeness
  // of the listing.
  for (const char* line : {"Table1\ttable\n", "MSysObjects\tsystem table\n", "SelectQuery\tquery: select, view\n",
                           "DeleteQuery\tquery: delete\n", "UnionQuery\tquery: union\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(VsuJet, SchemaShowsColumnsAndIndexes) {
  Result r = Tool("schema " + Q(Fixture("jackcess__testV2000.mdb")) + " Table2");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("tdef page 30 (2 pages)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("index PrimaryKey: primary key unique required on (column1 asc)"), std::string::npos) << r.out;
}

// Status 1 is an error about the file or table, and each such case also checks its message. Status
// 2 is a usage error: no command, an unknown command, a missing table argument, or --password
// without a value. --help exits 0.
TEST(VsuJet, FailuresAndUsage) {
  Result r = Tool("export " + Q(Fixture("jackcess__testV2000.mdb")) + " NoSuchTable");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("no table named \"NoSuchTable\""), std::string::npos) << r.out;
  r = Tool("tables " + Q(Fixture("jackcess__testV1997_jet3.mdb")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Jet 3"), std::string::npos) << r.out;
  EXPECT_EQ(Tool("").status, 2);
  EXPECT_EQ(Tool("frobnicate x.mdb").status, 2);
  EXPECT_EQ(Tool("export onlyfile.mdb").status, 2);
  EXPECT_EQ(Tool("--password").status, 2);
  EXPECT_EQ(Tool("--help").status, 0);
}

}  // namespace

namespace {

TEST(VsuJet, ExecRunsOneWriteStatementAndReportsTheRows) {
  // The process id in the name keeps concurrent test processes from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("vsu-jet-exec-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string db = (dir / "d.mdb").string();
  fs::copy_file(Fixture("mdbtestdata__DateTestDatabase.mdb"), db, fs::copy_options::overwrite_existing);
  // The copy may carry the fixture's permission bits. Owner read and write are set so that exec
  // can change the file.
  fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
  // :id and :t are filled from the --param name=value options. The Chinese text checks that
  // non-ASCII values survive the command line.
  Result r = Tool("exec " + Q(db) +
                  " \"insert into DateTest (IDCol, ShortTextCol) values (:id, :t)\" --param id=77 --param t=中文");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "1 row(s) affected\n");
  r = Tool("query " + Q(db) + " \"select ShortTextCol from DateTest where IDCol = 77\"");
  EXPECT_EQ(r.out, "ShortTextCol\n\"中文\"\n");
  r = Tool("exec " + Q(db) + " \"delete from DateTest where IDCol > 3\"");
  // The count includes row 77 inserted above.
  EXPECT_EQ(r.out, "4 row(s) affected\n");
  // A select is not a write; an engine refusal is exit status 1 naming the file.
  EXPECT_EQ(Tool("exec " + Q(db) + " \"select * from DateTest\"").status, 2);
  r = Tool("exec " + Q(db) + " \"insert into DateTest (IDCol) values ('x')\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(db), std::string::npos) << r.out;
  fs::remove_all(dir);
}

}  // namespace
