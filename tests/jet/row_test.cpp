// row_test.cpp — row decoding, text storage, dates and value formatting.
//
// Rows are built byte by byte here so each layout rule (null mask, var
// offset table, columns added after a row was written, compressed text,
// inline memo) is checked in isolation, including the broken layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/row.h"
#include "jet/text_codec.h"
#include "jet/value_format.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

std::string Fixture(const std::string& name) {
  return (fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name).string();
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// ---- text storage ----------------------------------------------------------

TEST(Text, PlainUtf16WithSurrogatesAndDamage) {
  std::string out;
  DecodeJetText(Utf16(u"中文 ABC"), out);
  EXPECT_EQ(out, "中文 ABC");
  out.clear();
  DecodeJetText(Bytes({0x3D, 0xD8, 0x00, 0xDE}), out);  // U+1F600
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  out.clear();
  DecodeJetText(Bytes({0x3D, 0xD8, 0x41, 0x00}), out);  // lone high surrogate, then 'A'
  EXPECT_EQ(out, "\xEF\xBF\xBD" "A");
  out.clear();
  DecodeJetText(Bytes({0x41, 0x00, 0x42}), out);  // dangling odd byte
  EXPECT_EQ(out, "A\xEF\xBF\xBD");
}

TEST(Text, CompressedUnicodeTogglesAtCharacterBoundaries) {
  std::string out;
  // "AB" compressed, toggle, U+4E2D as a unit, toggle, "é" compressed.
  DecodeJetText(Bytes({0xFF, 0xFE, 'A', 'B', 0x00, 0x2D, 0x4E, 0x00, 0xE9}), out);
  EXPECT_EQ(out, "AB中é");
  out.clear();
  DecodeJetText(Bytes({0xFF, 0xFE}), out);
  EXPECT_EQ(out, "");
  out.clear();
  // Uncompressed segment cut in the middle of a unit.
  DecodeJetText(Bytes({0xFF, 0xFE, 'x', 0x00, 0x2D}), out);
  EXPECT_EQ(out, "x\xEF\xBF\xBD");
}

TEST(Text, Utf8ToUtf16ReplacesInvalidBytes) {
  EXPECT_EQ(Utf8ToUtf16("a中\xF0\x9F\x98\x80"), std::u16string(u"a中\U0001F600"));
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));  // overlong
  EXPECT_EQ(Utf8ToUtf16("\xE4\xB8"), std::u16string(u"\uFFFD\uFFFD"));  // truncated
}

// ---- dates and numbers -----------------------------------------------------

TEST(DateTime, KnownJetDays) {
  struct Case {
    double days;
    const char* text;
  } cases[] = {
      {0, "1899-12-30 00:00:00"},         {1, "1899-12-31 00:00:00"},
      {-1.25, "1899-12-29 06:00:00"},     {36526, "2000-01-01 00:00:00"},
      {36526.5, "2000-01-01 12:00:00"},   {2958465, "9999-12-31 00:00:00"},
      {-657434, "0100-01-01 00:00:00"},   {41275.99999999, "2013-01-02 00:00:00"},
      {-0.5, "1899-12-30 12:00:00"},      {1e300, "9999-12-31 23:59:59"},
      {-1.9999999999, "1899-12-28 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(FormatDateTime(c.days), c.text);
  }
  EXPECT_EQ(FormatDateTime(36526, true), "2000-01-01");
  EXPECT_EQ(FormatDateTime(36526.25, true), "2000-01-01 06:00:00");
  DateTimeParts p{2015, 1, 1, 20, 45, 5};
  EXPECT_EQ(FormatDateTime(JoinDateTime(p)), "2015-01-01 20:45:05");
  DateTimeParts q{1898, 6, 1, 6, 0, 0};
  EXPECT_EQ(FormatDateTime(JoinDateTime(q)), "1898-06-01 06:00:00");
}

TEST(DateTime, FixtureDatesOutsideMdbExportsRange) {
  // The rows label themselves; mdb-export cannot print these dates.
  auto db = Database::Open(Fixture("mdbtestdata__DateTestDatabase.mdb"));
  TableScan s = db->Scan(db->GetTable("DateTest"));
  std::vector<std::string> got;
  while (s.Next()) {
    if (s[0].AsInt() < 2 || s[0].AsInt() > 4) continue;
    got.push_back(FormatDateTime(s[1].AsDateTime()) + " " + FormatDateTime(s[2].AsDateTime()) + " " +
                  FormatDateTime(s[3].AsDateTime()) + " " + s[4].AsString());
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "9999-01-01 00:00:00 9999-01-01 00:00:00 9999-01-01 00:00:00 Year 9999",
                     "1898-01-01 00:00:00 1899-01-01 00:00:00 1900-01-01 00:00:00 Pre-1900 years",
                     "0632-01-01 00:00:00 0633-01-01 00:00:00 0634-01-01 00:00:00 Pre-1000 years"}));
}

