// The private-profile settings format: lookup and update on raw bytes, and
// the POSIX platform's files in code page 936 with CR LF line ends, replaced
// whole so that a failed write keeps the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "platform/posix/posix_platform.h"
#include "platform/private_profile.h"
#include "file_size_limit.h"
#include "temp_dir.h"

namespace vsu::platform {
namespace {

using testing::TempDir;

TEST(ProfileLookupTest, FindsKeysAsWindowsDoes) {
  const std::string ini =
      "; comment\r\n"
      "[OpenItem]\r\n"
      "  LoadInt =  73  \r\n"
      "quoted=\"  a b \"\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "empty=\r\n"
      "[Other]\n"
      "loadInt=1\n"
      "[openitem]\r\n"
      "loadInt=second section ignored\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: missing
  } cases[] = {
      {"OpenItem", "loadInt", "73"},       {"OPENITEM", "LOADINT", "73"},
      {" OpenItem ", "loadInt ", "73"},    {"OpenItem", "quoted", "  a b "},
      {"OpenItem", "single", "x"},         {"OpenItem", "half", "\"open"},
      {"OpenItem", "empty", ""},           {"Other", "LOADINT", "1"},
      {"OpenItem", "missing", nullptr},    {"Missing", "loadInt", nullptr},
      {"OpenIte", "loadInt", nullptr},
  };
  for (const Case& c : cases) {
    auto v = ProfileLookup(ini, c.section, c.key);
    if (c.expected == nullptr) {
      EXPECT_FALSE(v) << c.section << "/" << c.key;
    } else {
      ASSERT_TRUE(v) << c.section << "/" << c.key;
      EXPECT_EQ(*v, c.expected) << c.section << "/" << c.key;
    }
  }
}

TEST(ProfileNamesTest, TrailBytesOfDoubleByteCharactersAreNeverFolded) {
  EXPECT_TRUE(ProfileNamesEqual("VorNex_Load", "vornex_LOAD"));
  // 0x81 0x41 and 0x81 0x61 are two different characters, although their
  // trail bytes are 'A' and 'a'.
  EXPECT_FALSE(ProfileNamesEqual("\x81\x41", "\x81\x61"));
  EXPECT_TRUE(ProfileNamesEqual("\x81\x41x", "\x81\x41X"));
}

TEST(ProfileUpdateTest, ReplacesInPlaceAddsKeysAndSections) {
  const std::string ini = "[A]\r\nk=1\r\nother=2\r\n\r\n[B]\nx=y\n";
  EXPECT_EQ(ProfileUpdate(ini, "a", "K", "9"), "[A]\r\nK=9\r\nother=2\r\n\r\n[B]\nx=y\n");
  EXPECT_EQ(ProfileUpdate(ini, "A", "new", "v"),
            "[A]\r\nk=1\r\nother=2\r\nnew=v\r\n\r\n[B]\nx=y\n");
  EXPECT_EQ(ProfileUpdate(ini, "C", "k", "v"), ini + "[C]\r\nk=v\r\n");
  EXPECT_EQ(ProfileUpdate("", "VorNex_Load", "AssUpDateTime", "2024-03-05"),
            "[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\n");
  // A last line without its line end gets one before the new line.
  EXPECT_EQ(ProfileUpdate("[A]\r\nk=1", "A", "j", "2"), "[A]\r\nk=1\r\nj=2\r\n");
  EXPECT_EQ(ProfileUpdate("x=1", "A", "j", "2"), "x=1\r\n[A]\r\nj=2\r\n");
}

TEST(ProfileCutTest, CutsAtTheLimitWithoutSplittingACharacter) {
  EXPECT_EQ(CutGbk("abcdef", 4), "abcd");
  EXPECT_EQ(CutGbk("ab\xD6\xD0", 3), "ab");  // would split 中
  EXPECT_EQ(CutGbk("ab\xD6\xD0", 4), "ab\xD6\xD0");
}

class PosixProfileTest : public ::testing::Test {
 protected:
  PosixPlatform platform;
  TempDir dir;
  std::string ini() const { return dir / "vornexSet.ini"; }
};

TEST_F(PosixProfileTest, ReadsCodePage936Values) {
  // [品牌] 名称=澜拓 in GBK.
  dir.Write("vornexSet.ini", "[\xC6\xB7\xC5\xC6]\r\n\xC3\xFB\xB3\xC6=\xC0\xBD\xCD\xD8\r\n");
  EXPECT_EQ(platform.ReadProfileText("品牌", "名称", "", ini()), "澜拓");
  EXPECT_EQ(platform.ReadProfileText("品牌", "其他", "缺省", ini()), "缺省");
}

TEST_F(PosixProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(platform.ReadProfileText("OpenItem", "loadInt", "", ini()), "");
  EXPECT_EQ(platform.ReadProfileText("OpenItem", "loadInt", "d  ", ini()), "d");
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n");
  EXPECT_EQ(platform.ReadProfileText("Other", "loadInt", "", ini()), "");
  EXPECT_EQ(platform.ReadProfileText("openitem", "LOADINT", "", ini()), "73");
}

TEST_F(PosixProfileTest, ReadReturnsAtMost2047Characters) {
  dir.Write("vornexSet.ini", "[S]\r\nk=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(platform.ReadProfileText("S", "k", "", ini()), std::string(2047, 'x'));
  // 1023 double-byte characters are 2046 bytes; the next one would pass 2047.
  std::string gbk;
  for (int i = 0; i < 1100; ++i) gbk += "\xD6\xD0";
  dir.Write("vornexSet.ini", "[S]\r\nk=" + gbk + "\r\n");
  const std::string value = platform.ReadProfileText("S", "k", "", ini());
  std::string expected;
  for (int i = 0; i < 1023; ++i) expected += "中";
  EXPECT_EQ(value, expected);
}

TEST_F(PosixProfileTest, WriteCreatesAFileInCodePage936WithCrLf) {
  ASSERT_TRUE(platform.WriteProfileText("VorNex_Load", "AssUpDateTime", "2024-03-05", ini()));
  ASSERT_TRUE(platform.WriteProfileText("品牌", "名称", "澜拓", ini()));
  EXPECT_EQ(dir.Read("vornexSet.ini"),
            "[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\n"
            "[\xC6\xB7\xC5\xC6]\r\n\xC3\xFB\xB3\xC6=\xC0\xBD\xCD\xD8\r\n");
  EXPECT_EQ(platform.ReadProfileText("vornex_load", "assupdatetime", "", ini()), "2024-03-05");
}

TEST_F(PosixProfileTest, WriteKeepsTheRestOfAnExistingFile) {
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n[VorNex_Load]\r\nAssUpDateTime=2001-01-01\r\nX=1\r\n");
  ASSERT_TRUE(platform.WriteProfileText("VORNEX_LOAD", "AssUpDateTime", "2024-03-05", ini()));
  EXPECT_EQ(dir.Read("vornexSet.ini"),
            "[OpenItem]\r\nloadInt=73\r\n[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\nX=1\r\n");
}

TEST_F(PosixProfileTest, RefusedWritesReportFailure) {
  // The folder does not exist.
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "missing/vornexSet.ini"));
  // The settings path is a folder.
  ASSERT_EQ(::mkdir((dir / "folder.ini").c_str(), 0755), 0);
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "folder.ini"));
  // A parent is a regular file.
  dir.Write("file", "x");
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "file/vornexSet.ini"));
}

