// The POSIX platform: files, attributes, times, starting programs, the
// window search and code-page conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "temp_dir.h"

namespace vsu::platform {
namespace {

using testing::TempDir;

TEST(PosixFiles, ExistenceDeletionAndDirectories) {
  PosixPlatform p;
  TempDir dir;
  dir.Write("a.txt", "x");
  EXPECT_TRUE(p.FileExists(dir / "a.txt"));
  EXPECT_FALSE(p.FileExists(dir.path()));  // a folder is no regular file
  EXPECT_TRUE(p.DirectoryExists(dir.path()));
  EXPECT_FALSE(p.DirectoryExists(dir / "a.txt"));
  // Backslashes work as separators.
  EXPECT_TRUE(p.ForceDirectories(dir.path() + "\\b\\c\\d"));
  EXPECT_TRUE(p.DirectoryExists(dir / "b/c/d"));
  EXPECT_TRUE(p.ForceDirectories(dir / "b/c/d/"));
  EXPECT_FALSE(p.ForceDirectories(dir / "a.txt/sub"));
  EXPECT_FALSE(p.RemoveFile(dir / "b"));  // folders are not deleted
  EXPECT_TRUE(p.RemoveFile(dir / "a.txt"));
  EXPECT_FALSE(p.RemoveFile(dir / "a.txt"));
}

TEST(PosixFiles, AttributesMapReadOnlyAndDirectory) {
  PosixPlatform p;
  TempDir dir;
  dir.Write("f", "x");
  EXPECT_EQ(p.FileAttributes(dir / "f"), kAttrNormal);
  EXPECT_EQ(p.FileAttributes(dir / "none"), kInvalidAttributes);
  EXPECT_EQ(p.FileAttributes(dir.path()) & kAttrDirectory, kAttrDirectory);
  ASSERT_TRUE(p.ChangeFileAttributes(dir / "f", kAttrReadOnly | kAttrArchive));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(p.FileAttributes(dir / "f"), kAttrReadOnly);
  ASSERT_TRUE(p.ChangeFileAttributes(dir / "f", kAttrArchive));
  EXPECT_EQ(p.FileAttributes(dir / "f"), kAttrNormal);
  EXPECT_FALSE(p.ChangeFileAttributes(dir / "none", kAttrArchive));
}

TEST(PosixFiles, LastWriteTimeIsLocalTime) {
  PosixPlatform p;
  TempDir dir;
  dir.Write("f", "x");
  const DateTime t{2009, 7, 15, 13, 45, 58, 0};
  ASSERT_TRUE(p.SetFileTime(dir / "f", t));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  struct tm tm {};
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2009);
  EXPECT_EQ(tm.tm_mon + 1, 7);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 13);
  EXPECT_EQ(tm.tm_min, 45);
  EXPECT_EQ(tm.tm_sec, 58);
  EXPECT_FALSE(p.SetFileTime(dir / "f", {2009, 2, 30, 0, 0, 0, 0}));
  EXPECT_FALSE(p.SetFileTime(dir / "none", t));
}

TEST(PosixFiles, OpenReadWriteSeekAndSize) {
  PosixPlatform p;
  TempDir dir;
  std::string error;
  EXPECT_EQ(p.OpenFile(dir / "none", FileMode::kRead, &error), nullptr);
  EXPECT_NE(error.find("none"), std::string::npos);
  EXPECT_EQ(p.OpenFile(dir.path(), FileMode::kRead, &error), nullptr);
  auto f = p.OpenFile(dir / "out.bin", FileMode::kCreate);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Write("hello world", 11), 11);
  EXPECT_EQ(f->Size(), 11);
  EXPECT_EQ(f->Seek(-5, SeekOrigin::kEnd), 6);
  char buf[16] = {};
  EXPECT_EQ(f->Read(buf, 16), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f->Read(buf, 16), 0);
  EXPECT_TRUE(f->SetSize(5));
  EXPECT_EQ(f->Size(), 5);
  EXPECT_TRUE(f->Flush());
  EXPECT_TRUE(f->SetLastWriteTime({2001, 2, 3, 4, 5, 6, 0}));
  f.reset();
  EXPECT_EQ(dir.Read("out.bin"), "hello");
  EXPECT_EQ(p.OpenFile(dir / "out.bin", FileMode::kRead)->Write("x", 1), -1);
}

TEST(PosixPaths, NativePathTurnsBackslashesIntoSlashesOnly) {
  EXPECT_EQ(files::NativePath("data\\Dxx.dll"), "data/Dxx.dll");
  EXPECT_EQ(files::NativePath("C:\\V\\a b/c.mdb"), "C:/V/a b/c.mdb");
  EXPECT_EQ(files::NativePath("/abs/澜拓.mdb"), "/abs/澜拓.mdb");
  EXPECT_EQ(files::NativePath(""), "");
}

