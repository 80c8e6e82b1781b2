// The vsu-zip command-line tool: its output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "common/temp_dir.h"
#include "zip_container_testutil.h"

namespace {

namespace fs = std::filesystem;
using vsu::zip::ztest::Fixture;

std::string Tool() {
  for (const char* rel : {"/tools/vsu-zip/vsu-zip", "/vsu-zip/vsu-zip"}) {
    std::string p = std::string(VSU_BINARY_DIR) + rel;
    if (fs::exists(p)) return p;
  }
  return std::string(VSU_BINARY_DIR) + "/tools/vsu-zip/vsu-zip";
}

struct Result {
  int status = -1;
  std::string out;
};

Result RunTool(const std::string& args) {
  Result r;
  std::string cmd = "'" + Tool() + "' " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(VsuZipTool, ToolIsBuilt) { ASSERT_TRUE(fs::exists(Tool())) << Tool(); }

TEST(VsuZipTool, ListPrintsOneLinePerEntry) {
  Result r = RunTool("list '" + Fixture("sharpcompress__Zip.deflate.zip") + "'");
  EXPECT_EQ(r.status, 0);
  size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 6u);
  EXPECT_NE(r.out.find("deflated"), std::string::npos);
  EXPECT_NE(r.out.find("cfb109c8"), std::string::npos);
  EXPECT_NE(r.out.find("exe/test.exe"), std::string::npos);
}

TEST(VsuZipTool, ExitStatusSaysWhetherEveryEntryPassed) {
  EXPECT_EQ(RunTool("test '" + Fixture("sharpcompress__Zip.shrink.zip") + "'").status, 0);
  EXPECT_EQ(RunTool("test '" + Fixture("libzip__incons-data.zip") + "'").status, 1);
  EXPECT_EQ(RunTool("test '" + Fixture("sharpcompress__zipcrypto.zip") + "' --password test").status, 0);
  EXPECT_EQ(RunTool("test '" + Fixture("sharpcompress__zipcrypto.zip") + "' --password wrong").status, 1);
  EXPECT_EQ(RunTool("test '" + Fixture("commons-compress__invalid-zip.zip") + "'").status, 2);
  EXPECT_EQ(RunTool("frobnicate x").status, 64);
}

TEST(VsuZipTool, ExtractWithPatternsUsesTheSelection) {
  vsu::testing::TempDir dir;
  Result r = RunTool("extract '" + Fixture("sharpcompress__Zip.deflate.zip") + "' '" + dir.path() +
                 "' --pattern '*.jpg'");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir / "jpg/test.jpg"));
  EXPECT_FALSE(fs::exists(dir / "exe/test.exe"));
}

}  // namespace
