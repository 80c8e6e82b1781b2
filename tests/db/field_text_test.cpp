// Text forms of numbers and dates: no spurious digits, the switch to
// exponent notation outside 1E-5..1E15, a time part only when there is one,
// and the letters of the date format given.
#include "db/field_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "db/db_error.h"
#include "jet/value_format.h"

namespace vsu::db {
namespace {

TEST(FieldTextTest, Numbers) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {3, "3"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 0.30000000000000004 has spurious digits
      {1.0 / 3.0, "0.333333333333333"},
      {444.555, "444.555"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1E-6"},
      {-1.25e-7, "-1.25E-7"},
      {99999999999999.99, "100000000000000"},  // 16 digits round to 15
      {0.9999999999999999, "1"},
      {2147483647.0, "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatNumberText(c.value), c.text);
  }
  EXPECT_EQ(FormatNumberText(std::nan("")), "NAN");
  EXPECT_EQ(FormatNumberText(-INFINITY), "-INF");
}

TEST(FieldTextTest, SingleUsesItsOwnShortestForm) {
  EXPECT_EQ(ValueText(jet::Value::Float(0.1f), DateFormat{}), "0.1");
  EXPECT_EQ(ValueText(jet::Value::Float(16777216.0f), DateFormat{}), "16777216");
}

double Days(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  jet::DateTimeParts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi, p.second = s;
  return jet::JoinDateTime(p);
}

TEST(FieldTextTest, Dates) {
  const DateFormat defaults;
  EXPECT_EQ(FormatDateTimeText(Days(2021, 12, 2), defaults), "2021-12-02");
  EXPECT_EQ(FormatDateTimeText(Days(2021, 12, 2, 13, 5, 9), defaults), "2021-12-02 13:05:09");
  EXPECT_EQ(FormatDateTimeText(Days(2021, 12, 2, 0, 0, 1), defaults), "2021-12-02 00:00:01");
  EXPECT_EQ(FormatDateTimeText(0, defaults), "1899-12-30");
  EXPECT_EQ(FormatDateTimeText(Days(632, 1, 1), defaults), "0632-01-01");
  EXPECT_EQ(FormatDateTimeText(Days(1898, 1, 1, 6), defaults), "1898-01-01 06:00:00");

  DateFormat other;
  other.date_separator = '/';
  other.short_date_format = "yy/m/d";
  other.long_time_format = "h:mm:ss";  // "mm" after an hour means minutes
  EXPECT_EQ(FormatDateTimeText(Days(2005, 3, 7, 9, 4, 5), other), "05/3/7 9:04:05");
  other.short_date_format = "yyyy\"年\"m\"月\"d\"日\"";
  EXPECT_EQ(FormatDateTimeText(Days(2005, 3, 7), other), "2005年3月7日");
}

TEST(FieldTextTest, DateTimeFromText) {
  const DateFormat defaults;
  EXPECT_DOUBLE_EQ(ValueDateTime(jet::Value::Text(jet::ColumnType::kText, "2012-05-06"), "f",
                                 defaults),
                   Days(2012, 5, 6));
  EXPECT_DOUBLE_EQ(ValueDateTime(jet::Value::Text(jet::ColumnType::kText, "2012-05-06 07:08:09"),
                                 "f", defaults),
                   Days(2012, 5, 6, 7, 8, 9));
  EXPECT_THROW(ValueDateTime(jet::Value::Text(jet::ColumnType::kText, "soon"), "f", defaults),
               EDatabaseError);
  EXPECT_THROW(ValueDateTime(jet::Value::Text(jet::ColumnType::kText, "2012-13-06"), "f", defaults),
               EDatabaseError);
}

TEST(FieldTextTest, OtherTypes) {
  const DateFormat s;
  EXPECT_EQ(ValueText(jet::Value::Null(jet::ColumnType::kText), s), "");
  EXPECT_EQ(ValueText(jet::Value::Bool(true), s), "True");
  EXPECT_EQ(ValueText(jet::Value::Bool(false), s), "False");
  EXPECT_EQ(ValueText(jet::Value::Int(jet::ColumnType::kInt32, -42), s), "-42");
  EXPECT_EQ(ValueText(jet::Value::Currency(35000), s), "3.5");
  EXPECT_EQ(ValueText(jet::Value::Currency(-1), s), "-0.0001");
  EXPECT_EQ(ValueText(jet::Value::Text(jet::ColumnType::kMemo, "澜拓"), s), "澜拓");
  EXPECT_FALSE(ValueBool(jet::Value::Null(jet::ColumnType::kBoolean), "f"));
  EXPECT_TRUE(ValueBool(jet::Value::Text(jet::ColumnType::kText, "Yes"), "f"));
  EXPECT_FALSE(ValueBool(jet::Value::Text(jet::ColumnType::kText, "false"), "f"));
  EXPECT_EQ(ValueDateTime(jet::Value::Null(jet::ColumnType::kDateTime), "f", s), 0.0);
}

}  // namespace
}  // namespace vsu::db
