// The console program VornexSysUp end to end: the built binary runs in a
// temporary application directory beside a stub vornexmain.exe that records
// its arguments and working directory; commands and answers go in through
// standard input, the window and the message boxes come out on standard
// output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/temp_dir.h"

namespace vsu::frontend::console {
namespace {

using vsu::testing::TempDir;

// The program under test is the console frontend built into VSU_BINARY_DIR; SetUp copies it, so it
// has to be built first.
const std::string kBinary = std::string(VSU_BINARY_DIR) + "/src/frontend/console/VornexSysUp";

// Wraps s in single quotes and turns each embedded quote into '\'' (close, escaped quote, reopen),
// so a path or argument with spaces or quotes stays one shell word; for example it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class ConsoleProgram : public ::testing::Test {
 protected:
  // Each test gets a fresh application directory with a copy of the binary, data/proinfo.Dll (the
  // missing-brand-list test removes it) and a shell stub named vornexmain.exe.
  void SetUp() override {
    std::filesystem::copy_file(kBinary, dir / "VornexSysUp");
    ASSERT_EQ(::chmod((dir / "VornexSysUp").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
    dir.Write("data/proinfo.Dll", "brand list");
    // The stub records its working directory and one bracketed line per argument in restart.tmp,
    // then renames it to restart.txt, so Restart never reads a half-written record.
    dir.Write("vornexmain.exe",
              "#!/bin/sh\n"
              "d=\"$(dirname \"$0\")\"\n"
              "{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$d/restart.tmp\"\n"
              "mv \"$d/restart.tmp\" \"$d/restart.txt\"\n");
    ASSERT_EQ(::chmod((dir / "vornexmain.exe").c_str(), 0755), 0);
  }

  // Runs the program with `args`, feeding `input`; returns its exit code.
  int Run(const std::vector<std::string>& args, const std::string& input) {
    // Input comes from a file, so the program meets end of input right after the last byte.
    dir.Write("stdin.txt", input);
    std::string command = "cd " + ShellQuote(dir.path()) + " && ./VornexSysUp";
    for (const std::string& a : args) command += " " + ShellQuote(a);
    // Standard error goes into the same file as standard output, so `output` holds everything the
    // program wrote to either stream.
    command += " < stdin.txt > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    output = dir.Read("stdout.txt");
    // A run killed by a signal reports -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the stub recorded, or "" when it was not started.
  std::string Restart(bool expected = true) {
    // The stub may finish after the program has exited, so Restart polls: up to 500 tries of 10 ms
    // (about 5 s) when a restart is expected, and only 20 (about 0.2 s) when the test checks that
    // none happened.
    for (int i = 0; i < (expected ? 500 : 20); ++i) {
      if (::access((dir / "restart.txt").c_str(), F_OK) == 0) return dir.Read("restart.txt");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  bool Shows(const std::string& text) const { return output.find(text) != std::string::npos; }

  TempDir dir;
  std::string output;
};

TEST_F(ConsoleProgram, EveryKeywordCompletesAndRestartsTheMainApplication) {
  for (const char* keyword : {"V4Soft", "V4Data", "V4Jxc", "V4Elc", "V6Ass"}) {
    // Removing the previous keyword's record makes Restart wait for this run's stub and not find
    // the last one.
    std::filesystem::remove(dir / "restart.txt");
    // The single empty line answers the success box.
    EXPECT_EQ(Run({keyword, "a", "b", "c"}, "\n"), 0) << output;
    EXPECT_TRUE(Shows("==== 智能升级 ====")) << output;
    EXPECT_TRUE(Shows("[information] 升级成功\n\n恭喜您，数据库升级成功!\n"
                      "升级程序将关闭，并重启澜拓资讯软件。\n(ok)> "))
        << output;
    // The stub runs in the application directory and gets the keyword and then the original
    // arguments, in order.
    EXPECT_EQ(Restart(), "cwd=" + dir.path() + "\n[" + keyword + "]\n[a]\n[b]\n[c]\n") << keyword;
  }
}

TEST_F(ConsoleProgram, KeywordAloneRestartsWithItAlone) {
  // With no input at all, end of input closes the OK box.
  EXPECT_EQ(Run({"V4Soft"}, ""), 0);  // end of input closes the OK box
  EXPECT_EQ(Restart(), "cwd=" + dir.path() + "\n[V4Soft]\n");
}

TEST_F(ConsoleProgram, QuotedArgumentReachesTheMainApplicationSplit) {
  // "two words" reaches the program as one argument but the stub as two, so the arguments are
  // passed on as joined text and split again.
  EXPECT_EQ(Run({"V4Data", "two words"}, "ok\n"), 0);
  EXPECT_EQ(Restart(), "cwd=" + dir.path() + "\n[V4Data]\n[two]\n[words]\n");
}

TEST_F(ConsoleProgram, MissingOrWrongCaseKeywordShows9102AndEnds) {
  // An empty command line and a lower-case keyword both end in error 9102, close the window and
  // never reach the success box.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"v4soft"}}) {
    EXPECT_EQ(Run(args, "\n"), 0);
    EXPECT_TRUE(Shows("[error] 升级错误\n系统出现严重错误，错误代码9102，请与澜拓服务中心联系！\n"))
        << output;
    EXPECT_TRUE(Shows("[window closed]"));
    EXPECT_FALSE(Shows("升级成功"));
  }
  // Restart(false) only polls briefly, because here the stub must never run.
  EXPECT_EQ(Restart(false), "");
}

TEST_F(ConsoleProgram, NonKeywordWaitsIdleUntilExit) {
  // Only start, exit and help are typed here; help lists the commands, no error box appears and
  // the stub never runs.
  EXPECT_EQ(Run({"V4Sof"}, "start\nhelp\nexit\n"), 0);
  EXPECT_FALSE(Shows("[error]")) << output;
  EXPECT_TRUE(Shows("(start, exit)> start\n(start, exit)> help\nCommands: start, exit\n"))
      << output;
  EXPECT_TRUE(Shows("[window closed]"));
  EXPECT_EQ(Restart(false), "");
}

TEST_F(ConsoleProgram, EndOfInputAtIdleActsAsExit) {
  // "Data" is not one of the keywords; the idle prompt then meets end of input and closes the
  // window as exit would.
  EXPECT_EQ(Run({"Data"}, ""), 0);
  EXPECT_TRUE(Shows("[window closed]")) << output;
  EXPECT_EQ(Restart(false), "");
}

TEST_F(ConsoleProgram, ManualModeOffersTheHiddenButtons) {
  // With this ini file (CRLF line endings) and no keyword, the idle prompt also offers soft, data,
  // jxc, elc and ass, and no 9102 error appears.
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n");
  // "jxc" picks a hidden button, and the empty line then answers the success box.
  EXPECT_EQ(Run({}, "jxc\n\n"), 0);
  EXPECT_FALSE(Shows("9102")) << output;
  EXPECT_TRUE(Shows("(start, exit, soft, data, jxc, elc, ass)> jxc\n")) << output;
  EXPECT_TRUE(Shows("升级成功"));
  // The parameter text is three blanks: no arguments.
  EXPECT_EQ(Restart(), "cwd=" + dir.path() + "\n");
}

TEST_F(ConsoleProgram, ManualModeWithKeywordStillStartsByItself) {
  // The section and key differ in case and have spaces around the equals sign; with a keyword on
  // the command line the upgrade starts with no command typed.
  dir.Write("vornexSet.ini", "[OPENITEM]\r\nLoadInt = 73\r\n");
  EXPECT_EQ(Run({"V6Ass"}, "\n"), 0);
  EXPECT_TRUE(Shows("升级成功")) << output;
  EXPECT_EQ(Restart(), "cwd=" + dir.path() + "\n[V6Ass]\n");
}

TEST_F(ConsoleProgram, MissingBrandListEndsWithApplicationErrorAndCode1) {
  // Without the brand list the run ends with exit code 1 and an Application Error naming the file,
  // before the window is ever shown.
  std::filesystem::remove(dir / "data/proinfo.Dll");
  EXPECT_EQ(Run({"V4Soft"}, "\n"), 1);
  EXPECT_TRUE(Shows("[error] Application Error\n")) << output;
  EXPECT_TRUE(Shows("data/proinfo.Dll")) << output;
  EXPECT_FALSE(Shows("智能升级"));  // the window was never shown
  EXPECT_EQ(Restart(false), "");
}

}  // namespace
}  // namespace vsu::frontend::console
