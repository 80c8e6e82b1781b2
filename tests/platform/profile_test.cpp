// The private-profile settings format: lookup and update on raw bytes, and
// the settings files of the system's platform implementation (POSIX or
// Win32, which share these rules) in code page 936 with CR LF line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "common/temp_dir.h"
#include "platform/private_profile.h"
#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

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

std::unique_ptr<Platform> SystemPlatform() {
#ifdef _WIN32
  return win32::CreateWin32Platform();
#else
  return std::make_unique<PosixPlatform>();
#endif
}

class ProfileFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> owned_platform = SystemPlatform();
  Platform& platform = *owned_platform;
  TempDir dir;
  std::string ini() const { return dir / "vornexSet.ini"; }
};

TEST_F(ProfileFileTest, ReadsCodePage936Values) {
  // [品牌] 名称=澜拓 in GBK.
  dir.Write("vornexSet.ini", "[\xC6\xB7\xC5\xC6]\r\n\xC3\xFB\xB3\xC6=\xC0\xBD\xCD\xD8\r\n");
  EXPECT_EQ(platform.ReadProfileText("品牌", "名称", "", ini()), "澜拓");
  EXPECT_EQ(platform.ReadProfileText("品牌", "其他", "缺省", ini()), "缺省");
}

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(platform.ReadProfileText("OpenItem", "loadInt", "", ini()), "");
  EXPECT_EQ(platform.ReadProfileText("OpenItem", "loadInt", "d  ", ini()), "d");
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n");
  EXPECT_EQ(platform.ReadProfileText("Other", "loadInt", "", ini()), "");
  EXPECT_EQ(platform.ReadProfileText("openitem", "LOADINT", "", ini()), "73");
}

TEST_F(ProfileFileTest, ReadReturnsAtMost2047Characters) {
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

TEST_F(ProfileFileTest, WriteCreatesAFileInCodePage936WithCrLf) {
  ASSERT_TRUE(platform.WriteProfileText("VorNex_Load", "AssUpDateTime", "2024-03-05", ini()));
  ASSERT_TRUE(platform.WriteProfileText("品牌", "名称", "澜拓", ini()));
  EXPECT_EQ(dir.Read("vornexSet.ini"),
            "[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\n"
            "[\xC6\xB7\xC5\xC6]\r\n\xC3\xFB\xB3\xC6=\xC0\xBD\xCD\xD8\r\n");
  EXPECT_EQ(platform.ReadProfileText("vornex_load", "assupdatetime", "", ini()), "2024-03-05");
}

TEST_F(ProfileFileTest, WriteKeepsTheRestOfAnExistingFile) {
  dir.Write("vornexSet.ini", "[OpenItem]\r\nloadInt=73\r\n[VorNex_Load]\r\nAssUpDateTime=2001-01-01\r\nX=1\r\n");
  ASSERT_TRUE(platform.WriteProfileText("VORNEX_LOAD", "AssUpDateTime", "2024-03-05", ini()));
  EXPECT_EQ(dir.Read("vornexSet.ini"),
            "[OpenItem]\r\nloadInt=73\r\n[VorNex_Load]\r\nAssUpDateTime=2024-03-05\r\nX=1\r\n");
}

TEST_F(ProfileFileTest, RefusedWritesReportFailure) {
  // The folder does not exist.
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "missing/vornexSet.ini"));
  // The settings path is a folder.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder.ini"));
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "folder.ini"));
  // A parent is a regular file.
  dir.Write("file", "x");
  EXPECT_FALSE(platform.WriteProfileText("S", "k", "v", dir / "file/vornexSet.ini"));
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
