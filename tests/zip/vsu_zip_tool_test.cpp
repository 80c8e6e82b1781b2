// The vsu-zip command-line tool: its output and exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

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

// Runs the tool in a child process with its output (stdout and stderr)
// collected. `in_child` runs in the child before the tool starts;
// `before_start` runs in the parent, with the child's process id, before
// the child may go on.
Result RunToolInChild(const std::vector<std::string>& args, const std::function<void()>& in_child,
                      const std::function<void(pid_t)>& before_start = nullptr) {
  Result r;
  int out[2], go[2];
  if (::pipe(out) != 0 || ::pipe(go) != 0) return r;
  const std::string tool = Tool();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::close(go[1]);
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(127);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    in_child();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(go[0]);
  if (before_start) before_start(pid);
  [[maybe_unused]] ssize_t w = ::write(go[1], "g", 1);
  ::close(go[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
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

TEST(VsuZipTool, FullDiskFailsTheExtractionAndNamesTheFile) {
  vsu::testing::TempDir dir;
  vsu::zip::ztest::WriteAll(dir / "a.zip",
                            vsu::zip::ztest::BuildZip({{.name = "big.dat", .data = std::string(20000, 'b')}}).bytes);
  fs::create_directories(dir / "out");
  vsu::zip::ztest::WriteAll(dir / "out/big.dat", "old");
  // Files may grow to 16384 + 1000 bytes: the last buffered block of the
  // entry is the one that does not fit.
  Result r = RunToolInChild({"extract", dir / "a.zip", dir / "out"}, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    ::getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = 16384 + 1000;
    ::setrlimit(RLIMIT_FSIZE, &rl);
  });
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(dir / "out/big.dat"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cant write uncompressed file"), std::string::npos) << r.out;
  EXPECT_TRUE(vsu::zip::ztest::ReadAll(dir / "out/big.dat") == "old") << "the old file was overwritten";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST(VsuZipTool, TestFolderIsNewAndPrivateNotAPlantedLink) {
  // Someone who can write to the temporary folder plants links under the
  // names a predictable test folder would have (glibc's first unseeded
  // rand() and the tool's process id), pointing at a folder of the victim.
  vsu::testing::TempDir dir;
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "victim");
  Result r = RunToolInChild(
      {"test", Fixture("sharpcompress__Zip.deflate.zip")},
      [&] { ::setenv("TMPDIR", (dir / "tmp").c_str(), 1); },
      [&](pid_t pid) {
        for (const char* seed : {"1804289383", "0"})
          fs::create_directory_symlink(dir / "victim", dir / ("tmp/vsu-zip-test-" + std::string(seed) + "-" +
                                                              std::to_string(pid)));
      });
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_empty(dir / "victim")) << "the tool wrote through a planted link";
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(dir / "tmp")) left += e.is_symlink() ? 0 : 1;
  EXPECT_EQ(left, 0u) << "the test folder was not removed";
}

}  // namespace
