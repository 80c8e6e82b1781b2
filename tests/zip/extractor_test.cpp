// TZipExtractor on small archives built here with a precise layout:
// loading and its caches, recovery, selection, output paths, overwrite
// rules, checks, events and the safe handling of stored paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "zip/entry_metadata.h"
#include "zip/zip_extractor.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

namespace fs = std::filesystem;
using ztest::BuildEntry;

// A file's last-write time in seconds since the Unix epoch.
int64_t FileWriteTime(const std::string& path) {
  auto sys = std::chrono::file_clock::to_sys(fs::last_write_time(path));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}
using ztest::BuildOptions;
using ztest::BuildZip;

class Extractor : public ::testing::Test {
 protected:
  void SetUp() override {
    ztest::InstallCp936();
    z.DoProcessMessages = false;
  }
  std::string Archive(const std::vector<BuildEntry>& entries, const BuildOptions& o = {},
                      const std::string& name = "a.zip") {
    std::string p = dir / name;
    ztest::WriteAll(p, BuildZip(entries, o).bytes);
    return p;
  }
  std::string Out() const { return dir / "out"; }
  std::string Read(const std::string& rel) const { return ztest::ReadAll(Out() + "/" + rel); }
  bool Exists(const std::string& rel) const { return fs::exists(Out() + "/" + rel); }
  int ExtractAll(const std::string& archive) {
    z.SetZipName(archive);
    z.SetDestDir(Out());
    z.RecreateDirs = true;
    z.OverwriteMode = Always;
    z.DoAll = true;
    return z.Extract();
  }

  vsu::testing::TempDir dir;
  TZipExtractor z;
};

// A path the component reported, with '/' separators: on Windows it joins
// the destination and the entry's name with '\', on POSIX its paths hold
// '/' only.
std::string Reported(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

std::vector<BuildEntry> Sample() {
  return {{.name = "a.txt", .data = "alpha"},
          {.name = "docs.old/readme", .data = "docs"},
          {.name = "readme", .data = "root readme"},
          {.name = "bin/tool", .data = "tool"},
          {.name = "README", .data = "upper"},
          {.name = "docs/readme", .data = "nested"}};
}

// ---- Loading ----

TEST_F(Extractor, EntryListFollowsLocalHeaderOrderNotCentralOrder) {
  BuildOptions o;
  o.central_order = {2, 0, 1};
  z.SetZipName(Archive({{.name = "first", .data = "1"}, {.name = "second", .data = "2"}, {.name = "last", .data = "3"}}, o));
  z.ReadDirectory();
  ASSERT_EQ(z.EntryCount(), 3);
  EXPECT_EQ(z.EntryName(0), "first");
  EXPECT_EQ(z.EntryName(z.EntryCount() - 1), "last");
}

TEST_F(Extractor, NotAnArchiveGivesNoEntriesAndIndexMinusOneIsOutOfRange) {
  for (const std::string& content : {std::string(), std::string("PK"), std::string(21, 'x'), std::string(70000, 'x')}) {
    std::string p = dir / ("n" + std::to_string(content.size()));
    ztest::WriteAll(p, content);
    z.SetZipName(p);
    EXPECT_NO_THROW(z.ReadDirectory()) << content.size();
    EXPECT_EQ(z.EntryCount(), 0) << content.size();
    try {
      z.EntryName(-1);
      ADD_FAILURE() << "no list error";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), "Index -1 is out of range");
    }
  }
}

TEST_F(Extractor, WithoutEndRecordExtractRaisesIncompleteZip) {
  BuildOptions o;
  o.no_end_record = true;
  std::string p = Archive({{.name = "x", .data = "1"}}, o);
  z.SetZipName(p);
  z.SetDestDir(Out());
  z.DoAll = true;
  try {
    z.Extract();
    FAIL();
  } catch (const EIncompleteZip& e) {
    EXPECT_STREQ(e.what(), "Incomplete Zip File");
  }
}