// The names in the test's folder.
std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

// A settings file of many keys, larger than the file-size limit below.
std::string ManyKeys() {
  std::string content = "[OpenItem]\r\nloadInt=73\r\n[Database]\r\n";
  for (int i = 0; i < 300; ++i) content += "Key" + std::to_string(i) + "=value\r\n";
  return content;
}

TEST_F(PosixProfileTest, WriteFailingHalfwayKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string old = ManyKeys();
  ASSERT_GT(old.size(), 4096u);
  dir.Write("vornexSet.ini", old);
  {
    testing::FileSizeLimit limit(4096);  // the new file cannot be written whole
    if (!limit.active()) GTEST_SKIP() << "RLIMIT_FSIZE cannot be set";
    EXPECT_FALSE(platform.WriteProfileText("VorNex_Load", "AssUpDateTime", "2024-03-05", ini()));
  }
  EXPECT_EQ(dir.Read("vornexSet.ini"), old);
  EXPECT_EQ(Names(dir), std::set<std::string>{"vornexSet.ini"});
  EXPECT_EQ(platform.ReadProfileText("OpenItem", "loadInt", "", ini()), "73");
  EXPECT_EQ(platform.ReadProfileText("Database", "Key299", "", ini()), "value");
  // Without the fault the same write goes through.
  EXPECT_TRUE(platform.WriteProfileText("VorNex_Load", "AssUpDateTime", "2024-03-05", ini()));
  EXPECT_EQ(dir.Read("vornexSet.ini"), old + "[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\n");
  EXPECT_EQ(Names(dir), std::set<std::string>{"vornexSet.ini"});
}

