// Entry and end records, header readers, DOS date-time repair, sort orders.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "zip/sorted_zip.h"
#include "zip/zip_records.h"
#include "zip_container_testutil.h"

namespace vsu::zip {
namespace {

uint32_t Dos(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s2) {
  return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | s2;
}

TEST(FixDosDateTime, ClampsEachFieldAndLeavesValidValuesAlone) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {Dos(2020, 5, 17, 13, 45, 10), Dos(2020, 5, 17, 13, 45, 10)},  // valid
      {Dos(2020, 0, 17, 13, 45, 10), Dos(2020, 1, 17, 13, 45, 10)},  // month 0
      {Dos(2020, 13, 17, 13, 45, 10), Dos(2020, 12, 17, 13, 45, 10)},
      {Dos(2020, 5, 0, 13, 45, 10), Dos(2020, 5, 1, 13, 45, 10)},    // day 0
      {Dos(2020, 5, 17, 24, 45, 10), Dos(2020, 5, 17, 23, 45, 10)},  // hour 24
      {Dos(2020, 5, 17, 31, 63, 31), Dos(2020, 5, 17, 23, 59, 29)},  // 59 seconds are stored as 29
      {Dos(2100, 5, 17, 1, 2, 3), Dos(2099, 5, 17, 1, 2, 3)},
      {Dos(2099, 12, 31, 23, 59, 29), Dos(2099, 12, 31, 23, 59, 29)},
      {Dos(2020, 5, 17, 1, 2, 30), Dos(2020, 5, 17, 1, 2, 29)},      // 60 seconds
  };
  for (const Case& c : cases) EXPECT_EQ(FixDosDateTime(c.in), c.out) << std::hex << c.in;
  EXPECT_EQ(FixDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0));
}

TEST(ZipHeaderInfo, SixtyFourBitAccessorsUseZip64InfoOnlyForSentinels) {
  TZipHeaderInfo r;
  r.SetCompressedSize64(100);
  EXPECT_EQ(r.CompressedSize, 100u);
  EXPECT_FALSE(r.Zip64Info);
  r.SetUncompressedSize64(0x123456789ull);
  EXPECT_EQ(r.UncompressedSize, 0xFFFFFFFFu);
  ASSERT_TRUE(r.Zip64Info);
  EXPECT_EQ(r.UncompressedSize64(), 0x123456789ull);
  r.SetLocalHeaderOffset64(0xFFFFFFFFull);  // the sentinel itself goes to Zip64Info
  EXPECT_EQ(r.LocalHeaderOffset, 0xFFFFFFFFu);
  EXPECT_EQ(r.LocalHeaderOffset64(), 0xFFFFFFFFull);
  EXPECT_EQ(r.CompressedSize64(), 100u);
}

TEST(ZipHeaderInfo, NamesKeepTheirLengthAndDirectoryBackslash) {
  TZipHeaderInfo r;
  r.SetEntryDirectory("a\\b");
  EXPECT_EQ(r.EntryDirectory(), "a\\b\\");
  r.SetEntryFileName("x.txt");
  EXPECT_EQ(r.FileNameLength, 9u);
  r.SetStoredPath("c:x");
  EXPECT_EQ(r.EntryDirectory(), "c:\\");
  EXPECT_EQ(r.EntryFileName(), "x");
}

TEST(ZipHeaderInfo, AssignCopiesEverythingButConversionAndExtraPosition) {
  TZipHeaderInfo a, b;
  a.SetUncompressedSize64(1ull << 33);
  a.FileComment = std::make_unique<std::string>("hi");
  a.SetStoredPath("d\\f");
  a.NameConversion = oemFlexible;
  a.ExtraFieldPos = 77;
  b.Assign(a);
  EXPECT_EQ(b.UncompressedSize64(), 1ull << 33);
  EXPECT_NE(b.Zip64Info.get(), a.Zip64Info.get());
  ASSERT_TRUE(b.FileComment);
  EXPECT_EQ(*b.FileComment, "hi");
  EXPECT_EQ(b.StoredPath(), "d\\f");
  EXPECT_EQ(b.NameConversion, oemNever);
  EXPECT_EQ(b.ExtraFieldPos, 0);
}

