// write_pages_test.cpp — the page-level parts of the writer: row changes on
// data page images, usage map edits, the write transaction's allocator,
// RC4 encoding of written pages, rollback, and the row encoder's round
// trip through the row decoder for every column type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/data_page_edit.h"
#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/long_value.h"
#include "jet/long_value_writer.h"
#include "jet/row.h"
#include "jet/row_encoder.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "jet/usage_map_edit.h"
#include "jet/value_format.h"
#include "jet/write_txn.h"
#include "write_testutil.h"

using namespace vsu::jet;
using namespace vsu::jet::writetest;

namespace {

// Little-endian 16-bit field at offset 2 of the page: its count of free bytes.
uint16_t FreeField(const std::vector<uint8_t>& p) { return vsu::Le16(p.data() + 2); }
// Slot count at offset 12. The slot table starts at offset 14, two bytes per slot.
uint16_t Slots(const std::vector<uint8_t>& p) { return vsu::Le16(p.data() + 12); }
uint32_t LowestStart(const std::vector<uint8_t>& p) {
  // Rows are placed downward from the page end, so the last slot holds the lowest row start.
  // kSlotOffsetMask strips the flag bits. With no slots the lowest start is the page end.
  return Slots(p) == 0 ? kPageSize : (vsu::Le16(p.data() + 14 + 2 * (Slots(p) - 1)) & kSlotOffsetMask);
}
void ExpectFreeFieldExact(const std::vector<uint8_t>& p) {
  // Free space must equal exactly the gap between the end of the slot table and the lowest row.
  // For an empty page that is 4096 - 14 = 4082.
  EXPECT_EQ(FreeField(p), LowestStart(p) - (14 + 2 * Slots(p)));
}

TEST(DataPageEdit, AppendStopsWhenTheRowAndItsSlotNoLongerFit) {
  std::vector<uint8_t> page = NewDataPage(42);
  const std::string row(1000, 'r');
  int n = 0;
  while (AppendRow(page, row, "t", 9)) {
    ++n;
    ExpectFreeFieldExact(page);
  }
  // After four rows, 4082 - 4008 = 74 bytes remain.
  EXPECT_EQ(n, 4);  // 4 x (1000 + 2) <= 4082 < 5 x 1002
  EXPECT_EQ(FreeField(page), 4082 - 4 * 1002);
  // A row that needs exactly the remaining room minus its slot still fits.
  const std::string last(FreeField(page) - 2, 'x');
  EXPECT_TRUE(AppendRow(page, last, "t", 9));
  EXPECT_EQ(FreeField(page), 0);
  // Even an empty row needs a 2-byte slot, so a full page refuses it.
  EXPECT_FALSE(AppendRow(page, "", "t", 9));
}

TEST(DataPageEdit, NoMoreThan255Slots) {
  std::vector<uint8_t> page = NewDataPage(42);
  // 255 rows of 4 bytes plus slots use only 1530 of 4082 bytes, so the slot count, not space, ends
  // the appends.
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(AppendRow(page, "abcd", "t", 9)) << i;
  EXPECT_FALSE(AppendRow(page, "abcd", "t", 9));
  EXPECT_EQ(Slots(page), 255);
  ExpectFreeFieldExact(page);
}

TEST(DataPageEdit, DeleteKeepsEverySlotNumberAndFreesTheBytes) {
  std::vector<uint8_t> page = NewDataPage(42);
  AppendRow(page, "first row", "t", 9);
  AppendRow(page, "second", "t", 9);
  AppendRow(page, "third!", "t", 9);
  const uint16_t free_before = FreeField(page);
  DeleteRow(page, 1, "t", 9);
  EXPECT_EQ(Slots(page), 3);
  // The slot stays, so later rows keep their numbers, and only the 6 bytes of "second" are
  // returned.
  EXPECT_EQ(FreeField(page), free_before + 6);
  ExpectFreeFieldExact(page);
  EXPECT_EQ(RowOfImage(page, 0, "t", 9).bytes, "first row");
  EXPECT_EQ(RowOfImage(page, 1, "t", 9).flags, kSlotDeletedRemoved);
  EXPECT_TRUE(RowOfImage(page, 1, "t", 9).bytes.empty());
  EXPECT_EQ(RowOfImage(page, 2, "t", 9).bytes, "third!");
  EXPECT_EQ(LiveRowCount(page), 2u);
  // The longer replacement must be laid out again inside the page while slot 0's row stays
  // unchanged, and the free count must stay exact.
  EXPECT_TRUE(ReplaceRow(page, 2, "a longer third row", "t", 9));
  EXPECT_EQ(RowOfImage(page, 2, "t", 9).bytes, "a longer third row");
  EXPECT_EQ(RowOfImage(page, 0, "t", 9).bytes, "first row");
  ExpectFreeFieldExact(page);
}

TEST(DataPageEdit, AnAceTombstoneAtThePageEndIsAnEmptyDeletedRow) {
  std::vector<uint8_t> page = NewDataPage(42);
  AppendRow(page, "first", "t", 9);
  AppendRow(page, "second", "t", 9);
  DeleteRow(page, 1, "t", 9);
  vsu::PutLe16(page.data() + 14 + 2, 0xD000);  // deleted + overflow, offset 0x1000
  const uint16_t free_before = FreeField(page);
  EXPECT_TRUE(RowOfImage(page, 1, "t", 9).bytes.empty());
  // The tombstone's offset is the page end and takes no bytes, so the new row goes below the
  // lowest real row.
  ASSERT_TRUE(AppendRow(page, "third", "t", 9));  // placed below "first", not at the page end
  EXPECT_EQ(RowOfImage(page, 0, "t", 9).bytes, "first");
  EXPECT_EQ(RowOfImage(page, 2, "t", 9).bytes, "third");
  // 5 bytes for "third" plus 2 for its new slot.
  EXPECT_EQ(FreeField(page), free_before - 7);
  DeleteRow(page, 0, "t", 9);  // rewrites the page around the tombstone
  EXPECT_EQ(RowOfImage(page, 2, "t", 9).bytes, "third");
  EXPECT_TRUE(RowOfImage(page, 1, "t", 9).bytes.empty());
  EXPECT_EQ(RowOfImage(page, 1, "t", 9).flags, kSlotDeletedRemoved);
  ExpectFreeFieldExact(page);
}

TEST(DataPageEdit, ABrokenSlotTableIsRefused) {
  std::vector<uint8_t> page = NewDataPage(42);
  AppendRow(page, "row", "t", 9);
  // A row start of 5 lies inside the header and slot table. The edit must throw JetCorruptError
  // rather than move bytes based on it.
  vsu::PutLe16(page.data() + 14, 5);  // row start inside the slot table
  EXPECT_THROW(DeleteRow(page, 0, "t", 9), JetCorruptError);
}

// The owned-pages map of DateTest (an inline map) and a scratch copy.
struct MapFixture {
  // copy is declared before txn, so the fixture file exists when the initializer of txn calls
  // Begin on its path.
  FixtureCopy copy{"jet/mdbtestdata__DateTestDatabase.mdb"};
  std::unique_ptr<WriteTxn> txn = WriteTxn::Begin(copy.path());
  RowId owned() {
    auto def = ReadTableDef(txn->pages(), 18, "DateTest");
    return def.owned_pages_map;
  }
};

TEST(UsageMapEdit, APageOutsideTheInlineWindowGrowsTheMapAndTheReaderSeesIt) {
  MapFixture f;
  const RowId ref = f.owned();
  std::vector<uint32_t> pages = ReadMapPages(*f.txn, ref, f.txn->path());
  // The comment's 512-page window does not reach page 5000, yet the map must stay inline and list
  // the new page in order.
  AddPageToMap(*f.txn, ref, 5000, f.txn->path());  // far outside a 512-page window
  pages.push_back(5000);
  EXPECT_EQ(ReadMapPages(*f.txn, ref, f.txn->path()), pages);
  UsageMap m = UsageMap::Read(f.txn->pages(), ref);
  EXPECT_EQ(m.kind(), UsageMap::Kind::kInline);
  EXPECT_EQ(m.AllPages(f.txn->pages()), pages);
  RemovePageFromMap(*f.txn, ref, 5000, f.txn->path());
  pages.pop_back();
  EXPECT_EQ(ReadMapPages(*f.txn, ref, f.txn->path()), pages);
}

TEST(UsageMapEdit, AMapTooWideForItsPageTurnsIntoTheReferenceForm) {
  MapFixture f;
  const RowId ref = f.owned();
  std::vector<uint32_t> pages = ReadMapPages(*f.txn, ref, f.txn->path());
  // At one bit a page, 200000 pages need about 25000 bytes, far more than a page holds, so the map
  // must switch to the reference form.
  AddPageToMap(*f.txn, ref, 200000, f.txn->path());  // 25 KB of inline bitmap: cannot fit
  pages.push_back(200000);
  UsageMap m = UsageMap::Read(f.txn->pages(), ref);
  EXPECT_EQ(m.kind(), UsageMap::Kind::kReference);
  EXPECT_EQ(m.AllPages(f.txn->pages()), pages);
  // Back to exactly the old pages: inline again, the bitmap pages freed.
  pages.pop_back();
  // SetMapPages replaces the whole page list, and with it the form the map is stored in.
  SetMapPages(*f.txn, ref, pages);
  UsageMap back = UsageMap::Read(f.txn->pages(), ref);
  EXPECT_EQ(back.kind(), UsageMap::Kind::kInline);
  EXPECT_EQ(back.AllPages(f.txn->pages()), pages);
}

TEST(WriteTxn, AllocationTakesTheLowestFreePageThenAppends) {
  FixtureCopy copy("jet/jackcess__overflowTestV2000.mdb");  // pages 29, 30, 32 free inside
  auto txn = WriteTxn::Begin(copy.path());
  const uint32_t count = txn->PageCount();
  // Free pages are handed out lowest first from the global map. Once none is left, the next page
  // is appended at the old page count.
  EXPECT_EQ(txn->AllocatePage(), 29u);
  EXPECT_EQ(txn->AllocatePage(), 30u);
  EXPECT_EQ(txn->AllocatePage(), 32u);
  EXPECT_EQ(txn->AllocatePage(), count);
  EXPECT_EQ(txn->PageCount(), count + 1);
  // The appended page is recorded as in use in the global map.
  EXPECT_FALSE(MapHasPage(*txn, kGlobalMapRef, count, copy.path()));
  txn->FreePage(30);
  EXPECT_TRUE(MapHasPage(*txn, kGlobalMapRef, 30, copy.path()));
  // A freed page is free again in the map and, as the lowest free page, is the next one taken.
  EXPECT_EQ(txn->AllocatePage(), 30u);
}

TEST(WriteTxn, AppendingPastTheGlobalMapWindowGrowsIt) {
  FixtureCopy copy("jet/jackcess__delTestV2000.mdb");  // 33 pages, window of 512
  auto txn = WriteTxn::Begin(copy.path());
  uint32_t last = 0;
  for (int i = 0; i < 600; ++i) last = txn->AllocatePage();
  // The file has 33 pages, so appends start at 33 and the 600th is 33 + 599 = 632, well past the
  // 512-page window.
  EXPECT_EQ(last, 33u + 599u);
  for (uint32_t p = 3; p <= last; ++p)
    ASSERT_FALSE(MapHasPage(*txn, kGlobalMapRef, p, copy.path())) << "page " << p << " still marked free";
}

TEST(WriteTxn, RollbackLeavesTheFileByteIdenticalAndNoCopy) {
  FixtureCopy copy("jet/mdbtestdata__DateTestDatabase.mdb");
  const auto before = FileBytes(copy.path());
  {
    auto txn = WriteTxn::Begin(copy.path());
    // Begin makes a working copy beside the file, so the directory holds two entries while the
    // transaction is open.
    EXPECT_EQ(ListDir(copy.dir()).size(), 2u);  // the working copy beside it
    const uint32_t p = txn->AllocatePage();
    txn->WritePage(p, NewDataPage(18));
  }  // destroyed without commit
  // Destroying the transaction without Commit removes the working copy and leaves the original
  // untouched.
  EXPECT_TRUE(FileBytes(copy.path()) == before);
  EXPECT_EQ(ListDir(copy.dir()).size(), 1u);
}

TEST(WriteTxn, PagesOfAnEncodedFileAreWrittenRc4EncodedAndPageZeroStaysAsStored) {
  FixtureCopy copy("jet/jackcessencrypt__db-enc.mdb");
  const auto before = FileBytes(copy.path());
  std::vector<uint8_t> page = NewLongValuePage();
  AppendRow(page, "plain text that must not appear on disk", copy.path(), 0);
  uint32_t p = 0;
  {
    auto txn = WriteTxn::Begin(copy.path());
    p = txn->AllocatePage();
    txn->WritePage(p, page);
    txn->Commit();
  }
  const auto after = FileBytes(copy.path());
  // The commit must have grown the file to hold page p.
  ASSERT_GE(after.size(), (p + 1) * size_t(kPageSize));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + kPageSize, after.begin())) << "page 0 changed";
  const std::string raw(after.begin() + p * kPageSize, after.begin() + (p + 1) * kPageSize);
  // The plain text must not appear on disk, which shows the page was written encoded. Page 0 was
  // compared as stored just above.
  EXPECT_EQ(raw.find("plain text"), std::string::npos);
  auto file = PageFile::Open(copy.path());
  PageRef back = file->ReadPage(p);
  // Reading through PageFile decodes the page back to the exact image that was written.
  EXPECT_EQ(std::memcmp(back->bytes, page.data(), kPageSize), 0);
  // The encoded file still opens; its rows are unchanged.
  EXPECT_EQ(ReadRows(copy.path(), "Table1").size(), 2u);
}