TEST_F(Extractor, IncompleteModesOfTheEvent) {
  BuildOptions o;
  o.no_end_record = true;
  std::string p = Archive({{.name = "x", .data = "1"}}, o);
  // A handler that changes nothing is asked a bounded number of times.
  int calls = 0;
  z.OnInCompleteZip = [&](TZipExtractor&, TIncompleteZipMode&) { ++calls; };
  z.SetZipName(p);
  z.ReadDirectory();
  EXPECT_EQ(z.EntryCount(), 0);
  EXPECT_GT(calls, 1);
  EXPECT_LT(calls, 100);
  // Not a zip.
  TZipExtractor y;
  y.IncompleteZipMode = izAssumeNotAZip;
  y.SetZipName(p);
  try {
    y.ReadDirectory();
    FAIL();
  } catch (const ENotAZipFile& e) {
    EXPECT_STREQ(e.what(), "Not a valid zip file!");
  }
  EXPECT_EQ(y.ZipName(), "");  // ClearDirectory ran
  // Recovery through the handler.
  TZipExtractor w;
  w.OnInCompleteZip = [](TZipExtractor&, TIncompleteZipMode& m) { m = izAssumeBad; };
  w.SetZipName(p);
  w.ReadDirectory();
  EXPECT_EQ(w.EntryCount(), 1);
  EXPECT_TRUE(w.Recovered());
  // Recovery that finds nothing.
  std::string junk = dir / "junk.bin";
  ztest::WriteAll(junk, std::string(5000, 'j'));
  TZipExtractor v;
  v.IncompleteZipMode = izAssumeBad;
  v.SetZipName(junk);
  EXPECT_THROW(v.ReadDirectory(), EBadZipFile);
}

TEST_F(Extractor, SameNameInOtherCaseKeepsTheListAnotherNameDiscardsIt) {
  std::string p = Archive(Sample());
  z.SetZipName(p);
  z.ReadDirectory();
  ASSERT_EQ(z.EntryCount(), 6);
  std::string upper = p;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  z.SetZipName(upper);
  EXPECT_EQ(z.EntryCount(), 6);
  z.SetZipName(Archive({{.name = "x", .data = "1"}}, {}, "b.zip"));
  EXPECT_EQ(z.EntryCount(), 0);
  z.ReadDirectory();
  EXPECT_EQ(z.EntryCount(), 1);
  z.ClearDirectory();
  EXPECT_EQ(z.EntryCount(), 0);
  EXPECT_EQ(z.ZipName(), "");
}

TEST_F(Extractor, ChangedArchiveFileIsReloaded) {
  std::string p = Archive({{.name = "x", .data = "1"}});
  z.SetZipName(p);
  z.ReadDirectory();
  ASSERT_EQ(z.EntryCount(), 1);
  ztest::WriteAll(p, BuildZip({{.name = "x", .data = "1"}, {.name = "y", .data = "2"}}).bytes);
  fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
  z.ReadDirectory();
  EXPECT_EQ(z.EntryCount(), 2);
}

TEST_F(Extractor, DuplicatedCentralHeaderIsRebuiltFromLocalHeaders) {
  BuildOptions o;
  o.duplicate_central = 0;
  std::string p = Archive({{.name = "one", .data = "1111"}, {.name = "two", .data = "22"}}, o);
  EXPECT_EQ(ExtractAll(p), 2);
  EXPECT_TRUE(z.Recovered());
  EXPECT_EQ(Read("one"), "1111");
  EXPECT_EQ(Read("two"), "22");
}

TEST_F(Extractor, DamagedCentralHeaderIsRebuiltFromLocalHeaders) {
  auto built = BuildZip({{.name = "one", .data = "1111", .external = 0x81ED0000}, {.name = "two", .data = "22"}});
  built.bytes[built.central_offset] = 'X';  // first central signature destroyed
  std::string p = dir / "d.zip";
  ztest::WriteAll(p, built.bytes);
  EXPECT_EQ(ExtractAll(p), 2);
  EXPECT_TRUE(z.Recovered());
  EXPECT_EQ(Read("two"), "22");
}

TEST_F(Extractor, SelfExtractorIsScannedFromByte14000) {
  // A decoy local header lies in the stub; the real archive follows it.
  std::string decoy = BuildZip({{.name = "decoy.txt", .data = "stub"}}).bytes.substr(0, 30 + 9 + 4);
  std::string stub = std::string(100, 's') + decoy;
  stub.resize(14500, 's');
  BuildOptions o;
  o.prefix = stub;
  o.no_end_record = true;
  auto bytes = BuildZip({{.name = "real.txt", .data = "payload"}}, o).bytes;
  for (const char* name : {"setup.EXE", "setup.bin"}) {
    std::string p = dir / name;
    ztest::WriteAll(p, bytes);
    TZipExtractor y;
    y.DoProcessMessages = false;
    y.IncompleteZipMode = izAssumeBad;
    y.SetZipName(p);
    y.ReadDirectory();
    ASSERT_GE(y.EntryCount(), 1) << name;
    EXPECT_EQ(y.EntryName(0), std::string(name) == "setup.EXE" ? "real.txt" : "decoy.txt") << name;
  }
}