TEST(ZipHeaderInfo, ParseZip64ExtraTakesOnlySentinelFieldsAndSkipsOtherBlocks) {
  TZipHeaderInfo r;
  r.CompressedSize = 0xFFFFFFFF;
  r.UncompressedSize = 10;
  r.LocalHeaderOffset = 0xFFFFFFFF;
  // An unrelated block first, then Zip64 with compressed size and offset.
  const uint8_t extra[] = {0x55, 0x54, 0x01, 0x00, 0x07,  // "UT", 1 byte
                           0x01, 0x00, 0x10, 0x00,        // tag 1, 16 bytes
                           1, 0, 0, 0, 1, 0, 0, 0,        // compressed 0x100000001
                           2, 0, 0, 0, 0, 0, 0, 0};       // offset 2
  r.ParseZip64Extra(extra, sizeof extra);
  EXPECT_EQ(r.CompressedSize64(), 0x100000001ull);
  EXPECT_EQ(r.LocalHeaderOffset64(), 2u);
  EXPECT_EQ(r.UncompressedSize64(), 10u);
}

TEST(ZipHeaderInfo, ParseZip64ExtraNeverReadsPastTheField) {
  TZipHeaderInfo r;
  r.CompressedSize = 0xFFFFFFFF;
  r.UncompressedSize = 0xFFFFFFFF;
  const uint8_t extra[] = {0x01, 0x00, 0xFF, 0xFF, 5, 0, 0, 0, 0, 0, 0, 0, 9};  // claims 65535 bytes
  r.ParseZip64Extra(extra, sizeof extra);
  EXPECT_EQ(r.UncompressedSize64(), 5u);
  EXPECT_EQ(r.CompressedSize64(), 0u);  // not enough bytes for it
}

class HeaderFiles : public ::testing::Test {
 protected:
  vsu::testing::TempDir dir;
  std::string Write(const std::string& bytes) {
    std::string p = dir / "a.zip";
    ztest::WriteAll(p, bytes);
    return p;
  }
};

TEST_F(HeaderFiles, CentralHeaderNamesGetBackslashesAndDirectoryEntriesHaveNoName) {
  ztest::InstallCp936();
  ztest::BuildEntry e1{.name = "sub/dir/file.txt", .data = "x"};
  ztest::BuildEntry e2{.name = "only/dir/", .data = ""};
  auto built = ztest::BuildZip({e1, e2});
  TBufferedFileStream s(Write(built.bytes), OpenMode::kRead);
  s.Seek(static_cast<int64_t>(built.central_offset), 0);
  TBufferStream* p = &s;
  TZipHeaderInfo a, b;
  ASSERT_TRUE(a.ReadCentralHeader(p));
  EXPECT_EQ(a.EntryDirectory(), "sub\\dir\\");
  EXPECT_EQ(a.EntryFileName(), "file.txt");
  EXPECT_EQ(a.CentralHeaderPos, static_cast<int64_t>(built.central_offset));
  ASSERT_TRUE(b.ReadCentralHeader(p));
  EXPECT_EQ(b.EntryDirectory(), "only\\dir\\");
  EXPECT_EQ(b.EntryFileName(), "");
  const int64_t before = static_cast<int64_t>(s.Position());
  TZipHeaderInfo c;
  EXPECT_FALSE(c.ReadCentralHeader(p));  // the end record follows
  EXPECT_EQ(static_cast<int64_t>(s.Position()), before);
}