// A definition with one column of every type (hand-made: no fixture table
// without indexes has them all).
TableDef EveryTypeTable() {
  TableDef d;
  d.name = "every";
  d.tdef_page = 18;
  struct C {
    const char* name;
    ColumnType type;
    bool fixed;
    uint16_t length;
  };
  const C cols[] = {
      {"bool", ColumnType::kBoolean, true, 1},  {"byte", ColumnType::kByte, true, 1},
      {"int16", ColumnType::kInt16, true, 2},   {"int32", ColumnType::kInt32, true, 4},
      {"cur", ColumnType::kCurrency, true, 8},  {"float", ColumnType::kFloat, true, 4},
      {"double", ColumnType::kDouble, true, 8}, {"date", ColumnType::kDateTime, true, 8},
      {"guid", ColumnType::kGuid, true, 16},    {"dec", ColumnType::kDecimal, true, 17},
      {"bin", ColumnType::kBinary, false, 20},  {"text", ColumnType::kText, false, 20},
      {"ole", ColumnType::kOle, false, 0},      {"memo", ColumnType::kMemo, false, 0},
      {"ftext", ColumnType::kText, true, 6},
  };
  // fixed_at accumulates offsets in the fixed area. The width is FixedSizeOf when it is nonzero,
  // else the declared length (6 for ftext). Booleans get no offset, because their value is the
  // null mask bit (see the field setup below).
  uint16_t fixed_at = 0, var = 0, number = 0;
  for (const C& c : cols) {
    ColumnDef col;
    col.name = c.name;
    col.type = c.type;
    col.number = number++;
    col.length = c.length;
    col.flags = static_cast<uint8_t>(kColUpdatable | (c.fixed ? kColFixed : 0));
    // Text and memo columns are marked compressed, which matches the EncodeJetText(..., true, ...)
    // calls below.
    col.ext_flags = c.type == ColumnType::kText || c.type == ColumnType::kMemo ? kColExtCompressed : 0;
    if (c.type == ColumnType::kDecimal) {
      col.precision = 18;
      col.scale = 2;
    }
    if (c.fixed && c.type != ColumnType::kBoolean) {
      col.fixed_offset = fixed_at;
      fixed_at = static_cast<uint16_t>(fixed_at + (FixedSizeOf(c.type) ? FixedSizeOf(c.type) : c.length));
    }
    // Variable-length columns get var indexes in declaration order.
    if (!c.fixed) col.var_index = var++;
    d.columns.push_back(col);
  }
  d.max_cols = number;
  d.column_count = number;
  d.var_column_count = var;
  return d;
}

