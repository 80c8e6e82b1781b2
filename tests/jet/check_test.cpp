// The integrity check: every Jet 4 fixture passes and is fully verified
// (including the Chinese text index of testUnicodeCompV2003); flaws planted
// in copies written to a temporary folder are each reported, never crash
// and never hang; keys we cannot derive are reported as unverified.
#include "jet/check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/database.h"
#include "jet/index_page.h"
#include "jet/page_file.h"

namespace vsu::jet {
namespace {

namespace fs = std::filesystem;
// Fixture folder under VSU_SHARED_DIR; callers append a file name.
const std::string kFixtures = std::string(VSU_SHARED_DIR) + "/fixtures/jet/";

// Reads the whole file as bytes; a missing file fails the test and yields an empty image.
std::vector<uint8_t> ReadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// These helpers read and write little-endian values at byte offsets of a raw image.
uint32_t Le32At(const std::vector<uint8_t>& img, size_t at) { return vsu::Le32(img.data() + at); }
uint16_t Le16At(const std::vector<uint8_t>& img, size_t at) { return vsu::Le16(img.data() + at); }
void PutLe32At(std::vector<uint8_t>& img, size_t at, uint32_t v) { vsu::PutLe32(img.data() + at, v); }
// Byte offset of page n; for example page 3 starts at 3 * kPageSize.
size_t PageAt(uint32_t n) { return size_t(n) * kPageSize; }

// Offset in the image of row `row` on page `page` (plain, unencrypted file).
size_t RowOffset(const std::vector<uint8_t>& img, uint32_t page, uint8_t row) {
  // The row's offset is read from the 16-bit slot at 14 + 2 * row from the page start and kept to
  // its low 13 bits; row 2 reads the word at page start + 18.
  return PageAt(page) + (Le16At(img, PageAt(page) + 14 + 2 * row) & 0x1FFF);
}

// Sets or clears the bit for `page` in the inline usage map at `map`.
void SetMapBit(std::vector<uint8_t>& img, size_t map, uint32_t page, bool on) {
  // The map is a zero byte, the first covered page as 32 bits at map + 1, and then a bitmap at map
  // + 5 where bit k stands for that page + k. For example, first page 10 and page 21 give k = 11,
  // so byte map + 6, bit 3.
  EXPECT_EQ(img[map], 0) << "expected an inline usage map";
  const uint32_t k = page - Le32At(img, map + 1);
  uint8_t& b = img[map + 5 + k / 8];
  b = on ? static_cast<uint8_t>(b | (1u << (k % 8))) : static_cast<uint8_t>(b & ~(1u << (k % 8)));
}

// Joins all errors, one "where: what" per line, for failure messages.
std::string Report(const CheckReport& r) {
  std::string s;
  for (const auto& e : r.errors) s += e.where + ": " + e.what + "\n";
  return s;
}

// True only when a single error holds both `where` and `what`; matches spread over two errors do
// not count.
bool Mentions(const CheckReport& r, const std::string& where, const std::string& what) {
  for (const auto& e : r.errors)
    if (e.where.find(where) != std::string::npos && e.what.find(what) != std::string::npos) return true;
  return false;
}

// Finds an index's counts by table and index name, or nullptr.
const IndexCheckSummary* Summary(const CheckReport& r, const std::string& table,
                                 const std::string& index) {
  for (const auto& s : r.indexes)
    if (s.table == table && s.index == index) return &s;
  return nullptr;
}

// A modified copy of a fixture, written to a fresh temporary folder.
class Planted {
 public:
  // The fixture is read into `image` at once. The folder name joins the process id with a counter
  // shared by all instances, so parallel test processes and several copies in one test never share
  // a file.
  explicit Planted(const std::string& fixture) : image(ReadImage(kFixtures + fixture)) {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("vsu_jet_check_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_);
    path_ = (dir_ / fixture).string();
  }
  // The error_code overload keeps a failed removal from throwing inside the destructor.
  ~Planted() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Check writes the current image and then opens and checks it; the inner scope closes the stream
  // so every byte is on disk before Open reads the file. Edits made after Check need another call.
  CheckReport Check() {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    auto db = Database::Open(path_);
    return CheckDatabase(*db);
  }

  const std::string& path() const { return path_; }

  std::vector<uint8_t> image;

 private:
  fs::path dir_;
  std::string path_;
};

std::unique_ptr<Database> OpenFixture(const std::string& name) {
  return Database::Open(kFixtures + name);
}

// Every .mdb except the _jet3 files is opened with the same password and must be clean, fully
// verified and non-empty. The final count of at least 19 keeps an empty or renamed folder from
// passing.
TEST(Check, EveryJet4FixtureIsCleanAndFullyVerified) {
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".mdb" || name.find("_jet3.mdb") != std::string::npos) continue;
    SCOPED_TRACE(name);
    auto db = Database::Open(entry.path().string(), std::string("password"));
    CheckReport r = CheckDatabase(*db);
    EXPECT_TRUE(r.clean()) << Report(r);
    EXPECT_TRUE(r.fully_verified()) << r.unverified_keys << " unverified";
    EXPECT_GT(r.index_entries, 0u);
    EXPECT_GT(r.rows, 0u);
    ++files;
  }
  EXPECT_GE(files, 19u);
}

// The 100,000-row database from an independent writer: text, number and
// primary-key indexes over many leaf pages.
TEST(Check, LargeDatabaseFromAnotherWriterIsCleanAndFullyVerified) {
  const std::string path = std::string(VSU_SHARED_DIR) + "/fixtures/jet-large/inventory_100k.mdb";
  auto db = Database::Open(path);
  CheckReport r = CheckDatabase(*db);
  EXPECT_TRUE(r.fully_verified()) << Report(r) << r.unverified_keys << " unverified";
  // More than 300,000 index entries must be seen.
  EXPECT_GT(r.index_entries, 300000u);
}

TEST(Check, ChineseTextIndexIsVerified) {
  auto db = OpenFixture("jackcess__testUnicodeCompV2003.mdb");
  CheckReport r = CheckDatabase(*db);
  const IndexCheckSummary* s = Summary(r, "Table", "Unicode");
  ASSERT_NE(s, nullptr);
  // All 8 keys of the Unicode index are derived and match.
  EXPECT_EQ(s->entries, 8u);
  EXPECT_EQ(s->verified, 8u);
  EXPECT_EQ(s->unverified, 0u);
}

TEST(Check, DescendingTwoLevelIndexIsVerified) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  CheckReport r = CheckDatabase(*db);
  const IndexCheckSummary* s = Summary(r, "Table1", "CD_AGENTE");
  ASSERT_NE(s, nullptr);
  // All 512 entries of the descending index are verified.
  EXPECT_EQ(s->verified, 512u);
}

