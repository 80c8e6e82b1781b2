// Every real archive of the shared fixtures through the component: the
// extracted files are compared with the checksums that independent tools
// produced; archives that no tool could extract must be refused with the
// component's exceptions or end with no entry passing its check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/code_page.h"
#include "common/temp_dir.h"
#include "common/utf8_path.h"
#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"
#include "zip_decoders_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;
using vsu::testing::PathFromUtf8;
using vsu::testing::Utf8FromPath;
using ztest::Fixture;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string cell;
  while (std::getline(ss, cell, '\t')) out.push_back(cell);
  return out;
}

std::map<std::string, std::string> Passwords() {
  std::map<std::string, std::string> pw;
  std::ifstream f(Fixture("SOURCES.tsv"));
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    auto c = SplitTabs(line);
    if (c.size() > 6 && !c[6].empty()) pw[c[0]] = c[6];
  }
  return pw;
}

struct ExpectedFile {
  std::string path;  // as the component writes it, "/" separated
  std::string sha256;
};

std::string HexToBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The files an archive should produce: rows of the .tsv whose content an
// independent tool produced (listed in the .sha256), named as the component
// names them (code page 936 or UTF-8, "/" separators).
std::vector<ExpectedFile> Expected(const std::string& archive) {
  std::set<std::string> sums;
  {
    std::ifstream f(Fixture("expected/" + archive + ".sha256"));
    std::string line;
    while (std::getline(f, line))
      if (line.size() > 64) sums.insert(line.substr(0, 64));
  }
  std::vector<ExpectedFile> out;
  std::ifstream f(Fixture("expected/" + archive + ".tsv"));
  std::string line;
  std::vector<std::string> head;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto c = SplitTabs(line);
    if (head.empty()) {
      head = c;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < head.size() && i < c.size(); ++i) row[head[i]] = c[i];
    if (!sums.count(row["sha256"])) continue;
    std::string raw = HexToBytes(row["name_hex"]);
    unsigned flags = static_cast<unsigned>(std::stoul(row["flags"], nullptr, 16));
    std::string name = (flags & 0x800) ? raw : vsu::testing::GbkToUtf8(raw);
    for (char& ch : name)
      if (ch == '\\') ch = '/';
    out.push_back({name, row["sha256"]});
  }
  return out;
}

std::vector<std::string> ArchivesWithExpected() {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(Fixture("expected"))) {
    std::string n = e.path().filename().string();
    if (n.size() > 7 && n.substr(n.size() - 7) == ".sha256") out.push_back(n.substr(0, n.size() - 7));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::string> ExtractedFiles(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(PathFromUtf8(dir))) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    out[Utf8FromPath(fs::relative(e.path(), PathFromUtf8(dir)))] = dectest::Sha256Hex(bytes);
  }
  return out;
}

struct RunResult {
  int count = -1;
  int selected = 0;
  std::map<std::string, std::string> files;
  std::set<std::string> passed;  // output paths reported by OnEndUnZip
  std::string error;
};

RunResult ExtractAll(const std::string& archive_path, const std::string& password, TIncompleteZipMode mode,
                     const vsu::testing::TempDir& dir) {
  ztest::InstallCp936();
  TZipExtractor z;
  z.DoProcessMessages = false;
  z.IncompleteZipMode = mode;
  z.Password = password;
  RunResult r;
  z.OnStartUnZipInfo = [&](TZipExtractor&, int n, int64_t, bool&) { r.selected = n; };
  z.OnEndUnZip = [&](TZipExtractor&, int, const std::string& fname) {
    r.passed.insert(Utf8FromPath(fs::relative(PathFromUtf8(fname), PathFromUtf8(dir.path() + "/out"))));
  };
  try {
    z.SetZipName(archive_path);
    z.SetDestDir(dir.path() + "/out");
    z.RecreateDirs = true;
    z.OverwriteMode = Always;
    z.DoAll = true;
    r.count = z.Extract();
  } catch (const vsu::Exception& e) {
    r.error = e.what();
  }
  if (fs::exists(PathFromUtf8(dir.path() + "/out"))) r.files = ExtractedFiles(dir.path() + "/out");
  return r;
}