TEST(Format, NumbersInShortestExactForm) {
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  EXPECT_EQ(FormatDouble(444.555), "444.555");
  EXPECT_EQ(FormatDouble(2250.8), "2250.8");
  EXPECT_EQ(FormatDouble(3), "3");
  EXPECT_EQ(FormatDouble(-0.0), "0");
  EXPECT_EQ(FormatDouble(1.0 / 3), "0.3333333333333333");
  EXPECT_EQ(FormatFloat(0.1f), "0.1");
  EXPECT_EQ(FormatFloat(16777216.0f), "16777216");
  EXPECT_EQ(FormatCurrency(35000), "3.5");
  EXPECT_EQ(FormatCurrency(0), "0");
  EXPECT_EQ(FormatCurrency(-1), "-0.0001");
  EXPECT_EQ(FormatCurrency(12345678900), "1234567.89");
  EXPECT_EQ(FormatCurrency(INT64_MIN), "-922337203685477.5808");
  DecimalValue d;
  d.lo = 12345;
  d.scale = 2;
  EXPECT_EQ(FormatDecimal(d), "123.45");
  d.negative = true;
  d.lo = 5;
  d.scale = 3;
  EXPECT_EQ(FormatDecimal(d), "-0.005");
  d = DecimalValue{};
  d.hi = 1;
  EXPECT_EQ(FormatDecimal(d), "18446744073709551616");
  d = DecimalValue{};
  d.hi = ~0ull;
  d.lo = ~0ull;
  d.scale = 28;
  EXPECT_EQ(FormatDecimal(d), "34028236692.0938463463374607431768211455");
  d = DecimalValue{};
  d.negative = true;  // negative zero prints as 0
  EXPECT_EQ(FormatDecimal(d), "0");
  GuidBytes g = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(FormatGuid(g), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(HexBytes(Bytes({0x00, 0xAB, 0x10})), "00AB10");
  EXPECT_EQ(FormatForExport(Value::Bool(true)), "1");
  EXPECT_EQ(FormatForExport(Value::Null(ColumnType::kInt32)), "");
  EXPECT_EQ(FormatForExport(Value::Int(ColumnType::kInt16, -7)), "-7");
}

// ---- rows ------------------------------------------------------------------

// A table: id Long (fixed @0, col 0), flag Boolean (col 1), name Text (var 0,
// col 2), note Memo (var 1, col 3), price Double (fixed @4, col 4, added
// after some rows were written).
TableDef Def() {
  TableDef d;
  d.name = "T";
  d.max_cols = 5;
  d.var_column_count = 2;
  auto col = [](const char* n, ColumnType t, uint16_t num, uint16_t var, uint16_t off, uint8_t flags) {
    ColumnDef c;
    c.name = n;
    c.type = t;
    c.number = num;
    c.var_index = var;
    c.fixed_offset = off;
    c.flags = flags;
    return c;
  };
  d.columns = {col("id", ColumnType::kInt32, 0, 0, 0, 0x03), col("flag", ColumnType::kBoolean, 1, 0, 0, 0x03),
               col("name", ColumnType::kText, 2, 0, 0, 0x02), col("note", ColumnType::kMemo, 3, 1, 0, 0x02),
               col("price", ColumnType::kDouble, 4, 0, 4, 0x03)};
  d.column_count = 5;
  return d;
}

// Builds a row: count, fixed area, var data, EOD + offsets (reversed),
// var count, null mask.
std::string Row(uint16_t count, const std::string& fixed, const std::vector<std::string>& vars, uint32_t mask) {
  std::string r = Bytes({count & 0xFF, count >> 8}) + fixed;
  std::vector<uint16_t> offs;
  for (const auto& v : vars) {
    offs.push_back(static_cast<uint16_t>(r.size()));
    r += v;
  }
  offs.push_back(static_cast<uint16_t>(r.size()));  // EOD
  for (size_t i = offs.size(); i-- > 0;) r += Bytes({offs[i] & 0xFF, offs[i] >> 8});
  r += Bytes({int(vars.size()) & 0xFF, int(vars.size()) >> 8});
  for (int i = 0; i < (count + 7) / 8; ++i) r.push_back(static_cast<char>(mask >> (8 * i)));
  return r;
}

std::string Le32(int32_t v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF}); }
std::string Le64Double(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
std::string InlineMemo(const std::string& stored) {
  uint32_t w = static_cast<uint32_t>(stored.size()) | 0x80000000u;
  return Le32(static_cast<int32_t>(w)) + std::string(8, '\0') + stored;
}

class Rows : public ::testing::Test {
 protected:
  std::unique_ptr<PageFile> file_ = PageFile::Open(Fixture("jackcess__delColTestV2000.mdb"));
  TableDef def_ = Def();
  RowDecoder dec_{*file_, def_};
  std::vector<Value> out_;
};

TEST_F(Rows, EveryColumnKind) {
  std::string fixed = Le32(-5) + Le64Double(2.5);
  std::string name = Bytes({0xFF, 0xFE, 'h', 0xE9, 'l', 'l', 'o'});
  dec_.Decode(Row(5, fixed, {name, InlineMemo(Utf16(u"备注 memo"))}, 0b11111), out_);
  EXPECT_EQ(out_[0].AsInt(), -5);
  EXPECT_TRUE(out_[1].AsBool());
  EXPECT_EQ(out_[2].AsString(), "héllo");
  EXPECT_EQ(out_[3].AsString(), "备注 memo");
  EXPECT_EQ(out_[4].AsDouble(), 2.5);
}

TEST_F(Rows, NullBitsBooleanFalseAndEmptyText) {
  std::string fixed = Le32(1) + Le64Double(0);
  // flag false (bit 1 clear), name empty but present, note: zero-length field
  dec_.Decode(Row(5, fixed, {"", ""}, 0b11101), out_);
  EXPECT_FALSE(out_[1].is_null());
  EXPECT_FALSE(out_[1].AsBool());
  EXPECT_FALSE(out_[2].is_null());
  EXPECT_EQ(out_[2].AsString(), "");
  EXPECT_TRUE(out_[3].is_null());  // a zero-length memo field is null
  // bit of name cleared: null even though the span is empty
  dec_.Decode(Row(5, fixed, {"", ""}, 0b10001), out_);
  EXPECT_TRUE(out_[2].is_null());
  EXPECT_TRUE(out_[3].is_null());
}

TEST_F(Rows, ColumnsAddedAfterTheRowWasWrittenAreNull) {
  // Written when the table had 4 columns and one var column: no price
  // bytes, no var slot for the memo.
  dec_.Decode(Row(4, Le32(9), {Utf16(u"x")}, 0b1111), out_);
  EXPECT_EQ(out_[0].AsInt(), 9);
  EXPECT_EQ(out_[2].AsString(), "x");
  EXPECT_TRUE(out_[3].is_null());
  EXPECT_TRUE(out_[4].is_null());
}

TEST_F(Rows, SelectedColumnsOnly) {
  std::string fixed = Le32(-5) + Le64Double(2.5);
  std::vector<bool> wanted = {false, false, true, false, true};
  dec_.DecodeSome(Row(5, fixed, {Utf16(u"n"), InlineMemo("zz")}, 0b11111), out_, wanted);
  EXPECT_TRUE(out_[0].is_null());
  EXPECT_EQ(out_[2].AsString(), "n");
  EXPECT_TRUE(out_[3].is_null());
  EXPECT_EQ(out_[4].AsDouble(), 2.5);
}

TEST_F(Rows, BrokenLayoutsThrow) {
  std::string fixed = Le32(1) + Le64Double(0);
  std::string good = Row(5, fixed, {Utf16(u"ab"), InlineMemo("")}, 0b11111);
  struct Case {
    const char* name;
    std::string row;
  } cases[] = {
      {"empty", ""},
      {"one byte", "\x05"},
      {"mask longer than row", Bytes({0xFF, 0xFF, 0, 0})},
      {"var count larger than row", [&] {
         std::string r = Row(5, fixed, {}, 0b11111);
         return r.replace(r.size() - 3, 2, Bytes({0xFF, 0x7F}));  // count sits before the 1-byte mask
       }()},
      {"fixed column outside row", Row(5, Le32(1), {}, 0b11111)},
      {"var offsets descending", [&] {
         std::string r = good;
         // swap offset 0 (start of name) with EOD region: make offset 0 > offset 1
         size_t off0 = r.size() - 1 - 2 - 2;
         r[off0] = static_cast<char>(0x70);
         return r;
       }()},
      {"inline memo longer than field", Row(5, fixed, {"", Le32(int32_t(0x80000010u)) + std::string(8, '\0')}, 0b11111)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(dec_.Decode(c.row, out_, RowId{7, 3}), JetCorruptError);
  }
  try {
    dec_.Decode("", out_, RowId{7, 3});
  } catch (const JetCorruptError& e) {
    EXPECT_NE(std::string(e.what()).find("page 7: row 3 of table T"), std::string::npos) << e.what();
  }
}

// ---- fixture rows with particular storage ---------------------------------

TEST(FixtureRows, OverflowRowsAreReadInTheirOriginalSlots) {
  auto db = Database::Open(Fixture("jackcess__overflowTestV2000.mdb"));
  const TableDef& d = db->GetTable("Table1");
  TableScan s = db->Scan(d);
  int rows = 0, overflow = 0;
  while (s.Next()) {
    ++rows;
    PageRef p = db->pages().ReadPage(s.CurrentRowId().page);
    uint16_t slot = uint16_t(p->bytes[14 + 2 * s.CurrentRowId().row] | p->bytes[15 + 2 * s.CurrentRowId().row] << 8);
    if (slot & 0x4000) ++overflow;
  }
  EXPECT_EQ(rows, static_cast<int>(d.row_count));
  EXPECT_GT(overflow, 0);
}

TEST(FixtureRows, DeletedRowsAreSkipped) {
  auto db = Database::Open(Fixture("jackcess__delTestV2000.mdb"));
  const TableDef& d = db->GetTable("Table");
  TableScan s = db->Scan(d);
  uint32_t rows = 0;
  while (s.Next()) ++rows;
  EXPECT_EQ(rows, d.row_count);
}

TEST(FixtureRows, LongValueChainAndFixedTextAndDecimal) {
  auto db = Database::Open(Fixture("jackcess__test2V2000.mdb"));
  const TableDef& d = db->GetTable("MSP_PROJECTS");
  TableScan s = db->Scan(d);
  ASSERT_TRUE(s.Next());
  size_t longest_ole = 0;
  for (size_t i = 0; i < d.columns.size(); ++i)
    if (d.columns[i].type == ColumnType::kOle && !s[i].is_null()) longest_ole = std::max(longest_ole, s[i].AsString().size());
  EXPECT_EQ(longest_ole, 22970u);  // the 6-page chain

  auto ft = Database::Open(Fixture("jackcess__fixedTextTestV2000.mdb"));
  const TableDef& u = ft->GetTable("users");
  const ColumnDef* flag = u.FindColumn("c_flag_");
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->is_fixed());
  EXPECT_EQ(flag->length, 2);
  TableScan us = ft->Scan(u);
  ASSERT_TRUE(us.Next());
  EXPECT_EQ(us[u.ColumnIndex("c_flag_")].AsString(), "N");

  auto fn = Database::Open(Fixture("jackcess__fixedNumericTestV2000.mdb"));
  const TableDef& t = fn->GetTable("test");
  EXPECT_EQ(t.columns[1].precision, 18);
  EXPECT_EQ(t.columns[1].scale, 0);
  TableScan ts = fn->Scan(t);
  ASSERT_TRUE(ts.Next());
  EXPECT_EQ(FormatDecimal(ts[5].AsDecimal()), "-1");
  EXPECT_EQ(FormatDecimal(ts[4].AsDecimal()), "4");
  EXPECT_EQ(ts[0].AsString(), "some data");
}

TEST(FixtureRows, ChineseCompressedAndControlText) {
  auto db = Database::Open(Fixture("jackcess__testUnicodeCompV2003.mdb"));
  const TableDef& d = db->GetTable("Table");
  TableScan s = db->Scan(d);
  bool cjk = false;
  while (s.Next())
    for (const auto& v : s.Row())
      if (!v.is_null() && v.type() == ColumnType::kText && v.AsString().find("漢字仮名交じり文") != std::string::npos)
        cjk = true;
  EXPECT_TRUE(cjk);
}

}  // namespace
