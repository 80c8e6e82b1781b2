// Index key encoding per column type: sign flips, descending inversion,
// null flags, binary grouping, decimal sign bytes, text through the
// General (legacy) collation and the cases we must refuse to derive.
#include "jet/index_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vsu::jet {
namespace {

// Checks the bytes the index key encoder produces by comparing them as spaced uppercase hex
// strings built here. Column makes a one-column definition and gives text types the General sort.
// Key runs AppendColumnKey on it, reports a refused derivation without stopping the test, and
// returns the hex. Each test pins exact keys for one family of types in both directions, or checks
// that refused inputs report a reason, and the last test drives BuildIndexKey over a two-column
// table definition.
std::string Hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (uint8_t x : v) {
    std::snprintf(b, sizeof b, "%02X", x);
    if (!s.empty()) s += ' ';
    s += b;
  }
  return s;
}

// Every test column is named c, and only text types get a sort LCID, so other columns keep
// whatever ColumnDef sets by default.
ColumnDef Column(ColumnType t) {
  ColumnDef c;
  c.name = "c";
  c.type = t;
  if (IsTextType(t)) c.sort_lcid = kGeneralSortLcid;
  return c;
}

// EXPECT_TRUE is non-fatal, so a refused key still returns whatever was appended, and the string
// comparison then fails alongside the printed reason.
std::string Key(const ColumnDef& c, bool asc, const Value& v) {
  std::vector<uint8_t> out;
  KeyResult r = AppendColumnKey(c, asc, v, out);
  EXPECT_TRUE(r.derived) << r.why;
  return Hex(out);
}

// One table row: the expected hex of the ascending and of the descending key for the value.
struct Case {
  const char* name;
  ColumnType type;
  Value value;
  const char* asc;
  const char* desc;
};

