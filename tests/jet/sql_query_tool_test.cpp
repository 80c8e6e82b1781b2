// `vsu-jet query`: the rows of a SELECT as CSV in the export's form, the
// password option, and the exit status of each kind of failure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct ToolRun {
  std::string out;
  int status = -1;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q.push_back(c);
  }
  return q + "'";
}

ToolRun Tool(const std::string& args) {
  const std::string tool = std::string(VSU_BINARY_DIR) + "/tools/vsu-jet/vsu-jet";
  EXPECT_TRUE(std::filesystem::exists(tool)) << "build the vsu-jet target first: " << tool;
  ToolRun r;
  FILE* p = popen((Quote(tool) + " " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Fixture(const char* name) {
  return Quote(std::string(VSU_SHARED_DIR) + "/fixtures/jet/" + name);
}

TEST(SqlQueryToolTest, PrintsRowsAsCsv) {
  const ToolRun r = Tool("query " + Fixture("jackcess__testV2000.mdb") +
                     " \"select A, G, I, F from Table1 where A='ABCDEFG'\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "A,G,I,F\n\"abcdefg\",1974-09-21 00:00:00,1,444.555\n");
}

TEST(SqlQueryToolTest, ParameterOption) {
  const ToolRun r = Tool("query " + Fixture("jackcess__testV2000.mdb") +
                         " \"select A from Table1 where A=:v or B=:w\" --param v=A --param \"w=it's\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "A\n\"a\"\n");
  EXPECT_EQ(Tool("query " + Fixture("jackcess__testV2000.mdb") +
                 " \"select A from Table1 where A=:v\"").status,
            1);  // no value for :v
}

TEST(SqlQueryToolTest, PasswordOption) {
  const std::string file = Fixture("mdbreader__V2000_with-password.mdb");
  const ToolRun ok = Tool("query " + file + " \"select * from Table1 order by ID desc\" --password password");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "ID,Data\n3,\"Three\"\n2,\"Two\"\n1,\"One\"\n");
  EXPECT_EQ(Tool("query " + file + " \"select * from Table1\" --password wrong").status, 1);
  EXPECT_EQ(Tool("query " + file + " \"select * from Table1\"").status, 1);
}

TEST(SqlQueryToolTest, Failures) {
  const std::string file = Fixture("jackcess__testV2000.mdb");
  EXPECT_EQ(Tool("query " + file + " \"select * from Table1 where\"").status, 1);
  EXPECT_EQ(Tool("query " + file + " \"select * from NoSuch\"").status, 1);
  EXPECT_EQ(Tool("query " + file + " \"drop table Table1\"").status, 2);
  EXPECT_EQ(Tool("query " + file).status, 2);
}

}  // namespace