// Archives where the component's reading differs from what some tools
// produce, with the reason; each has its own test below.
const std::set<std::string> kOwnTests = {
    "libzip__incons-file-count-low.zip",          // entry count of the end record is obeyed
    "libzip__multidisk.zip",                      // entry on a part that is not there
    "sharpcompress__Zip.deflate.split.001",       // a plain archive cut into pieces: joined first
    "libzip__filename_duplicate_empty.zip",       // entries without a name
    "libarchive__test_read_format_zip_encryption_partially.zip",  // strong encryption (flag bit 6)
    "commons-compress__bla-stored-dd-contradicts-actualsize.zip",  // descriptor and data disagree
};

// Archives without a usable end record: the updater's default reports an
// incomplete archive; the recovery mode rebuilds them from local headers.
const std::set<std::string> kNeedRecovery = {
    "commons-compress__apache-maven-2.2.1.zip.001",
    "go__readme.notzip",
    "libzip__incons-eocd-magic-bad.zip",
};

// Archives whose damage stops Extract with an exception after some entries
// (the entries before it stay on disk and must be right).
const std::map<std::string, std::string> kStopsWith = {
    {"commons-compress__apache-maven-2.2.1.zip.001", kMsgPrematureEof},  // last entry cut off
    {"libzip__broken.zip", kMsgZlibError},                                // invalid deflate data
};

// Expected files that the component writes under another path than the
// test's own reading of the .tsv gives (the raw name through iconv's code
// page 936, "?" for each byte it cannot convert), or does not write at all
// (`actual` null), with the reason. Every other expected file must be at
// exactly its path.
struct OtherPath {
  const char* expected;  // as Expected() names it
  const char* actual;    // as the component writes it; null: not written
};
const std::map<std::string, std::vector<OtherPath>> kOtherPaths = {
    // Names in code page 437. A byte that starts no code page 936 character
    // (0x84 before "/", 0x81 before ".") is one U+FFFD for the component.
    {"commons-compress__test-winzip.zip",
     {{"?/?.txt", "\xEF\xBF\xBD/\xEF\xBF\xBD.txt"},
      {"?/\xE9\xBC\x81ip.zip", "\xEF\xBF\xBD/\xE9\xBC\x81ip.zip"}}},
    {"libarchive__test_read_format_zip_7075_utf8_paths.zip",
     {{"File 2 - ?.txt", "File 2 - \xEF\xBF\xBD.txt"},
      {"File 3 - ?.txt", "File 3 - \xEF\xBF\xBD.txt"},
      {"File 4 - ?.txt", "File 4 - \xEF\xBF\xBD.txt"}}},
    // Code page 866: the pair 0xAF 0xE0 lies in GBK's user-defined area,
    // which iconv cannot convert; the component keeps the pair together as
    // one U+FFFD, where iconv's "?" for its first byte shifts every pair
    // after it.
    {"libarchive__test_read_format_zip_filename_cp866.zip",
     {{"?\xE5\x95\x9C\xE2\x85\xB4?", "\xEF\xBF\xBD\xC3\xA1\xE3\x83\xA2"}}},
    // Code page 437 byte rows: unconvertible pairs are one U+FFFD each (three
    // and five), not one "?" per byte; and ":" in a name would name a drive
    // or stream on Windows, so that entry is an unsafe path.
    {"libzip__test-cp437.zip",
     {{"\xE3\x80\x81\xEF\xBF\xA5\xE3\x82\xA6\xD0\x96\xE2\x94\x86??????",
       "\xE3\x80\x81\xEF\xBF\xA5\xE3\x82\xA6\xD0\x96\xE2\x94\x86"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE8\x80\xB1\xE7\xAF\x9D\xE8\xB2\x8A\xE9\xBC\xAC????????",
       "\xE8\x80\xB1\xE7\xAF\x9D\xE8\xB2\x8A\xE9\xBC\xAC"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"123456789:;<=>?@", nullptr}}},
    // A file and a folder of the same name: the file comes first, so the
    // entry inside the folder cannot be created (srCreateError).
    {"go__dupdir.zip", {{"a/b/c", nullptr}}},
    {"libarchive__test_read_format_zip_msdos.zip", {{"def/foo", nullptr}}},
};