// Values read from an intact copy before planting: the definition page, the Unicode index's root
// page, that column's number and the count of real indexes (needed to find the column
// descriptors).
struct UnicodeTable {
  uint32_t tdef = 0, root = 0, unicode_number = 0, real_index_count = 0;
};
UnicodeTable ReadUnicodeTable() {
  auto db = OpenFixture("jackcess__testUnicodeCompV2003.mdb");
  const TableDef& t = db->GetTable("Table");
  UnicodeTable u;
  u.tdef = t.tdef_page;
  u.real_index_count = static_cast<uint32_t>(t.real_indexes.size());
  for (const auto& li : t.logical_indexes)
    if (li.name == "Unicode") u.root = t.real_indexes[li.real_index].root_page;
  u.unicode_number = t.FindColumn("Unicode")->number;
  return u;
}

TEST(Check, AFlippedIndexKeyByteIsReported) {
  const UnicodeTable u = ReadUnicodeTable();
  Planted p("jackcess__testUnicodeCompV2003.mdb");
  // The page is parsed from the planted copy, still untouched at this point, to learn its prefix
  // and entries.
  IndexPage leaf = ParseIndexPage(std::span<const uint8_t>(p.image.data() + PageAt(u.root), kPageSize),
                                  u.root, "x");
  ASSERT_TRUE(leaf.leaf);
  ASSERT_GE(leaf.entries.size(), 4u);
  // Entry 3's stored bytes start after the shared prefix; its first stored
  // byte is a key byte when the key is longer than the prefix.
  ASSERT_GT(leaf.entries[3].key.size(), leaf.prefix_len);
  // Mask bits mark where entries end in the entry area, so the third set bit gives the offset
  // where the fourth entry (index 3) begins.
  uint32_t start = 0, seen = 0;
  for (uint32_t bit = 0; bit < kIndexEntryArea; ++bit) {
    if (p.image[PageAt(u.root) + kIndexMaskOffset + bit / 8] & (1u << (bit % 8))) {
      if (++seen == 3) {
        start = bit;
        break;
      }
    }
  }
  uint8_t& b = p.image[PageAt(u.root) + kIndexEntriesOffset + start];
  // Inverting that byte changes the key; the check reports either a key that differs from the
  // row's or keys out of order, and both are accepted.
  b = static_cast<uint8_t>(~b);
  CheckReport r = p.Check();
  EXPECT_FALSE(r.clean());
  EXPECT_TRUE(Mentions(r, "index Unicode", "has key") || Mentions(r, "index Unicode", "not greater"))
      << Report(r);
}