TEST(RowEncoder, EveryTypeRoundTripsThroughTheRowDecoder) {
  FixtureCopy copy("jet/mdbtestdata__DateTestDatabase.mdb");
  auto txn = WriteTxn::Begin(copy.path());
  const TableDef def = EveryTypeTable();
  GuidBytes g{};
  for (int i = 0; i < 16; ++i) g[i] = static_cast<uint8_t>(i * 17);
  DecimalValue dec;
  dec.negative = true;
  dec.lo = 123456;
  dec.precision = 18;
  dec.scale = 2;
  // 5000 bytes is too long to store in the row, so WriteLongValue writes a chain of LVAL pages
  // through txn.
  const std::string ole(5000, '\x07');  // out of line: a chain
  std::vector<Value> values = {
      Value::Bool(true),
      Value::Int(ColumnType::kByte, 200),
      Value::Int(ColumnType::kInt16, -12345),
      Value::Int(ColumnType::kInt32, -2000000000),
      Value::Currency(-123456789),
      Value::Float(1.5f),
      Value::Double(-2.25e100),
      Value::DateTime(45000.75),
      Value::Guid(g),
      Value::Decimal(dec),
      Value::Bytes(ColumnType::kBinary, std::string("\x00\x01\x02", 3)),
      Value::Text(ColumnType::kText, "中文 and ASCII"),
      Value::Bytes(ColumnType::kOle, ole),
      Value::Text(ColumnType::kMemo, "inline memo"),
      Value::Text(ColumnType::kText, "ab"),
  };
  std::vector<FieldBytes> fields(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    FieldBytes& f = fields[i];
    // A boolean has no bytes: present carries its value. Every other column is present.
    f.present = c.type == ColumnType::kBoolean ? values[i].AsBool() : true;
    switch (c.type) {
      case ColumnType::kBoolean: break;
      case ColumnType::kBinary: f.bytes = values[i].AsString(); break;
      case ColumnType::kText:
        if (c.is_fixed()) {
          // The 6-byte fixed text is written directly as two-byte characters "a", "b" and a space,
          // so it reads back as "ab " with its padding.
          f.bytes = std::string("a\0b\0 \0", 6);
        } else {
          f.bytes = EncodeJetText(values[i].AsString(), true, "t");
        }
        break;
      // The returned field refers to pages written through txn. The decoder reads them through
      // txn->pages(), so the transaction must stay open until decoding.
      case ColumnType::kOle: f.bytes = WriteLongValue(*txn, c, values[i].AsString(), "t"); break;
      case ColumnType::kMemo: f.bytes = InlineLongValueField(EncodeJetText(values[i].AsString(), true, "t")); break;
      default: f.bytes = FixedBytes(c, values[i], "t");
    }
  }
  const std::string row = LayoutRow(def, fields, "t");
  RowDecoder decoder(txn->pages(), def);
  std::vector<Value> out;
  decoder.Decode(row, out);
  ASSERT_EQ(out.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(def.columns[i].name);
    if (def.columns[i].is_fixed() && def.columns[i].type == ColumnType::kText) {
      EXPECT_EQ(out[i].AsString(), "ab ");  // fixed text keeps its padding
    } else {
      EXPECT_TRUE(out[i] == values[i]) << FormatForExport(out[i]);
    }
  }
  // A false boolean and nulls: only the null mask changes.
  for (auto& f : fields) f.present = false;
  decoder.Decode(LayoutRow(def, fields, "t"), out);
  EXPECT_FALSE(out[0].AsBool());
  for (size_t i = 1; i < out.size(); ++i) EXPECT_TRUE(out[i].is_null()) << def.columns[i].name;
}

