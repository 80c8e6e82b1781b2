// The safety rules of output paths: stored names that Windows would read as
// a device, or whose components are only dots and blanks, are refused on
// every system; names that merely resemble them are extracted.
#include "common/temp_dir.h"
#include "zip/output_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;

// Stored names ("/" as stored) that must be skipped as unsafe.
const std::vector<std::string> kUnsafe = {
    // devices, in any case, with extensions, trailing dots and blanks
    "CON",
    "con.txt",
    "Con.Tar.Gz",
    "nul  ",
    "NUL. . ",
    "aux .txt",
    "prn.",
    "com1",
    "COM9.log",
    "lpt5.dat",
    "Lpt0",
    "com\xC2\xB9.txt",
    "LPT\xC2\xB3",
    "conin$",
    "CONOUT$.log",
    // devices as folders, at any depth
    "dir/PRN/x.txt",
    "aux/x.txt",
    "a/b/Com3.d/x.txt",
    // components of nothing but dots and blanks
    "a/. ./b.txt",
    "a/.. ./b.txt",
    "a/.../b.txt",
    "a/ /b.txt",
    "a/  ../b.txt",
    ". ",
    "...",
    "x/ . ",
};

// Names that only resemble the above.
const std::vector<std::string> kSafe = {
    "console.txt",
    "com10.txt",
    "lpt.txt",
    "nullify",
    "a.con",
    "auxiliary/x.txt",
    "con_x",
    "x.nul",
    "com1x.txt",
    " con",
    "a/./dot-folder-stays.txt",
    "a..b",
    ".profile",
    "..data",
};

std::string Stored(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

TEST(OutputPath, DevicesAndDotAndBlankComponentsAreUnsafeInEveryComponent) {
  for (const std::string& name : kUnsafe) EXPECT_FALSE(IsSafeRelativePath(Stored(name))) << name;
  for (const std::string& name : kSafe) EXPECT_TRUE(IsSafeRelativePath(Stored(name))) << name;
}

TEST(OutputPath, ExtractionSkipsUnsafeNamesAndWritesTheOthers) {
  ztest::InstallCp936();
  vsu::testing::TempDir dir;
  std::vector<ztest::BuildEntry> entries;
  // UTF-8 names (flag bit 11): the superscript digits are UTF-8 text.
  for (const std::string& name : kUnsafe)
    entries.push_back({.name = name, .data = "unsafe", .flags = 0x0800});
  for (const std::string& name : kSafe)
    entries.push_back({.name = name, .data = "safe", .flags = 0x0800});
  ztest::WriteAll(dir / "a.zip", ztest::BuildZip(entries).bytes);
  TZipExtractor z;
  z.DoProcessMessages = false;
  z.SetZipName(dir / "a.zip");
  z.SetDestDir(dir / "out");
  z.RecreateDirs = true;
  z.OverwriteMode = Always;
  z.DoAll = true;
  std::set<int> unsafe;
  z.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string&, int i, bool&) {
    EXPECT_EQ(r, srUnsafePath) << z.Entry(i).StoredPath();
    unsafe.insert(i);
  };
  EXPECT_EQ(z.Extract(), static_cast<int>(kSafe.size()));
  EXPECT_EQ(unsafe.size(), kUnsafe.size());
  for (int i : unsafe) EXPECT_LT(i, static_cast<int>(kUnsafe.size())) << z.Entry(i).StoredPath();
  size_t written = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir / "out")) {
    if (!e.is_regular_file()) continue;
    ++written;
    EXPECT_EQ(ztest::ReadAll(e.path().string()), "safe") << e.path();
  }
  EXPECT_EQ(written, kSafe.size());
  EXPECT_EQ(ztest::ReadAll(dir / "out/a/dot-folder-stays.txt"), "safe");
}

}  // namespace
}  // namespace vsu::zip