TEST(Check, AMissingIndexEntryIsReported) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const uint32_t root = db->GetTable("Table1").real_indexes[0].root_page;
  Planted p("jackcess__compIndexTestV2000.mdb");
  // The root's tail pointer names the last leaf.
  const uint32_t tail = Le32At(p.image, PageAt(root) + kIndexChildTailOffset);
  ASSERT_NE(tail, 0u);
  // Clear the highest end bit of the tail leaf: its last entry disappears.
  for (int i = kIndexMaskSize - 1; i >= 0; --i) {
    uint8_t& m = p.image[PageAt(tail) + kIndexMaskOffset + i];
    if (m) {
      // Finds the highest set bit of the last nonzero mask byte and clears it.
      int bit = 7;
      while (!(m & (1 << bit))) --bit;
      m = static_cast<uint8_t>(m & ~(1 << bit));
      break;
    }
  }
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "index CD_AGENTE", "no entry for")) << Report(r);
}

// Returns the row id of the first row a scan yields; an empty table fails the test.
RowId FirstRowOf(Database& db, const std::string& table) {
  TableScan scan = db.Scan(db.GetTable(table));
  EXPECT_TRUE(scan.Next());
  return scan.CurrentRowId();
}

TEST(Check, APageInUseMarkedFreeInTheGlobalMapIsReported) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const RowId row = FirstRowOf(*db, "Table1");
  Planted p("jackcess__compIndexTestV2000.mdb");
  // Page 1, row 0 holds the global usage map; the data page's bit is set there, and the check must
  // then report that Table1 uses the page.
  SetMapBit(p.image, RowOffset(p.image, 1, 0), row.page, true);
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "global usage map", "page " + std::to_string(row.page) + " is used by table Table1"))
      << Report(r);
}

TEST(Check, ADataPageMissingFromTheOwnedMapIsReported) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const TableDef& t = db->GetTable("Table1");
  const RowId row = FirstRowOf(*db, "Table1");
  Planted p("jackcess__compIndexTestV2000.mdb");
  // Clearing the data page's bit in the owned map gives two reports: one on the map and one on the
  // index entries whose rows now lie outside the table.
  SetMapBit(p.image, RowOffset(p.image, t.owned_pages_map.page, t.owned_pages_map.row), row.page, false);
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "table Table1, owned-pages map",
                       "data page " + std::to_string(row.page) + " holds rows"))
      << Report(r);
  // The index now points at rows the table no longer shows.
  EXPECT_TRUE(Mentions(r, "index CD_AGENTE", "holds no row of the table")) << Report(r);
}

// Usage-map and page-header flaws on Table1 of compIndexTestV2000, each in
// its own copy: what is planted and what the report must then say.
TEST(Check, UsageMapAndPageHeaderFlawsAreReported) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const TableDef& t = db->GetTable("Table1");
  const RowId row = FirstRowOf(*db, "Table1");
  const RealIndexDef& ix = t.real_indexes[0];
  // One flaw: a label for messages, the edit to plant and the text the report must contain.
  struct Flaw {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> plant;
    std::string where, what;
  };
  const std::vector<Flaw> flaws = {
      {"data page free-space field off by one",
       [&](std::vector<uint8_t>& img) { img[PageAt(row.page) + 2] ^= 1; },
       "page " + std::to_string(row.page), "bytes free"},
      {"index map lists the table's data page",
       [&](std::vector<uint8_t>& img) {
         SetMapBit(img, RowOffset(img, ix.usage_map.page, ix.usage_map.row), row.page, true);
       },
       "index CD_AGENTE", "which its tree does not use"},
      {"free-space map lists the index root",
       [&](std::vector<uint8_t>& img) {
         SetMapBit(img, RowOffset(img, t.free_pages_map.page, t.free_pages_map.row), ix.root_page, true);
       },
       "table Table1, free-space map", "which the table does not own"},
      {"owned map lists the index root",
       [&](std::vector<uint8_t>& img) {
         SetMapBit(img, RowOffset(img, t.owned_pages_map.page, t.owned_pages_map.row), ix.root_page, true);
       },
       "table Table1, owned-pages map", "not a data page"},
      {"index page free-space field off by one",
       [&](std::vector<uint8_t>& img) { img[PageAt(ix.root_page) + 2] ^= 1; },
       "index CD_AGENTE", "free-space field"},
  };
  // Each flaw gets its own fresh copy, so one flaw cannot hide or cause another's report.
  for (const Flaw& f : flaws) {
    Planted p("jackcess__compIndexTestV2000.mdb");
    f.plant(p.image);
    CheckReport r = p.Check();
    EXPECT_TRUE(Mentions(r, f.where, f.what)) << f.name << "\n" << Report(r);
  }
}