TEST(IndexKey, FixedTypesInBothDirections) {
  // The two decimals differ only in the negative flag, and both have low part 5.
  DecimalValue pos;
  pos.lo = 5;
  DecimalValue neg = pos;
  neg.negative = true;
  // Ascending non-null keys start with 7F and descending ones with 80, and descending otherwise
  // complements the payload. For example, int32 1 is stored big-endian with its sign bit flipped
  // as 80 00 00 01, then inverted to 7F FF FF FE. Byte 200 stays C8 with no flip, a positive
  // double sets its sign bit (3F F0 becomes BF F0), and a negative double inverts every bit.
  const Case cases[] = {
      {"null long", ColumnType::kInt32, Value::Null(ColumnType::kInt32), "00", "FF"},
      {"long 1", ColumnType::kInt32, Value::Int(ColumnType::kInt32, 1), "7F 80 00 00 01", "80 7F FF FF FE"},
      {"long -1", ColumnType::kInt32, Value::Int(ColumnType::kInt32, -1), "7F 7F FF FF FF", "80 80 00 00 00"},
      {"int 0", ColumnType::kInt16, Value::Int(ColumnType::kInt16, 0), "7F 80 00", "80 7F FF"},
      {"byte 200", ColumnType::kByte, Value::Int(ColumnType::kByte, 200), "7F C8", "80 37"},
      {"currency 1.0000", ColumnType::kCurrency, Value::Currency(10000),
       "7F 80 00 00 00 00 00 27 10", "80 7F FF FF FF FF FF D8 EF"},
      {"double 1.0", ColumnType::kDouble, Value::Double(1.0),
       "7F BF F0 00 00 00 00 00 00", "80 40 0F FF FF FF FF FF FF"},
      {"double -1.0", ColumnType::kDouble, Value::Double(-1.0),
       "7F 40 0F FF FF FF FF FF FF", "80 BF F0 00 00 00 00 00 00"},
      {"single 2.0", ColumnType::kFloat, Value::Float(2.0f), "7F C0 00 00 00", "80 3F FF FF FF"},
      {"date 1899-12-31", ColumnType::kDateTime, Value::DateTime(1.0),
       "7F BF F0 00 00 00 00 00 00", "80 40 0F FF FF FF FF FF FF"},
      // Booleans are never null: 00 true / FF false ascending, swapped descending.
      {"bool true", ColumnType::kBoolean, Value::Bool(true), "7F 00", "80 FF"},
      {"bool false", ColumnType::kBoolean, Value::Bool(false), "7F FF", "80 00"},
      {"bool absent", ColumnType::kBoolean, Value::Null(ColumnType::kBoolean), "7F FF", "80 00"},
      // Decimal: sign byte replaced by FF (positive) / 00 (negative).
      {"decimal 5", ColumnType::kDecimal, Value::Decimal(pos),
       "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05",
       "80 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FA"},
      {"decimal -5", ColumnType::kDecimal, Value::Decimal(neg),
       "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FA",
       "80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Key(Column(c.type), true, c.value), c.asc) << c.name;
    EXPECT_EQ(Key(Column(c.type), false, c.value), c.desc) << c.name;
  }
}

TEST(IndexKey, AscendingKeysSortLikeTheirValues) {
  // The values cross zero and reach extreme magnitudes, so both the sign-bit path and the
  // full-inversion path for doubles are compared.
  const double values[] = {-1e300, -2.5, -1.0, -0.5, 0.0, 0.25, 1.0, 3.0, 1e300};
  std::string prev;
  for (double d : values) {
    std::string k = Key(Column(ColumnType::kDouble), true, Value::Double(d));
    if (!prev.empty()) {
      EXPECT_LT(prev, k) << d;  // hex of equal-length keys sorts bytewise
    }
    prev = k;
  }
  // The bounds trace to the ends of the key range: INT32_MIN, 80 00 00 00, flips to 00 00 00 00,
  // and INT32_MAX to FF FF FF FF.
  const int32_t ints[] = {INT32_MIN, -70000, -1, 0, 1, 255, 256, INT32_MAX};
  // Clearing prev keeps the first int key from being compared with the last double key.
  prev.clear();
  for (int32_t i : ints) {
    std::string k = Key(Column(ColumnType::kInt32), true, Value::Int(ColumnType::kInt32, i));
    if (!prev.empty()) {
      EXPECT_LT(prev, k) << i;
    }
    prev = k;
  }
}

TEST(IndexKey, BinaryIsGroupedInEights) {
  const ColumnDef c = Column(ColumnType::kBinary);
  // Three bytes fill one eight-byte group padded with 00, followed by the count of real bytes, 03.
  EXPECT_EQ(Key(c, true, Value::Bytes(ColumnType::kBinary, "\x01\x02\x03")),
            "7F 01 02 03 00 00 00 00 00 03");
  // Nine bytes give a full group, the 09 continuation marker, then one byte padded to eight with a
  // final count of 01.
  EXPECT_EQ(Key(c, true, Value::Bytes(ColumnType::kBinary, std::string("ABCDEFGHI"))),
            "7F 41 42 43 44 45 46 47 48 09 49 00 00 00 00 00 00 00 01");
  // Descending inverts data and the final length, never the 09 markers.
  EXPECT_EQ(Key(c, false, Value::Bytes(ColumnType::kBinary, std::string("ABCDEFGHI"))),
            "80 BE BD BC BB BA B9 B8 B7 09 B6 FF FF FF FF FF FF FF FE");
}

TEST(IndexKey, GuidUsesCanonicalByteOrder) {
  // These are the bytes as stored. The key reverses the first four, the next two and the following
  // two, keeps the last eight, and ends with 08 because the last group is full.
  GuidBytes g = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(Key(Column(ColumnType::kGuid), true, Value::Guid(g)),
            "7F 00 11 22 33 44 55 66 77 09 88 99 AA BB CC DD EE FF 08");
}

TEST(IndexKey, TextUsesTheGeneralLegacyCollation) {
  const ColumnDef c = Column(ColumnType::kText);
  // Each letter maps to a one-byte weight, and the weights are followed by 01 00.
  EXPECT_EQ(Key(c, true, Value::Text(ColumnType::kText, "abc")), "7F 4A 4C 4D 01 00");
  EXPECT_EQ(Key(c, true, Value::Text(ColumnType::kText, "")), "7F 01 00");
  // Uppercase gets the same weights as lowercase (B5 is the complement of 4A), and the descending
  // key carries one extra 00 after the inverted 01 00.
  EXPECT_EQ(Key(c, false, Value::Text(ColumnType::kText, "ABC")), "80 B5 B3 B2 FE FF 00");
  // 中国 (UTF-8 in the value) gives two ideograph codes.
  EXPECT_EQ(Key(c, true, Value::Text(ColumnType::kText, "\xE4\xB8\xAD\xE5\x9B\xBD")),
            "7F 9F 3D A8 43 01 00");
}

TEST(IndexKey, UnderivableKeysSayWhy) {
  std::vector<uint8_t> out;
  // Any sort LCID other than General is refused, and the reason must contain that LCID.
  ColumnDef chinese = Column(ColumnType::kText);
  chinese.sort_lcid = 2052;
  KeyResult r = AppendColumnKey(chinese, true, Value::Text(ColumnType::kText, "abc"), out);
  EXPECT_FALSE(r.derived);
  EXPECT_NE(r.why.find("2052"), std::string::npos) << r.why;

  ColumnDef new_general = Column(ColumnType::kText);
  // A General sort with sort_version 1 is refused as well.
  new_general.sort_version = 1;
  EXPECT_FALSE(AppendColumnKey(new_general, true, Value::Text(ColumnType::kText, "a"), out).derived);

  // Hangul is outside our rules.
  r = AppendColumnKey(Column(ColumnType::kText), true,
                      Value::Text(ColumnType::kText, "\xEA\xB0\x80"), out);
  EXPECT_FALSE(r.derived);
  EXPECT_NE(r.why.find("U+AC00"), std::string::npos) << r.why;

  EXPECT_FALSE(AppendColumnKey(Column(ColumnType::kOle), true,
                               Value::Bytes(ColumnType::kOle, "x"), out).derived);
  // A null is encodable whatever the sort order.
  EXPECT_TRUE(AppendColumnKey(chinese, true, Value::Null(ColumnType::kText), out).derived);
}

TEST(IndexKey, MultiColumnKeysAndIgnoredNulls) {
  TableDef def;
  def.columns.push_back(Column(ColumnType::kText));
  def.columns[0].number = 0;
  def.columns.push_back(Column(ColumnType::kInt32));
  def.columns[1].number = 1;
  RealIndexDef ix;
  ix.columns = {{0, true}, {1, false}};
  ix.flags = kIndexIgnoreNulls;
  std::vector<uint8_t> out;
  // skip starts true, so the first call must be seen to clear it.
  bool skip = true;
  std::vector<Value> row = {Value::Text(ColumnType::kText, "a"), Value::Int(ColumnType::kInt32, 1)};
  ASSERT_TRUE(BuildIndexKey(def, ix, row, out, &skip).derived);
  EXPECT_FALSE(skip);
  // Column keys are concatenated with no separator: text a ascending, then int 1 descending.
  EXPECT_EQ(Hex(out), "7F 4A 01 00 80 7F FF FF FE");

  row = {Value::Null(ColumnType::kText), Value::Null(ColumnType::kInt32)};
  ASSERT_TRUE(BuildIndexKey(def, ix, row, out, &skip).derived);
  EXPECT_TRUE(skip);
  // out holds only the new key, so BuildIndexKey replaces the earlier content rather than
  // appending to it. Here null text ascending gives 00 and null int descending gives FF.
  EXPECT_EQ(Hex(out), "00 FF");

  // Without the ignore-nulls flag, the all-null row is no longer skipped.
  ix.flags = 0;
  ASSERT_TRUE(BuildIndexKey(def, ix, row, out, &skip).derived);
  EXPECT_FALSE(skip);

  // A column number absent from the table definition makes the key underivable.
  ix.columns = {{7, true}};
  EXPECT_FALSE(BuildIndexKey(def, ix, row, out, &skip).derived);
}

}  // namespace
}  // namespace vsu::jet