TEST(PosixPaths, ExecutableAndCurrentDirectory) {
  PosixPlatform p;
  EXPECT_EQ(p.ExecutablePath().find("platform_tests"), p.ExecutablePath().size() - 14);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(p.CurrentDirectory(), cwd);
  EXPECT_EQ(p.DriveTypeOf("/"), DriveType::kFixed);
  EXPECT_EQ(p.VolumeLabel("/"), "");
}

// Waits for a file a started program writes.
std::string WaitForFile(const TempDir& dir, const std::string& name) {
  for (int i = 0; i < 500; ++i) {
    if (::access((dir / name).c_str(), F_OK) == 0) return dir.Read(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "(never written)";
}

TEST(PosixStartProgram, SpawnsWithSplitParametersInTheDirectory) {
  PosixPlatform p;
  TempDir dir;
  TempDir work;
  dir.Write("vornexmain.exe",
            "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"[$a]\"; done; } > "
            "\"$(dirname \"$0\")/out.tmp\"; mv \"$(dirname \"$0\")/out.tmp\" "
            "\"$(dirname \"$0\")/out.txt\"\n");
  ASSERT_EQ(::chmod((dir / "vornexmain.exe").c_str(), 0755), 0);
  // The file name ends in a blank, as the restart names it.
  EXPECT_TRUE(p.StartProgram(0, "open", dir.path() + "/vornexmain.exe ", "V4Soft \"a b\"  c ",
                             work.path(), kSwShowNormal));
  EXPECT_EQ(WaitForFile(dir, "out.txt"), "cwd=" + work.path() + "\n[V4Soft]\n[a b]\n[c]\n");
}

TEST(PosixStartProgram, ReportsProgramsThatCannotStart) {
  PosixPlatform p;
  TempDir dir;
  EXPECT_FALSE(p.StartProgram(0, "open", dir / "missing.exe", "", dir.path(), 1));
  dir.Write("plain", "not a program");
  EXPECT_FALSE(p.StartProgram(0, "open", dir / "plain", "", dir.path(), 1));
  EXPECT_FALSE(p.StartProgram(0, "print", "/bin/true", "", dir.path(), 1));
  EXPECT_FALSE(p.StartProgram(0, "open", "/bin/true", "", dir / "no-such-dir", 1));
  EXPECT_TRUE(p.StartProgram(0, "open", "/bin/true", "", "", 1));
}

TEST(PosixWindows, NoWindowUnlessTheTestFolderNamesIt) {
  TempDir dir;
  PosixPlatform none(PosixPlatform::Options{});
  PosixPlatform p(PosixPlatform::Options{dir.path()});
  EXPECT_FALSE(p.FindWindowByClass("TF_AssMain"));
  dir.Write("TF_AssMain", "");
  EXPECT_TRUE(p.FindWindowByClass("TF_AssMain"));
  EXPECT_FALSE(p.FindWindowByClass("../TF_AssMain"));
  EXPECT_FALSE(p.FindWindowByClass(""));
  if (getenv("VSU_WINDOW_DIR") == nullptr) EXPECT_FALSE(none.FindWindowByClass("TF_AssMain"));
}

TEST(PosixCodePages, ConvertsBetweenUtf8AndCodePage936) {
  PosixPlatform p;
  EXPECT_EQ(p.FromUtf8("中文abc", CodePage::kAnsi), "\xD6\xD0\xCE\xC4" "abc");
  EXPECT_EQ(p.ToUtf8("\xD6\xD0\xCE\xC4" "abc", CodePage::kAnsi), "中文abc");
  EXPECT_EQ(p.ToUtf8("\xC0\xBD\xCD\xD8", CodePage::kOem), "澜拓");
  // Undecodable bytes and characters the code page lacks become '?'.
  EXPECT_EQ(p.ToUtf8("a\xFF" "b", CodePage::kAnsi), "a?b");
  EXPECT_EQ(p.ToUtf8("a\xD6", CodePage::kAnsi), "a?");
  EXPECT_EQ(p.FromUtf8("a😀b", CodePage::kAnsi), "a?b");
  EXPECT_EQ(p.FromUtf8("a\xE4" "b", CodePage::kAnsi), "a?b");
  // The database password survives the round trip.
  const std::string pw = "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢";
  EXPECT_EQ(p.FromUtf8(pw, CodePage::kAnsi).size(), 37u);
  EXPECT_EQ(p.ToUtf8(p.FromUtf8(pw, CodePage::kAnsi), CodePage::kAnsi), pw);
}

TEST(PosixTime, SleepAndClocks) {
  PosixPlatform p;
  const uint64_t before = p.TickCount();
  p.Sleep(30);
  EXPECT_GE(p.TickCount() - before, 30u);
  const DateTime now = p.Now();
  EXPECT_TRUE(IsValid(now));
  EXPECT_GE(now.year, 2020);
}

}  // namespace
}  // namespace vsu::platform