TEST_F(Extractor, SortModesReorderTheViewOnly) {
  z.SetZipName(Archive(Sample()));
  z.ReadDirectory();
  z.SetSortMode(ByName);
  EXPECT_EQ(z.Entry(0).StoredPath(), "a.txt");
  EXPECT_EQ(z.Entry(5).StoredPath(), "readme");  // "readme" and "README" compare equal; both after "docs"
  z.SetSortMode(ByNone);
  EXPECT_EQ(z.Entry(0).StoredPath(), "a.txt");
  EXPECT_EQ(z.Entry(5).StoredPath(), "docs\\readme");
}

// ---- Selection and paths ----

TEST_F(Extractor, StarDotStarSelectsPathsWithADotAndAPlainNameSelectsTheRootEntries) {
  std::string p = Archive(Sample());
  z.SetZipName(p);
  z.SetDestDir(Out());
  z.RecreateDirs = true;
  z.OverwriteMode = Always;
  z.SetFilesList({"*.*"});
  EXPECT_EQ(z.Extract(), 2);
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_TRUE(Exists("docs.old/readme"));
  EXPECT_FALSE(Exists("readme"));
  EXPECT_FALSE(Exists("bin/tool"));
  EXPECT_TRUE(z.FilesList().empty());
  z.SetFilesList({"*.*", "readme"});
  EXPECT_EQ(z.Extract(), 4);  // a.txt, docs.old\readme, readme, README
  EXPECT_FALSE(Exists("docs/readme"));
  // A second Extract without patterns extracts nothing.
  EXPECT_EQ(z.Extract(), 0);
  z.DoAll = true;
  EXPECT_EQ(z.Extract(), 6);
}

TEST_F(Extractor, EmptyFilesListExtractsNothingButRaisesBothEvents) {
  z.SetZipName(Archive(Sample()));
  z.SetDestDir(Out());
  int info = -1, complete = -1;
  z.OnStartUnZipInfo = [&](TZipExtractor&, int n, int64_t, bool&) { info = n; };
  z.OnUnZipComplete = [&](TZipExtractor&, int n) { complete = n; };
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(complete, 0);
}

TEST_F(Extractor, RecreateDirsPlacesFilesUnderTheirStoredDirectory) {
  std::string p = Archive({{.name = "sub/x.dat", .data = "x"}, {.name = "emptydir/", .data = ""}});
  EXPECT_EQ(ExtractAll(p), 2);
  EXPECT_EQ(Read("sub/x.dat"), "x");
  EXPECT_TRUE(fs::is_directory(Out() + "/emptydir"));
  TZipExtractor flat;
  flat.DoProcessMessages = false;
  flat.SetZipName(p);
  flat.SetDestDir(dir / "flat\\");  // one trailing backslash is dropped
  EXPECT_EQ(flat.DestDir(), dir / "flat");
  flat.SetFilesList({"*"});
  flat.OverwriteMode = Always;
  std::string seen;
  flat.OnEndUnZip = [&](TZipExtractor&, int, const std::string& f) { seen = f; };
  EXPECT_EQ(flat.Extract(), 1);  // the directory entry is not selected without RecreateDirs
  EXPECT_EQ(ztest::ReadAll(dir / "flat/x.dat"), "x");
  EXPECT_EQ(Reported(seen), dir / "flat/x.dat");
}

