// page_file_test.cpp — opening files: header unmasking, RC4, the database
// password, refusal of Jet 3 / ACE / non-Jet files, I/O failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "common/utf8_path.h"
#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

std::string Fixture(const std::string& name) {
  // Fixtures live under the shared directory's fixtures/jet.
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name).string();
}
const std::string kWithPassword = Fixture("mdbreader__V2000_with-password.mdb");
const std::string kNoPassword = Fixture("mdbreader__V2000_no-password.mdb");

// Runs `f`, expects a JetError of `kind` whose message holds `needle`.
template <typename F>
void ExpectJetError(F f, JetError::Kind kind, const std::string& needle) {
  // A call that returns normally is a failure. An exception that is not a JetError propagates out
  // of the test.
  try {
    f();
    ADD_FAILURE() << "no error; expected one containing \"" << needle << "\"";
  } catch (const JetError& e) {
    // The kinds are compared as ints so that gtest can print them.
    EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(kind)) << e.what();
    EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
  }
}

TEST(Rc4, KnownVectorsAndHeaderMask) {
  // Classic test vector: key "Key", plaintext "Plaintext".
  std::string key = "Key";
  std::vector<uint8_t> data = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  // The key is passed as a span of bytes, and the data is transformed in place.
  Rc4Apply(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(key.data()), key.size()), data);
  const uint8_t expect[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
  EXPECT_EQ(0, std::memcmp(data.data(), expect, sizeof expect));
  // The Jet 4 header mask is the keystream of C7 DA 39 6B.
  std::vector<uint8_t> zeros(8, 0);
  const uint8_t mask_key[] = {0xC7, 0xDA, 0x39, 0x6B};
  // RC4 applied to zeros yields the keystream itself, so the result is the mask.
  Rc4Apply(mask_key, zeros);
  const uint8_t mask[] = {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55};
  EXPECT_EQ(0, std::memcmp(zeros.data(), mask, sizeof mask));
}

TEST(Header, DecodesPasswordSortOrderAndKey) {
  auto pf = PageFile::Open(kWithPassword);
  EXPECT_EQ(pf->header().version, 1);
  EXPECT_EQ(pf->header().password, "password");
  EXPECT_EQ(pf->header().db_key, 0u);
  EXPECT_EQ(pf->header().sort_order_lcid, 1033);
  EXPECT_EQ(pf->header().sort_order_version, 0);
  // The fixture is 335872 bytes, which at 4096 bytes per page is 82 pages.
  EXPECT_EQ(pf->PageCount(), 335872u / 4096u);
  EXPECT_EQ(PageFile::Open(kNoPassword)->header().password, "");
}

struct PasswordCase {
  const char* name;
  // A pointer to the file constants is stored, and it is only dereferenced when a test case runs.
  const std::string* file;
  std::optional<std::string> supplied;
  bool opens;
  const char* message;  // part of the error when it does not open
};

class Password : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(Password, OpensOnlyWithTheExactPassword) {
  const PasswordCase& c = GetParam();
  if (c.opens) {
    auto db = Database::Open(*c.file, c.supplied);
    EXPECT_EQ(db->GetTable("Table1").row_count, 3u);
  } else {
    // A refused open must raise kPassword with the expected wording. It is then opened again to
    // check that the message also names the file.
    ExpectJetError([&] { Database::Open(*c.file, c.supplied); }, JetError::Kind::kPassword, c.message);
    // The message names the file.
    try {
      Database::Open(*c.file, c.supplied);
    } catch (const JetError& e) {
      EXPECT_NE(std::string(e.what()).find(*c.file), std::string::npos);
    }
  }
}

// The name lambda turns each case's name into the suffix of its test name, for example
// Cases/Password.OpensOnlyWithTheExactPassword/wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, Password,
    ::testing::Values(
        PasswordCase{"right", &kWithPassword, "password", true, ""},
        PasswordCase{"wrong", &kWithPassword, "secret", false, "password is wrong"},
        PasswordCase{"other_case", &kWithPassword, "Password", false, "password is wrong"},
        PasswordCase{"prefix", &kWithPassword, "passwor", false, "password is wrong"},
        PasswordCase{"trailing_space", &kWithPassword, "password ", false, "password is wrong"},
        // Quotes belong to the connection string's syntax; the engine
        // compares what remains after the connection layer removed them.
        PasswordCase{"still_quoted", &kWithPassword, "'password'", false, "password is wrong"},
        PasswordCase{"double_quoted", &kWithPassword, "\"password\"", false, "password is wrong"},
        PasswordCase{"missing", &kWithPassword, std::nullopt, false, "none was given"},
        PasswordCase{"empty", &kWithPassword, "", false, "none was given"},
        PasswordCase{"none_needed_none_given", &kNoPassword, std::nullopt, true, ""},
        PasswordCase{"none_needed_empty", &kNoPassword, "", true, ""},
        PasswordCase{"none_needed_any", &kNoPassword, "anything at all", true, ""}),
    [](const ::testing::TestParamInfo<PasswordCase>& i) { return std::string(i.param.name); });