TEST(Check, ALoopingIndexPagePointerIsReportedWithoutHanging) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const uint32_t root = db->GetTable("Table1").real_indexes[0].root_page;
  Planted p("jackcess__compIndexTestV2000.mdb");
  // The tail pointer now names the root itself, so a walk would loop; the check must notice the
  // revisit and stop.
  PutLe32At(p.image, PageAt(root) + kIndexChildTailOffset, root);
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "index CD_AGENTE", "second time")) << Report(r);
}

TEST(Check, AnIndexRootOfTheWrongTypeIsReported) {
  const UnicodeTable u = ReadUnicodeTable();
  Planted p("jackcess__testUnicodeCompV2003.mdb");
  // The root's type byte is overwritten, so the tree cannot be read and every row then lacks an
  // entry.
  p.image[PageAt(u.root)] = 0x01;
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "index Unicode", "index tree unreadable")) << Report(r);
  EXPECT_TRUE(Mentions(r, "index Unicode", "no entry for")) << Report(r);
}

TEST(Check, ARowThatDoesNotDecodeIsReported) {
  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const RowId row = FirstRowOf(*db, "Table1");
  Planted p("jackcess__compIndexTestV2000.mdb");
  // Point the row's var-offset count past anything the row can hold.
  const size_t start = RowOffset(p.image, row.page, row.row);
  // Row 0 ends at the page end and every later row ends where the row before it starts.
  const size_t end = row.row == 0 ? PageAt(row.page) + kPageSize
                                  : RowOffset(p.image, row.page, row.row - 1);
  ASSERT_GT(end, start + 4);
  p.image[end - 2] = 0xFF;  // var count (just before the 1-byte null mask)
  p.image[end - 3] = 0x7F;
  CheckReport r = p.Check();
  EXPECT_TRUE(Mentions(r, "table Table1", "row unreadable")) << Report(r);
}