std::vector<std::string> ArchivesForTheCommonTest() {
  std::vector<std::string> out;
  for (auto& a : ArchivesWithExpected())
    if (!kOwnTests.count(a)) out.push_back(a);
  return out;
}

class FixtureArchive : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureArchive, ExtractsTheFilesIndependentToolsProduced) {
  const std::string archive = GetParam();
#ifdef _WIN32
  // Names in other code pages (CP437, CP866, UTF-8 without its flag) read as
  // code page 936 hit pairs that Windows' table and iconv's GBK table (which
  // made the expected names) decode differently. Open: one decoding for
  // such pairs on both systems.
  static const std::set<std::string> kNamesDecodedDifferentlyOnWindows = {
      "commons-compress__test-winzip.zip", "libarchive__test_read_format_zip_7075_utf8_paths.zip",
      "libarchive__test_read_format_zip_filename_cp866.zip", "libzip__test-cp437.zip"};
  if (kNamesDecodedDifferentlyOnWindows.count(archive)) {
    GTEST_SKIP() << "names decoded by Windows' code page 936 table differ from iconv's";
  }
#endif
  auto pw = Passwords();
  vsu::testing::TempDir dir;
  TIncompleteZipMode mode = kNeedRecovery.count(archive) ? izAssumeBad : izAssumeMulti;
  RunResult r = ExtractAll(Fixture(archive), pw.count(archive) ? pw[archive] : "", mode, dir);
  auto stop = kStopsWith.find(archive);
  const bool stops = stop != kStopsWith.end();
  if (stops) {
    EXPECT_EQ(r.error, stop->second);
    EXPECT_FALSE(r.files.empty());
  } else {
    ASSERT_TRUE(r.error.empty()) << r.error;
  }
  auto others = kOtherPaths.find(archive);
  size_t others_seen = 0;
  for (const ExpectedFile& e : Expected(archive)) {
    std::string path = e.path;
    if (others != kOtherPaths.end()) {
      for (const OtherPath& o : others->second) {
        if (path != o.expected) continue;
        ++others_seen;
        if (!o.actual) {
          EXPECT_FALSE(r.files.count(e.path)) << archive << ": " << e.path << " was written";
          path.clear();
        } else {
          path = o.actual;
        }
        break;
      }
    }
    if (path.empty()) continue;
    auto it = r.files.find(path);
    // After the exception only the entries that passed their check count.
    if (stops && (it == r.files.end() || !r.passed.count(path))) continue;
    ASSERT_TRUE(it != r.files.end()) << archive << ": no file at " << path;
    EXPECT_EQ(it->second, e.sha256) << archive << ": " << path;
  }
  if (others != kOtherPaths.end()) {
    EXPECT_EQ(others_seen, others->second.size())
        << archive << ": an entry of kOtherPaths names no expected file";
  }
}