TEST_F(Extractor, EntryDestDirStripsRelativePathsAndJoinsRootedDirectories) {
  struct Case {
    const char* dest;
    const char* stored;
    const char* root;
    bool recreate;
    const char* expected;
  } cases[] = {
      {"D", "sub/x", "", true, "D\\sub\\"},
      {"D", "sub/x", "", false, "D\\"},
      {"D", "x", "", true, "D\\"},
      {"D", "base/sub/x", "BASE", true, "D\\sub\\"},
      {"D", "other/sub/x", "base", true, "D\\other\\sub\\"},
      {"D", "/abs/x", "", true, "D\\abs\\"},
      {"D", "c:/abs/x", "", true, "D\\abs\\"},
      {"", "/abs/x", "", true, "\\abs\\"},
      {"", "rel/x", "", true, "\\rel\\"},
  };
  for (const Case& c : cases) {
    TZipExtractor y;
    y.SetDestDir(c.dest);
    y.RecreateDirs = c.recreate;
    if (*c.root) y.SetRootDir(c.root);
    TZipHeaderInfo r;
    std::string stored = c.stored;
    for (char& ch : stored)
      if (ch == '/') ch = '\\';
    r.SetStoredPath(stored);
    EXPECT_EQ(y.EntryDestDir(r), c.expected) << c.dest << " " << c.stored << " " << c.root;
  }
  TZipExtractor y;
  y.SetRootDir("base");
  EXPECT_EQ(y.RootDir(), "base\\");
  ASSERT_EQ(y.RelativePathList.size(), 1u);
}

TEST_F(Extractor, PathsLeavingTheDestinationAreSkipped) {
  std::string p = Archive({{.name = "../evil1.txt", .data = "e"},
                           {.name = "a/../../evil2.txt", .data = "e"},
                           {.name = "ok/../fine.txt", .data = "f"},
                           {.name = "/rooted.txt", .data = "r"},
                           {.name = "c:/drive.txt", .data = "d"},
                           {.name = "a/.. /evil3.txt", .data = "e"}});
  std::vector<std::string> unsafe;
  z.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string& f, int, bool&) {
    if (r == srUnsafePath) unsafe.push_back(f);
  };
  EXPECT_EQ(ExtractAll(p), 2);  // rooted and drive paths are joined inside the destination
  EXPECT_EQ(unsafe.size(), 4u);
  EXPECT_FALSE(fs::exists(dir / "evil1.txt"));
  EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
  EXPECT_FALSE(fs::exists(Out() + "/fine.txt"));
  EXPECT_EQ(Read("rooted.txt"), "r");
  EXPECT_EQ(Read("drive.txt"), "d");
}

TEST_F(Extractor, EmptyDestinationMeansTheCurrentDirectory) {
  std::string p = Archive({{.name = "sub/x.txt", .data = "x"}, {.name = "/abs.txt", .data = "a"}});
  fs::create_directories(Out());
  auto saved = fs::current_path();
  fs::current_path(Out());
  z.SetZipName(p);
  z.RecreateDirs = true;
  z.OverwriteMode = Always;
  z.DoAll = true;
  int n = z.Extract();
  fs::current_path(saved);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Read("sub/x.txt"), "x");
  EXPECT_EQ(Read("abs.txt"), "a");
}

// ---- Checks, dates, attributes ----

TEST_F(Extractor, CorruptedDataLeavesNoFileAndReportsTheCrc) {
  std::string p = Archive({{.name = "bad.txt", .data = "content", .crc_override = 0x12345678, .use_crc_override = true},
                           {.name = "good.txt", .data = "fine"}});
  uint32_t calc = 0, stored = 0;
  int bad_index = -1;
  z.OnBadCRC = [&](TZipExtractor&, uint32_t c, uint32_t s, int i) {
    calc = c;
    stored = s;
    bad_index = i;
  };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_FALSE(Exists("bad.txt"));
  EXPECT_TRUE(Exists("good.txt"));
  EXPECT_EQ(stored, 0x12345678u);
  EXPECT_EQ(calc, ztest::Crc32Of("content"));
  EXPECT_EQ(bad_index, 0);
}

TEST_F(Extractor, MoreDataThanDeclaredFailsTheCheckAndExtractGoesOn) {
  std::string p = Archive({{.name = "big.txt", .data = "0123456789", .usize_override = 4},
                           {.name = "next.txt", .data = "n"}});
  int bad = 0;
  z.OnBadCRC = [&](TZipExtractor&, uint32_t, uint32_t, int) { ++bad; };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(bad, 1);
  EXPECT_FALSE(Exists("big.txt"));
  EXPECT_TRUE(Exists("next.txt"));
}

TEST_F(Extractor, UnknownMethodShowsItsMessageAndFailsTheCheck) {
  std::string p = Archive({{.name = "m7", .data = "data", .method = 7, .raw = true}});
  int id = 0;
  std::string text, caption;
  z.OnHandleMessage = [&](TZipExtractor&, int i, const std::string& m1, const std::string& m2, uint32_t, int& ret) {
    id = i;
    text = m1;
    caption = m2;
    ret = 1;
  };
  EXPECT_EQ(ExtractAll(p), 0);
  EXPECT_EQ(id, 197);
  EXPECT_EQ(text, "Unknown Compression Method");
  EXPECT_EQ(caption, "Zip Error");
  EXPECT_FALSE(Exists("m7"));
}