TEST(PageEncryption, Rc4EncodedDatabaseReads) {
  auto db = Database::Open(Fixture("jackcessencrypt__db-enc.mdb"));
  // A nonzero key marks the page-encrypted fixture, unlike the zero key of the password fixture.
  EXPECT_EQ(db->header().db_key, 0xa7b773e0u);
  const TableDef& t = db->GetTable("Table1");
  TableScan scan = db->Scan(t);
  int rows = 0;
  while (scan.Next()) ++rows;
  EXPECT_EQ(rows, 2);
  // Every page decodes to a known page type.
  for (uint32_t n = 1; n < db->pages().PageCount(); ++n) {
    uint8_t type = db->pages().ReadPage(n)->type();
    EXPECT_TRUE(type <= 0x05 || type == 0x08 || type == 0x09) << "page " << n << " type " << int(type);
  }
}

TEST(Refusal, Jet3FilesAreRefused) {
  for (const char* name : {"jackcess__testV1997_jet3.mdb", "jackcess__queryTestV1997_jet3.mdb",
                           "jackcessencrypt__db97-enc_jet3.mdb", "mdbtestdata__nwind_jet3.mdb"}) {
    SCOPED_TRACE(name);
    ExpectJetError([&] { Database::Open(Fixture(name)); }, JetError::Kind::kUnsupported, "Jet 3");
  }
}

// A tiny fake file with the given signature and version byte.
std::vector<uint8_t> FakeHeader(const char* signature, uint8_t version, size_t pages = 4) {
  // The image is zero-filled, with byte 1 set to 1, the 16-byte signature at offset 4 and the
  // version byte at 0x14. Each literal passed here is 15 characters plus its terminating NUL,
  // which fills exactly 16 bytes.
  std::vector<uint8_t> img(pages * 4096, 0);
  img[1] = 1;
  std::memcpy(img.data() + 4, signature, 16);
  img[0x14] = version;
  return img;
}

TEST(Refusal, AceFilesAreRefused) {
  // The ACE signature is refused outright. Versions 2, 3, 5 and 6 are refused as ACE even under
  // the Jet signature.
  ExpectJetError([] { PageFile::FromBytes("fake.accdb", FakeHeader("Standard ACE DB", 2)); },
                 JetError::Kind::kUnsupported, "ACE");
  // Access 2010+ version bytes in a file that still says "Jet".
  for (uint8_t v : {2, 3, 5, 6}) {
    SCOPED_TRACE(int(v));
    ExpectJetError([&] { PageFile::FromBytes("fake.mdb", FakeHeader("Standard Jet DB", v)); },
                   JetError::Kind::kUnsupported, "ACE");
  }
}

TEST(Refusal, NonJetFilesAreRefused) {
  // 8192 bytes of 'x' carry no signature. An empty image instead fails as too small.
  std::vector<uint8_t> text(8192, 'x');
  ExpectJetError([&] { PageFile::FromBytes("notes.txt", text); }, JetError::Kind::kUnsupported,
                 "not a Microsoft Access");
  ExpectJetError([&] { PageFile::FromBytes("money.mny", FakeHeader("MSISAM Database", 1)); },
                 JetError::Kind::kUnsupported, "not a Microsoft Access");
  ExpectJetError([&] { PageFile::FromBytes("empty.mdb", {}); }, JetError::Kind::kUnsupported, "too small");
}

TEST(Io, MissingFileAndDirectory) {
  // Both a missing path and a directory are reported as kIo errors.
  ExpectJetError([] { Database::Open("/nonexistent/dir/users.mdb"); }, JetError::Kind::kIo, "does not exist");
  ExpectJetError([] { Database::Open(VSU_SHARED_DIR); }, JetError::Kind::kIo, "directory");
}

TEST(Io, OpensUtf8PathsAndSmallCache) {
  // A cache of one page still reads everything correctly.
  Database::Options o;
  // With a one-page cache every read evicts the previous page, yet the first row must still
  // decode. The cache never grows beyond one page.
  o.cache_pages = 1;
  auto db = Database::Open(Fixture("jackcess__test2V2000.mdb"), std::nullopt, o);
  TableScan scan = db->Scan(db->GetTable("MSP_PROJECTS"));
  ASSERT_TRUE(scan.Next());
  EXPECT_LE(db->pages().CachedPages(), 1u);
  // Chinese directory and file names reach the file system as UTF-8.
  vsu::testing::TempDir temp;
  // The path is built as a UTF-8 string. PathFromUtf8 converts it for std::filesystem, while
  // Database::Open receives the UTF-8 string itself.
  const std::string copy = temp / "测试/数据.mdb";
  fs::create_directories(vsu::testing::PathFromUtf8(temp / "测试"));
  fs::copy_file(kNoPassword, vsu::testing::PathFromUtf8(copy));
  EXPECT_NO_THROW(Database::Open(copy));
}

TEST(Cache, ReadPageIsStableAcrossEviction) {
  Database::Options o;
  o.cache_pages = 2;
  // The second argument sets a two-page cache. Page 2 stays held through a while pages 3 to 39 are
  // read, and it must keep its number and first byte as the cache evicts around it.
  auto pf = PageFile::Open(Fixture("jackcess__testV2000.mdb"), 2);
  PageRef a = pf->ReadPage(2);
  uint8_t first = a->bytes[0];
  for (uint32_t n = 3; n < 40; ++n) pf->ReadPage(n);
  EXPECT_EQ(a->number, 2u);  // a held page is never recycled
  EXPECT_EQ(a->bytes[0], first);
  EXPECT_LE(pf->CachedPages(), 2u);
}

}  // namespace
