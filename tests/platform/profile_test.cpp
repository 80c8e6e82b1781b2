// The private-profile settings format: lookup and update on raw bytes.
// The POSIX platform's settings files: posix_profile_test.cpp.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/private_profile.h"

namespace vsu::platform {
namespace {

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