TEST_F(Extractor, ArchiveEndingInsideStoredDataRaisesPrematureEnd) {
  auto built = BuildZip({{.name = "first", .data = "ok"}, {.name = "cut", .data = std::string(50000, 'c')}});
  // Keep the directory but drop the second entry's data: make the central
  // record claim more than the file holds.
  std::string p = dir / "t.zip";
  std::string bytes = built.bytes;
  // Point the second local header's data far beyond by enlarging its size in the central header.
  size_t cd = built.central_offset;
  size_t second = cd + 46 + 5;  // after "first"
  bytes[second + 20] = '\xFF';
  bytes[second + 21] = '\xFF';
  bytes[second + 22] = '\x0F';  // compressed size 0x0FFFFF.. > file
  bytes[second + 24] = '\xFF';
  bytes[second + 25] = '\xFF';
  bytes[second + 26] = '\x0F';
  ztest::WriteAll(p, bytes);
  int complete = -1;
  z.OnUnZipComplete = [&](TZipExtractor&, int n) { complete = n; };
  z.SetFilesList({"*"});
  try {
    ExtractAll(p);
    FAIL();
  } catch (const EFatalUnzipError& e) {
    EXPECT_STREQ(e.what(), "Premature end of file reached");
  }
  EXPECT_EQ(complete, 1);
  EXPECT_TRUE(z.FilesList().empty());
  EXPECT_EQ(Read("first"), "ok");
}

TEST_F(Extractor, EmptyEntryGivesAnEmptyFileWithItsDateAndNoProgress) {
  const uint32_t dos = (45u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;  // 2025-06-15 10:20:30
  std::string p = Archive({{.name = "empty.txt", .data = "", .dos = dos}});
  int progress = 0;
  z.OnFilePercentDone = [&](TZipExtractor&, int) { ++progress; };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(progress, 0);
  EXPECT_EQ(fs::file_size(Out() + "/empty.txt"), 0u);
  EXPECT_EQ(FileWriteTime(Out() + "/empty.txt"), DosDateTimeToUnix(dos));
}

TEST_F(Extractor, HourTwentyFourBecomesTwentyThree) {
  const uint32_t bad = (45u << 25) | (6u << 21) | (15u << 16) | (24u << 11) | (5u << 5) | 2u;
  const uint32_t fixed = (45u << 25) | (6u << 21) | (15u << 16) | (23u << 11) | (5u << 5) | 2u;
  std::string p = Archive({{.name = "t.txt", .data = "t", .dos = bad}});
  EXPECT_EQ(ExtractAll(p), 1);
  std::time_t t = static_cast<std::time_t>(FileWriteTime(Out() + "/t.txt"));
  std::tm lt{};
#ifdef _WIN32
  localtime_s(&lt, &t);
#else
  localtime_r(&t, &lt);
#endif
  EXPECT_EQ(lt.tm_hour, 23);
  EXPECT_EQ(lt.tm_min, 5);
  EXPECT_EQ(FileWriteTime(Out() + "/t.txt"), DosDateTimeToUnix(fixed));
}

TEST_F(Extractor, ProgressReachesOneHundred) {
  std::string p = Archive({{.name = "big.bin", .data = std::string(100000, 'b'), .method = 8}});
  int last_file = -1, last_total = -1;
  z.OnFilePercentDone = [&](TZipExtractor&, int v) { last_file = v; };
  z.OnTotalPercentDone = [&](TZipExtractor&, int v) { last_total = v; };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(last_file, 100);
  EXPECT_EQ(last_total, 100);
}

TEST_F(Extractor, UnixModesAndTheReadOnlyAttribute) {
  std::string p = Archive({{.name = "exec.sh", .data = "#!", .made_by = 0x0314, .external = 0100755u << 16},
                           {.name = "ro.txt", .data = "r", .made_by = 0x0014, .external = 0x21},
                           {.name = "rw.txt", .data = "w", .made_by = 0x0014, .external = 0x20}});
  EXPECT_EQ(ExtractAll(p), 3);
  auto perms = [&](const char* f) { return fs::status(Out() + "/" + f).permissions(); };
#ifdef _WIN32
  // Windows has no Unix modes: of a Unix entry's mode only writability shows.
  EXPECT_NE(perms("exec.sh") & fs::perms::owner_write, fs::perms::none);
#else
  EXPECT_EQ(perms("exec.sh") & fs::perms::all, static_cast<fs::perms>(0755));
#endif
  EXPECT_EQ(perms("ro.txt") & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(perms("rw.txt") & fs::perms::owner_write, fs::perms::none);
}

// ---- Overwrite rules ----

TEST_F(Extractor, OverwriteModes) {
  std::string p = Archive({{.name = "f.txt", .data = "new"}});  // dated 2025-04-12
  auto prepare = [&](const char* content, int64_t unix_time) {
    fs::create_directories(Out());
    ztest::WriteAll(Out() + "/f.txt", content);
    fs::last_write_time(Out() + "/f.txt",
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(std::chrono::seconds(unix_time))));
  };
  const int64_t entry_time = DosDateTimeToUnix(0x5A8C6B2A);
  struct Case {
    TUZOverwriteMode mode;
    int64_t file_time;
    bool replaced;
  } cases[] = {
      {Never, entry_time, false},        {Always, entry_time, true},
      {ifNewer, entry_time - 100, true}, {ifNewer, entry_time, false},
      {ifOlder, entry_time + 100, true}, {ifOlder, entry_time - 100, false},
  };
  for (const Case& c : cases) {
    prepare("old", c.file_time);
    TZipExtractor y;
    y.DoProcessMessages = false;
    y.SetZipName(p);
    y.SetDestDir(Out());
    y.DoAll = true;
    y.OverwriteMode = c.mode;
    TSkipReason reason = srBadPassword;
    bool skipped = false;
    y.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string&, int, bool&) {
      skipped = true;
      reason = r;
    };
    EXPECT_EQ(y.Extract(), c.replaced ? 1 : 0) << c.mode;
    EXPECT_EQ(Read("f.txt"), c.replaced ? "new" : "old") << c.mode;
    EXPECT_EQ(skipped, !c.replaced) << c.mode;
    if (skipped) {
      EXPECT_EQ(reason, srNoOverwrite);
    }
  }
}