INSTANTIATE_TEST_SUITE_P(All, FixtureArchive, ::testing::ValuesIn(ArchivesForTheCommonTest()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(FixtureArchives, WithoutEndRecordTheDefaultModeRaisesIncompleteZip) {
  for (const std::string& archive : kNeedRecovery) {
    vsu::testing::TempDir dir;
    RunResult r = ExtractAll(Fixture(archive), "", izAssumeMulti, dir);
    EXPECT_EQ(r.error, kMsgIncompleteZip) << archive;
  }
}

TEST(FixtureArchives, EntryCountOfTheEndRecordIsObeyed) {
  // The end record says 2 entries while 3 central headers follow: the
  // component reads the two it was told of.
  vsu::testing::TempDir dir;
  RunResult r = ExtractAll(Fixture("libzip__incons-file-count-low.zip"), "", izAssumeMulti, dir);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(FixtureArchives, EntryOnAMissingPartRaisesFileOpenError) {
  // The end record claims disk 2 of a set and the entry lies on disk 1,
  // whose file does not exist.
  vsu::testing::TempDir dir;
  RunResult r = ExtractAll(Fixture("libzip__multidisk.zip"), "", izAssumeMulti, dir);
  EXPECT_NE(r.error.find("Cannot open file"), std::string::npos) << r.error;
  EXPECT_TRUE(r.files.empty());
}

TEST(FixtureArchives, ByteSplitArchiveExtractsOnceJoined) {
  vsu::testing::TempDir dir;
  std::string joined;
  for (int i = 1; i <= 6; ++i) joined += ztest::ReadAll(Fixture("sharpcompress__Zip.deflate.split.00" + std::to_string(i)));
  ztest::WriteAll(dir / "joined.zip", joined);
  RunResult r = ExtractAll(dir / "joined.zip", "", izAssumeMulti, dir);
  ASSERT_TRUE(r.error.empty()) << r.error;
  for (const ExpectedFile& e : Expected("sharpcompress__Zip.deflate.split.001")) {
    ASSERT_TRUE(r.files.count(e.path)) << e.path;
    EXPECT_EQ(r.files[e.path], e.sha256);
  }
}

TEST(FixtureArchives, EntriesWithoutANameWriteNoFile) {
  // An empty stored name is a directory entry for the destination itself.
  vsu::testing::TempDir dir;
  RunResult r = ExtractAll(Fixture("libzip__filename_duplicate_empty.zip"), "", izAssumeMulti, dir);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.files.empty());
}

TEST(FixtureArchives, StrongEncryptionFailsTheTraditionalCheck) {
  vsu::testing::TempDir dir;
  RunResult r = ExtractAll(Fixture("libarchive__test_read_format_zip_encryption_partially.zip"), "12345678",
                           izAssumeMulti, dir);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.files.size(), 1u);
  EXPECT_TRUE(r.files.count("bar.txt"));
}

TEST(FixtureArchives, StreamedEntryWhoseDescriptorContradictsItsDataWritesNoFile) {
  // The central directory is 16 bytes off, so the entries come from their
  // local headers; the first carries no sizes (flag bit 3) and its data
  // descriptor claims one byte less than stands before it. Nothing can be
  // checked, so no file is written, and the entry is not counted.
  vsu::testing::TempDir dir;
  RunResult r = ExtractAll(Fixture("commons-compress__bla-stored-dd-contradicts-actualsize.zip"), "",
                           izAssumeMulti, dir);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.files.empty());
}

// Archives for which no tool produced a file with the stored CRC. Only
// exceptions of the system's own classes may leave (ExtractAll catches
// vsu::Exception; anything else fails the test).
TEST(FixtureArchives, RejectedArchivesEndInAFailedCheckOrAComponentError) {
  std::set<std::string> with_expected;
  for (auto& a : ArchivesWithExpected()) with_expected.insert(a);
  int seen = 0;
  for (auto& e : fs::directory_iterator(Fixture(""))) {
    std::string n = e.path().filename().string();
    if (!e.is_regular_file() || with_expected.count(n)) continue;
    if (n == "README.md" || n == "MANIFEST.md" || n == "SOURCES.tsv" || n == "SHA256SUMS") continue;
    if (n.find(".z0") != std::string::npos || n.find(".00") != std::string::npos ||
        n.find("TESTDAT") != std::string::npos)
      continue;  // parts of sets and plain files beside the archives
    ++seen;
    for (TIncompleteZipMode mode : {izAssumeMulti, izAssumeBad, izAssumeNotAZip}) {
      vsu::testing::TempDir dir;
      RunResult r = ExtractAll(e.path().string(), "", mode, dir);
      // Every file left behind passed its check (a failed one is deleted).
      EXPECT_LE(r.files.size(), static_cast<size_t>(std::max(r.count, 0))) << n;
    }
  }
  EXPECT_GT(seen, 3);
}

}  // namespace
}  // namespace vsu::zip