// A text column in another sort order: its keys cannot be derived, so they
// are unverified, never verified and never called wrong.
TEST(Check, ATextIndexInAnotherSortOrderIsUnverified) {
  const UnicodeTable u = ReadUnicodeTable();
  Planted p("jackcess__testUnicodeCompV2003.mdb");
  const size_t tdef = PageAt(u.tdef);
  // Column descriptors follow the 63-byte header and 12 bytes per real index, 25 bytes each; the
  // loop finds the descriptor with type byte 0x0A and the Unicode column's number and rewrites its
  // bytes 11 and 12.
  const uint16_t columns = Le16At(p.image, tdef + 45);
  bool patched = false;
  for (uint16_t c = 0; c < columns; ++c) {
    const size_t d = tdef + 63 + 12 * u.real_index_count + 25 * c;
    if (p.image[d] == 0x0A && Le16At(p.image, d + 5) == u.unicode_number) {
      p.image[d + 11] = 0x04;  // 2052 = 0x0804, Chinese (PRC)
      p.image[d + 12] = 0x08;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  CheckReport r = p.Check();
  // Keys that cannot be derived are not errors: the report stays clean and all 8 keys count as
  // unverified, with the reason naming 2052.
  EXPECT_TRUE(r.clean()) << Report(r);
  EXPECT_FALSE(r.fully_verified());
  const IndexCheckSummary* s = Summary(r, "Table", "Unicode");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->verified, 0u);
  EXPECT_EQ(s->unverified, 8u);
  EXPECT_NE(s->unverified_reason.find("2052"), std::string::npos) << s->unverified_reason;
}

// A character outside our collation rules: that row's key is unverified.
TEST(Check, ACharacterOutsideOurRulesIsUnverified) {
  Planted p("jackcess__testUnicodeCompV2003.mdb");
  const uint8_t kanji[] = {0x22, 0x6F, 0x57, 0x5B};  // 漢字 in UCS-2LE
  auto it = std::search(p.image.begin(), p.image.end(), std::begin(kanji), std::end(kanji));
  ASSERT_NE(it, p.image.end());
  it[0] = 0x00;  // 漢 -> U+AC00 (Hangul)
  it[1] = 0xAC;
  CheckReport r = p.Check();
  EXPECT_TRUE(r.clean()) << Report(r);
  const IndexCheckSummary* s = Summary(r, "Table", "Unicode");
  ASSERT_NE(s, nullptr);
  // Only the changed row's key is unverified, so 7 of the 8 are still verified.
  EXPECT_EQ(s->unverified, 1u);
  EXPECT_EQ(s->verified, 7u);
  EXPECT_NE(s->unverified_reason.find("U+AC00"), std::string::npos) << s->unverified_reason;
}


// The command line: exit 0 only when clean, 1 on damage (or, with --strict,
// on unverified keys), 2 on a usage error.
struct ToolRun {
  int status = -1;
  std::string out;
};
// Runs the vsu-jet binary with stderr merged into stdout; status stays -1 when the tool is missing
// or popen fails, and becomes -1 when the tool dies from a signal.
ToolRun RunTool(const std::string& args) {
  const std::string tool = std::string(VSU_BINARY_DIR) + "/tools/vsu-jet/vsu-jet";
  ToolRun r;
  if (!fs::exists(tool)) {
    ADD_FAILURE() << tool << " is missing: build the vsu-jet target before running the tests";
    return r;
  }
  FILE* p = popen((tool + " " + args + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(CheckTool, ExitStatusTellsCleanFromDamagedFromUnverified) {
  ToolRun ok = RunTool("check " + kFixtures + "jackcess__testUnicodeCompV2003.mdb");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find(": OK"), std::string::npos) << ok.out;

  // The protected fixture passes with --password and gives status 1 without it.
  ToolRun pw = RunTool("check " + kFixtures + "mdbreader__V2000_with-password.mdb --password password");
  EXPECT_EQ(pw.status, 0) << pw.out;
  ToolRun nopw = RunTool("check " + kFixtures + "mdbreader__V2000_with-password.mdb");
  EXPECT_EQ(nopw.status, 1) << nopw.out;

  // A missing path and an unknown option are usage errors.
  EXPECT_EQ(RunTool("check").status, 2);
  EXPECT_EQ(RunTool("check a.mdb --bogus").status, 2);

  auto db = OpenFixture("jackcess__compIndexTestV2000.mdb");
  const uint32_t root = db->GetTable("Table1").real_indexes[0].root_page;
  {
    Planted p("jackcess__compIndexTestV2000.mdb");
    PutLe32At(p.image, PageAt(root) + kIndexChildTailOffset, root);
    // Check is called only to write the copy to disk; its report is not used.
    p.Check();  // writes the copy
    ToolRun bad = RunTool("check " + p.path());
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find("second time"), std::string::npos) << bad.out;
  }
  {
    Planted p("jackcess__testUnicodeCompV2003.mdb");
    const uint8_t kanji[] = {0x22, 0x6F, 0x57, 0x5B};
    auto it = std::search(p.image.begin(), p.image.end(), std::begin(kanji), std::end(kanji));
    ASSERT_NE(it, p.image.end());
    it[0] = 0x00;
    it[1] = 0xAC;
    p.Check();
    ToolRun lax = RunTool("check " + p.path());
    // Unverified keys alone still exit 0 without --strict, but the output gives the count and
    // drops ": OK"; with --strict they give 1.
    EXPECT_EQ(lax.status, 0) << lax.out;
    EXPECT_NE(lax.out.find("1 of 8 keys unverified"), std::string::npos) << lax.out;
    EXPECT_EQ(lax.out.find(": OK"), std::string::npos) << lax.out;
    EXPECT_EQ(RunTool("check --strict " + p.path()).status, 1);
  }
}

}  // namespace
}  // namespace vsu::jet