TEST_F(HeaderFiles, NamesAreCodePage936OrUtf8ByFlag) {
  ztest::InstallCp936();
  ztest::BuildEntry gbk{.name = "\xD6\xD0\xCE\xC4.txt", .data = "x", .made_by = 0x0014};
  ztest::BuildEntry utf{.name = "\xE4\xB8\xAD.txt", .data = "y", .flags = 0x0800};
  auto built = ztest::BuildZip({gbk, utf});
  TBufferedFileStream s(Write(built.bytes), OpenMode::kRead);
  s.Seek(static_cast<int64_t>(built.central_offset), 0);
  TBufferStream* p = &s;
  TZipHeaderInfo a, b;
  ASSERT_TRUE(a.ReadCentralHeader(p));
  ASSERT_TRUE(b.ReadCentralHeader(p));
  EXPECT_EQ(a.EntryFileName(), "中文.txt");
  EXPECT_EQ(b.EntryFileName(), "中.txt");
}

TEST_F(HeaderFiles, TruncatedHeaderFailsAndLeavesTheStreamAtItsStart) {
  auto built = ztest::BuildZip({{.name = "abcdef.txt", .data = "x"}});
  // Cut inside the name of the central header.
  std::string cut = built.bytes.substr(0, built.central_offset + 46 + 3);
  TBufferedFileStream s(Write(cut), OpenMode::kRead);
  s.Seek(static_cast<int64_t>(built.central_offset), 0);
  TBufferStream* p = &s;
  TZipHeaderInfo r;
  EXPECT_FALSE(r.ReadCentralHeader(p));
  EXPECT_EQ(s.Position(), built.central_offset);
  s.Seek(0, 0);
  TZipHeaderInfo l;
  ASSERT_TRUE(l.ReadLocalHeader(s));
  EXPECT_EQ(l.EntryFileName(), "abcdef.txt");
  EXPECT_EQ(l.LocalHeaderOffset, 0u);
  EXPECT_EQ(l.CompressedSize, 1u);
}

TEST_F(HeaderFiles, FindEndOfCentralOnShortAndEmptyFiles) {
  TEndCentral end;
  {
    TBufferedFileStream s(Write(""), OpenMode::kRead);
    EXPECT_TRUE(end.FindEndOfCentral(s));
    EXPECT_EQ(end.TotalEntries, 0u);
  }
  for (size_t n : {1u, 21u}) {
    TBufferedFileStream s(Write(std::string(n, 'P')), OpenMode::kRead);
    EXPECT_FALSE(end.FindEndOfCentral(s)) << n;
  }
}

TEST_F(HeaderFiles, FindEndOfCentralReachesAcrossTheLongestComment) {
  ztest::BuildOptions o;
  o.comment = std::string(65535, 'c');
  auto built = ztest::BuildZip({{.name = "a", .data = "1"}}, o);
  TBufferedFileStream s(Write(built.bytes), OpenMode::kRead);
  TEndCentral end;
  ASSERT_TRUE(end.FindEndOfCentral(s));
  EXPECT_EQ(end.TotalEntries, 1u);
  EXPECT_EQ(end.ArchiveCommentLength, 65535u);
  EXPECT_EQ(end.ArchiveCommentPos, static_cast<int64_t>(built.bytes.size() - 65535));
}

TEST_F(HeaderFiles, AnEndSignatureInsideTheCommentWinsBecauseTheScanRunsBackwards) {
  std::string fake("PK\x05\x06", 4);
  fake += std::string(4, '\0') + std::string("\x07\x00\x07\x00", 4) + std::string(10, '\0');
  ztest::BuildOptions o;
  o.comment = "xx" + fake;
  auto built = ztest::BuildZip({{.name = "a", .data = "1"}}, o);
  TBufferedFileStream s(Write(built.bytes), OpenMode::kRead);
  TEndCentral end;
  ASSERT_TRUE(end.FindEndOfCentral(s));
  EXPECT_EQ(end.TotalEntries, 7u);
}