// Runs `body` with the rights of an ordinary user, since permissions do not
// bind the superuser: as it is for an ordinary user, and in a child process
// that has become user and group 65534 ("nobody") for the superuser.
// `body` returns what failed, empty when nothing did.
std::string AsOrdinaryUser(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child process";
  if (pid == 0) {
    ::close(pipe_fds[0]);
    const std::string failed = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                   ? body()
                                   : std::string("cannot become an ordinary user");
    const ssize_t written = ::write(pipe_fds[1], failed.data(), failed.size());
    ::_exit(written == static_cast<ssize_t>(failed.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string failed;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) failed.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed += " (child failed)";
  return failed;
}

TEST_F(PosixProfileTest, WriteRefusedWhereNoNewFileCanBeMadeOrTheFileIsReadOnly) {
  // The settings file's folder and the file belong to the user running the
  // body.
  const std::string app = dir / "app";
  const std::string file = app + "/vornexSet.ini";
  const std::string old = "[OpenItem]\r\nloadInt=73\r\n";
  ASSERT_EQ(::mkdir(app.c_str(), 0755), 0);
  dir.Write("app/vornexSet.ini", old);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(::chown(app.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  const std::string failed = AsOrdinaryUser([&]() -> std::string {
    std::string failed;
    // A folder where no file can be made: the file itself is writable, but
    // the new file cannot be made beside it.
    if (::chmod(app.c_str(), 0555) != 0) return "chmod folder";
    if (platform.WriteProfileText("OpenItem", "loadInt", "74", file)) failed += "folder ";
    if (::chmod(app.c_str(), 0755) != 0) return "chmod folder back";
    // A read-only file is not replaced, though its folder is writable.
    if (::chmod(file.c_str(), 0444) != 0) return "chmod file";
    if (platform.WriteProfileText("OpenItem", "loadInt", "74", file)) failed += "read-only ";
    return failed;
  });
  EXPECT_EQ(failed, "");
  EXPECT_EQ(dir.Read("app/vornexSet.ini"), old);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(app))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"vornexSet.ini"});
}

TEST_F(PosixProfileTest, ReplacedFileKeepsItsPermissionsAndLinksStayLinks) {
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n");
  ASSERT_EQ(::chmod(ini().c_str(), 0640), 0);
  ASSERT_TRUE(platform.WriteProfileText("OpenItem", "loadInt", "74", ini()));
  struct stat st {};
  ASSERT_EQ(::stat(ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Through a link, the link's target gets the new content.
  ASSERT_EQ(::symlink("vornexSet.ini", (dir / "link.ini").c_str()), 0);
  ASSERT_TRUE(platform.WriteProfileText("OpenItem", "loadInt", "75", dir / "link.ini"));
  ASSERT_EQ(::lstat((dir / "link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.Read("vornexSet.ini"), "[OpenItem]\r\nloadInt=75\r\n");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"link.ini", "vornexSet.ini"}));
}

}  // namespace
}  // namespace vsu::platform

namespace vsu::platform {
namespace {

// Whatever a settings file holds (stray brackets, lone CRs, a last line
// without its end, double-byte names), writing a key and reading it back
// gives the value written.
TEST(ProfileUpdateTest, WrittenValueReadsBackFromArbitraryFiles) {
  static const char kAlphabet[] = "[]= \t\r\n;\"'aAbBkK\x81\x41\x61";
  std::mt19937 random(1);
  const char* sections[] = {"a", "A", "b", "\x81\x41"};
  const char* keys[] = {"k", "K", "a"};
  for (int round = 0; round < 20000; ++round) {
    std::string content;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) content += kAlphabet[random() % (sizeof kAlphabet - 1)];
    const std::string section = sections[random() % 4];
    const std::string key = keys[random() % 3];
    const std::string value = "v" + std::to_string(random() % 1000);
    const std::string updated = ProfileUpdate(content, section, key, value);
    const auto read = ProfileLookup(updated, section, key);
    ASSERT_TRUE(read) << ::testing::PrintToString(content) << " " << section << "/" << key;
    ASSERT_EQ(*read, value) << ::testing::PrintToString(content);
  }
}

}  // namespace
}  // namespace vsu::platform