TEST_F(Extractor, PromptAsksTheHandlerOrTheMessageHelper) {
  std::string p = Archive({{.name = "f.txt", .data = "new"}});
  fs::create_directories(Out());
  ztest::WriteAll(Out() + "/f.txt", "old");
  z.SetZipName(p);
  z.SetDestDir(Out());
  z.DoAll = true;
  z.OverwriteMode = Prompt;
  int msg_id = 0;
  std::string text, caption;
  uint32_t flags = 0;
  z.OnHandleMessage = [&](TZipExtractor&, int id, const std::string& m1, const std::string& m2, uint32_t f, int& ret) {
    msg_id = id;
    text = m1;
    caption = m2;
    flags = f;
    ret = 7;  // No
  };
  EXPECT_EQ(z.Extract(), 0);
  EXPECT_EQ(msg_id, 196);
  EXPECT_EQ(text, "Replace existing file f.txt?");
  EXPECT_EQ(caption, "File Exists Alert");
  EXPECT_EQ(flags & 0xF, 4u);
  EXPECT_EQ(Read("f.txt"), "old");
  z.OnPromptForOverwrite = [](TZipExtractor&, bool& yes, int, std::string&) { yes = true; };
  EXPECT_EQ(z.Extract(), 1);
  EXPECT_EQ(Read("f.txt"), "new");
}

TEST_F(Extractor, ReadOnlyTargetNeedsReplaceReadOnly) {
  std::string p = Archive({{.name = "f.txt", .data = "new"}});
  fs::create_directories(Out());
  ztest::WriteAll(Out() + "/f.txt", "old");
  fs::permissions(Out() + "/f.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Root writes read-only files anyway (so does Wine run by root, which
  // keeps the read-only attribute as the file's mode bits).
  const bool privileged = std::ofstream(Out() + "/f.txt", std::ios::app).is_open();
  TSkipReason reason = srBadPassword;
  z.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string&, int, bool&) { reason = r; };
  int n = ExtractAll(p);
  if (!privileged) {
    EXPECT_EQ(n, 0);
    EXPECT_EQ(reason, srCreateError);
    EXPECT_EQ(Read("f.txt"), "old");
  }
  z.ReplaceReadOnly = true;
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(Read("f.txt"), "new");
}

