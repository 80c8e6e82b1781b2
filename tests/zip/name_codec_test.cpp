// Stored names in code page 936: the structure of a name (which bytes form
// one character) is the same whatever converter is installed, so a trail
// byte 0x5C never becomes a path separator, and a pair no converter knows is
// one U+FFFD.
#include "common/temp_dir.h"
#include "zip/name_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/code_page.h"
#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFffd = "\xEF\xBF\xBD";

// A converter that behaves like the Windows code page conversion of the
// platform layer: any lead byte takes the next byte with it, and a pair it
// cannot convert is one "?".
std::string WindowsLikeConvert(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    const size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < bytes.size()) ? 2 : 1;
    std::string one = vsu::testing::GbkToUtf8(bytes.substr(i, len));
    out +=
        one.find('?') != std::string::npos && bytes.substr(i, len) != "?" ? std::string("?") : one;
    i += len;
  }
  return out;
}

// Restores the test program's converters however a test ends.
class NameCodec : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCp936Decoder([](std::string_view b) { return vsu::testing::GbkToUtf8(std::string(b)); });
  }
};

struct Case {
  const char* bytes;
  std::string expected;
  const char* what;
};

const Case kCases[] = {
    {"\xD6\xD0\xCE\xC4.txt", "中文.txt", "plain GBK"},
    {"\x95\x5C.txt", "\xE6\x98\x9E.txt", "valid pair whose trail byte is 0x5C"},
    {"\xA1\x5C.txt", std::string(kFffd) + ".txt", "unassigned pair whose trail byte is 0x5C"},
    {"a\\\xA1\x5C\\b", std::string("a\\") + kFffd + "\\b", "unassigned pair between separators"},
    {"\xFF"
     "x",
     std::string(kFffd) + "x", "byte that starts no character"},
    {"x\x81", std::string("x") + kFffd, "lead byte at the end"},
    {"\x81/y", std::string(kFffd) + "/y", "lead byte before a byte that is no trail byte"},
};

TEST_F(NameCodec, EveryConverterGivesTheSameCharacters) {
#ifdef _WIN32
  // Windows' code page 936 table and iconv's GBK table differ for pairs
  // GBK leaves unassigned; the expected characters here come from iconv.
  // Open: make the Windows conversion give U+FFFD for those pairs too.
  GTEST_SKIP() << "code page 936 tables differ between Windows and iconv for unassigned pairs";
#endif
  const std::pair<const char*, CodePageDecoder> converters[] = {
      {"iconv", [](std::string_view b) { return vsu::testing::GbkToUtf8(std::string(b)); }},
      {"windows-like", WindowsLikeConvert},
  };
  for (const auto& [name, converter] : converters) {
    SetCp936Decoder(converter);
    for (const Case& c : kCases)
      EXPECT_EQ(DecodeCp936(c.bytes), c.expected) << name << ": " << c.what;
  }
}

TEST_F(NameCodec, WithoutConverterUtf8PassesAndEveryOtherCharacterIsOneReplacement) {
  SetCp936Decoder(nullptr);
  EXPECT_EQ(DecodeCp936("\xE4\xB8\xAD.txt"), "中.txt");
  EXPECT_EQ(DecodeCp936("\x95\x5C.txt"), std::string(kFffd) + ".txt");
  EXPECT_EQ(DecodeCp936("d\\\xA1\x5C"), std::string("d\\") + kFffd);
}

TEST_F(NameCodec, TrailByteBackslashStaysInTheFileName) {
#ifdef _WIN32
  // Windows' code page 936 table and iconv's GBK table differ for pairs
  // GBK leaves unassigned; the expected characters here come from iconv.
  // Open: make the Windows conversion give U+FFFD for those pairs too.
  GTEST_SKIP() << "code page 936 tables differ between Windows and iconv for unassigned pairs";
#endif
  ztest::InstallCp936();
  vsu::testing::TempDir dir;
  const std::string archive = dir / "names.zip";
  ztest::WriteAll(
      archive,
      ztest::BuildZip({{.name = "d/\x95\x5C.txt", .data = "valid", .made_by = 0x0014},
                       {.name = "d/\xA1\x5C.txt", .data = "unassigned", .made_by = 0x0014}})
          .bytes);
  TZipExtractor z;
  z.DoProcessMessages = false;
  z.SetZipName(archive);
  z.ReadDirectory();
  ASSERT_EQ(z.EntryCount(), 2);
  EXPECT_EQ(z.Entry(0).EntryDirectory(), "d\\");
  EXPECT_EQ(z.Entry(0).EntryFileName(), "\xE6\x98\x9E.txt");
  EXPECT_EQ(z.Entry(1).EntryDirectory(), "d\\");
  EXPECT_EQ(z.Entry(1).EntryFileName(), std::string(kFffd) + ".txt");
  z.SetDestDir(dir / "out");
  z.RecreateDirs = true;
  z.OverwriteMode = Always;
  z.DoAll = true;
  EXPECT_EQ(z.Extract(), 2);
  EXPECT_EQ(ztest::ReadAll(dir / "out/d/\xE6\x98\x9E.txt"), "valid");
  EXPECT_EQ(ztest::ReadAll(dir / ("out/d/" + std::string(kFffd) + ".txt")), "unassigned");
  size_t in_d = 0;
  for (const auto& e : fs::directory_iterator(dir / "out/d")) in_d += e.is_regular_file() ? 1 : 100;
  EXPECT_EQ(in_d, 2u);  // two files, no folder made from half a character
}

}  // namespace
}  // namespace vsu::zip