TEST(RowEncoder, TextIsCompressedOnlyWhenEveryCharacterFitsOneByte) {
  // Compressed form: the FF FE marker, then one byte per character.
  EXPECT_EQ(EncodeJetText("abc", true, "t"), std::string("\xFF\xFE" "abc"));
  EXPECT_EQ(EncodeJetText("abc", false, "t"), std::string("a\0b\0c\0", 6));
  // Two characters compressed would take 2 + 2 = 4 bytes, no fewer than the 4 bytes uncompressed,
  // so the plain two-byte form is kept.
  EXPECT_EQ(EncodeJetText("ab", true, "t"), std::string("a\0b\0", 4));  // too short to gain
  // U+4E2D does not fit one byte, so it is stored as two little-endian bytes with no marker.
  EXPECT_EQ(EncodeJetText("中", true, "t"), std::string("\x2D\x4E", 2));
  // é (U+00E9) fits one byte, so the text is still compressed.
  EXPECT_EQ(EncodeJetText("caf\xC3\xA9", true, "t"), std::string("\xFF\xFE" "caf\xE9"));
  // A leading U+FEFF would read as the marker: switched to two-byte mode.
  std::string out;
  DecodeJetText(EncodeJetText("\xEF\xBB\xBFx", false, "t"), out);
  EXPECT_EQ(out, "\xEF\xBB\xBFx");
}

TEST(RowEncoder, ATableWithoutVarColumnsHasNoVarTrailerButAlwaysTheNullMask) {
  TableDef d;
  for (uint16_t i = 0; i < 3; ++i) {
    ColumnDef c;
    c.name = "c" + std::to_string(i);
    c.type = ColumnType::kInt32;
    c.number = i;
    c.flags = kColFixed | kColUpdatable;
    c.fixed_offset = static_cast<uint16_t>(4 * i);
    c.length = 4;
    d.columns.push_back(c);
  }
  std::vector<FieldBytes> f(3);
  for (auto& x : f) {
    x.present = true;
    x.bytes = std::string(4, '\x01');
  }
  const std::string row = LayoutRow(d, f, "t");
  // 2 bytes of column count, 3 x 4 fixed bytes, then 1 null-mask byte. The bits for columns 0 to 2
  // are set, giving 0x07.
  EXPECT_EQ(row.size(), 15u);  // 03 00 | 12 bytes | 07
  EXPECT_EQ(static_cast<uint8_t>(row[0]), 3);
  EXPECT_EQ(static_cast<uint8_t>(row[14]), 0x07);
}

}  // namespace