TEST(EndCentral, SettersMoveLargeValuesIntoTheZip64Record) {
  TEndCentral end;
  end.SetTotalEntries(70000);
  EXPECT_EQ(end.TotalEntries, 0xFFFFu);
  EXPECT_EQ(end.TotalEntries64(), 70000u);
  end.SetCentralOffset(5ull << 32);
  EXPECT_EQ(end.CentralOffset, 0xFFFFFFFFu);
  EXPECT_EQ(end.CentralOffset64(), 5ull << 32);
  end.SetThisDisk(3);
  EXPECT_EQ(end.ThisDisk32(), 3u);
  end.Reset();
  EXPECT_EQ(end.TotalEntries64(), 0u);
  EXPECT_TRUE(end.Zip64End);  // a reset keeps the Zip64 copies
}

// ---- Sorted lists ----

std::unique_ptr<TZipHeaderInfo> Rec(const std::string& path, uint32_t dos, uint64_t csize, uint64_t usize,
                                    uint16_t disk, uint64_t offset) {
  auto r = std::make_unique<TZipHeaderInfo>();
  r->SetStoredPath(path);
  r->DosDateTime = dos;
  r->SetCompressedSize64(csize);
  r->SetUncompressedSize64(usize);
  r->DiskNumberStart = disk;
  r->SetLocalHeaderOffset64(offset);
  return r;
}

TEST(SortedZip, EveryModeOrdersAsDefined) {
  std::vector<std::unique_ptr<TZipHeaderInfo>> recs;
  recs.push_back(Rec("b\\Zeta.txt", Dos(2001, 1, 1, 0, 0, 0), 50, 100, 0, 300));
  recs.push_back(Rec("A\\alpha.txt", Dos(2010, 1, 1, 0, 0, 0), 10, 100, 0, 100));
  recs.push_back(Rec("c\\mid.txt", Dos(2005, 1, 1, 0, 0, 0), 99, 100, 1, 0));
  auto names = [&](TZipSortMode mode) {
    TSortedZip list(mode, TDuplicates::dupAccept, false);
    for (auto& r : recs) list.AddRecord(r.get());
    std::string out;
    for (int i = 0; i < list.Count(); ++i) out += list.Item(i)->EntryFileName().substr(0, 1);
    return out;
  };
  EXPECT_EQ(names(ByName), "aZm");
  EXPECT_EQ(names(ByFileName), "amZ");
  EXPECT_EQ(names(ByDirectoryName), "aZm");
  EXPECT_EQ(names(ByDate), "amZ");              // newest first
  EXPECT_EQ(names(ByCompressedSize), "mZa");    // largest first
  EXPECT_EQ(names(ByRate), "mZa");              // least compressed first
  EXPECT_EQ(names(ByNone), "aZm");              // disk, then local offset
}

TEST(SortedZip, RateIsAtMostOneHundredForAnySizes) {
  auto r = Rec("x", 0, 0xFFFFFFFFFFFFull, 1, 0, 0);
  EXPECT_EQ(CompressionRate(*r), 100);
  auto e = Rec("y", 0, 5, 0, 0, 0);
  EXPECT_EQ(CompressionRate(*e), 0);
  auto h = Rec("z", 0, 50, 200, 0, 0);
  EXPECT_EQ(CompressionRate(*h), 25);
}

TEST(SortedZip, DuplicatePoliciesAndPut) {
  auto a = Rec("x", 0, 1, 1, 0, 10);
  auto b = Rec("y", 0, 1, 1, 0, 10);
  TSortedZip error_list(ByNone, TDuplicates::dupError, false);
  error_list.AddRecord(a.get());
  try {
    error_list.AddRecord(b.get());
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate Object index");
  }
  TSortedZip accept(ByNone, TDuplicates::dupAccept, false);
  accept.AddRecord(a.get());
  accept.AddRecord(b.get());
  EXPECT_EQ(accept.Count(), 2);
  TSortedZip ignore(ByNone, TDuplicates::dupIgnore, false);
  ignore.AddRecord(a.get());
  EXPECT_EQ(ignore.AddRecord(b.get()), -1);
  EXPECT_EQ(ignore.Count(), 1);
  try {
    ignore.Put(0, a.get());
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Cannot <Put> an Object in a sorted list!");
  }
}

}  // namespace
}  // namespace vsu::zip