TEST_F(Extractor, UncreatableOutputIsSkippedWithCreateError) {
  std::string p = Archive({{.name = "f.txt", .data = "new"}, {.name = "g.txt", .data = "g"}});
  fs::create_directories(Out() + "/f.txt");  // a folder stands where the file should go
  std::string skipped;
  TSkipReason reason = srBadPassword;
  z.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string& f, int, bool&) {
    reason = r;
    skipped = f;
  };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(reason, srCreateError);
  EXPECT_EQ(Reported(skipped), Out() + "/f.txt");
}

// ---- Encryption ----

TEST_F(Extractor, EncryptedEntriesWithRightWrongAndRetriedPasswords) {
  std::vector<BuildEntry> entries = {
      {.name = "stored.txt", .data = "secret stored data", .password = "pw"},
      {.name = "deflated.txt", .data = std::string(5000, 'q') + "tail", .method = 8, .password = "pw"},
      {.name = "dd.txt", .data = "descriptor flag", .flags = 0x0008, .password = "pw"},
  };
  std::string p = Archive(entries);
  z.Password = "pw";
  EXPECT_EQ(ExtractAll(p), 3);
  EXPECT_EQ(Read("stored.txt"), "secret stored data");
  EXPECT_EQ(Read("deflated.txt"), std::string(5000, 'q') + "tail");
  EXPECT_EQ(Read("dd.txt"), "descriptor flag");

  // The check byte lets a wrong password through once in 256 tries (then
  // the data decide); this wrong password is refused by all three headers.
  TZipExtractor wrong;
  wrong.DoProcessMessages = false;
  wrong.Password = "xyz123";
  std::vector<std::string> skipped;
  wrong.OnSkippingFile = [&](TZipExtractor&, TSkipReason r, const std::string& f, int, bool&) {
    EXPECT_EQ(r, srBadPassword);
    skipped.push_back(f);
  };
  wrong.SetZipName(p);
  wrong.SetDestDir(dir / "wrong");
  wrong.DoAll = true;
  wrong.OverwriteMode = Always;
  EXPECT_EQ(wrong.Extract(), 0);
  EXPECT_EQ(skipped.size(), 3u);
  EXPECT_EQ(skipped[0], "stored.txt");

  TZipExtractor retry;
  retry.DoProcessMessages = false;
  retry.Password = "xyz123";
  int asked = 0;
  retry.OnBadPassword = [&](TZipExtractor&, int, std::string& pw) {
    ++asked;
    pw = "pw";
  };
  retry.SetZipName(p);
  retry.SetDestDir(dir / "retry");
  retry.DoAll = true;
  retry.OverwriteMode = Always;
  EXPECT_EQ(retry.Extract(), 3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(retry.Password, "pw");
}

TEST_F(Extractor, HandlerReturningTheSamePasswordEndsTheRetries) {
  std::string p = Archive({{.name = "s.txt", .data = "s", .password = "pw"}});
  z.Password = "bad";
  int asked = 0;
  z.OnBadPassword = [&](TZipExtractor&, int, std::string&) { ++asked; };
  EXPECT_EQ(ExtractAll(p), 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(Extractor, HandlerInventingNewPasswordsForeverIsBounded) {
  std::string p = Archive({{.name = "s.txt", .data = "s", .password = "pw"}});
  int asked = 0;
  z.OnBadPassword = [&](TZipExtractor&, int, std::string& pw) { pw = "guess" + std::to_string(++asked); };
  EXPECT_EQ(ExtractAll(p), 0);
  EXPECT_GT(asked, 1);
  EXPECT_LT(asked, 1000);
}

// ---- Events and dialogs ----

TEST_F(Extractor, StartUnZipMayRenameOrSkipAnEntry) {
  std::string p = Archive({{.name = "a.txt", .data = "a"}, {.name = "b.txt", .data = "b"}});
  z.OnStartUnZip = [&](TZipExtractor&, int i, std::string& fname, bool& skip) {
    if (i == 0) fname = Out() + "/renamed/x.txt";
    else skip = true;
  };
  int skipped_events = 0;
  z.OnSkippingFile = [&](TZipExtractor&, TSkipReason, const std::string&, int, bool&) { ++skipped_events; };
  EXPECT_EQ(ExtractAll(p), 1);
  EXPECT_EQ(Read("renamed/x.txt"), "a");
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_EQ(skipped_events, 0);  // a skip asked by the handler is not reported again
}

TEST_F(Extractor, DialogsWithoutAUserInterfaceCountAsCancelled) {
  try {
    z.SetZipName(dir / "pick?");
    FAIL();
  } catch (const EUserCanceled& e) {
    EXPECT_STREQ(e.what(), "User canceled setting zip file name.");
  }
  try {
    z.SetDestDir("?");
    FAIL();
  } catch (const EUserCanceled& e) {
    EXPECT_STREQ(e.what(), "User canceled Set Desination Directory");
  }
}

TEST_F(Extractor, ArchiveCommentIsLoadedOnDemand) {
  BuildOptions o;
  o.comment = std::string(65535, 'k');
  z.SetZipName(Archive({{.name = "a", .data = "1"}}, o));
  z.ReadDirectory();
  EXPECT_EQ(z.ArchiveComment(), o.comment);
  EXPECT_EQ(z.EntryCount(), 1);
}

TEST_F(Extractor, VersionPropertiesIgnoreWrites) {
  z.SetThisVersion(1);
  z.SetThisBuild(9);
  EXPECT_EQ(z.ThisVersion(), 310);
  EXPECT_EQ(z.ThisBuild(), 1);
  TZipExtractor fresh;
  EXPECT_EQ(fresh.OverwriteMode, Prompt);
  EXPECT_EQ(fresh.IncompleteZipMode, izAssumeMulti);
  EXPECT_TRUE(fresh.DoProcessMessages);
  EXPECT_TRUE(fresh.RetainAttributes);
  EXPECT_FALSE(fresh.RecreateDirs);
  EXPECT_EQ(fresh.BlockMode, bmStandard);
  EXPECT_EQ(fresh.OEMConvert, oemAlways);
  EXPECT_EQ(fresh.SortMode(), ByNone);
}

TEST_F(Extractor, MessagesArePumpedDuringLongLoopsWhenEnabled) {
  std::string p = Archive(Sample());
  int pumped = 0;
  z.DoProcessMessages = true;
  z.MessagePump = [&] { ++pumped; };
  ExtractAll(p);
  EXPECT_GE(pumped, 6);
  z.DoProcessMessages = false;
  int before = pumped;
  z.SetFilesList({"*"});
  z.Extract();
  EXPECT_EQ(pumped, before);
}

// ---- Multi-part sets ----

class SplitSet : public Extractor {
 protected:
  void Copy(const std::string& from, const std::string& to) {
    fs::copy_file(ztest::Fixture(from), dir / to, fs::copy_options::overwrite_existing);
  }
};

TEST_F(SplitSet, ClassicNumberedPartsAreFound) {
  Copy("commons-compress__split_zip_created_by_zip.z01", "set.001");
  Copy("commons-compress__split_zip_created_by_zip.z02", "set.002");
  Copy("commons-compress__split_zip_created_by_zip.zip", "set.003");
  z.BlockMode = bmClassic;
  EXPECT_EQ(ExtractAll(dir / "set.003"), 272);
}

TEST_F(SplitSet, HandlerNamesEveryPart) {
  Copy("commons-compress__split_zip_created_by_zip.z01", "p1.bin");
  Copy("commons-compress__split_zip_created_by_zip.z02", "p2.bin");
  Copy("commons-compress__split_zip_created_by_zip.zip", "p3.bin");
  std::vector<std::pair<int, TSplitPartType>> asked;
  z.OnFileNameForSplitPart = [&](TZipExtractor&, std::string& name, int n, TSplitPartType t) {
    asked.push_back({n, t});
    name = dir / ("p" + std::to_string(n) + ".bin");
  };
  EXPECT_EQ(ExtractAll(dir / "p3.bin"), 272);
  ASSERT_FALSE(asked.empty());
  bool first = false;
  for (auto& [n, t] : asked) {
    if (n == 1) first = first || t == spFirst;
    if (n == 2) {
      EXPECT_EQ(t, spMiddle);
    }
    if (n == 3) {
      EXPECT_EQ(t, spLast);
    }
  }
  EXPECT_TRUE(first);
}

TEST_F(SplitSet, MissingPartRaisesFileOpenError) {
  Copy("commons-compress__split_zip_created_by_zip.zip", "lonely.zip");
  EXPECT_THROW(ExtractAll(dir / "lonely.zip"), EFOpenError);
}

}  // namespace
}  // namespace vsu::zip
