// The process's date format: pattern letters, the separator, quoted text,
// minutes after an hour, reading dates in the pattern's order, and the one
// process-wide setting.
#include "base/date_format.h"

#include <gtest/gtest.h>

namespace vsu {
namespace {

// Restores the process's date format when a test has changed it.
class SavedProcessDateFormat {
 public:
  SavedProcessDateFormat() : saved_(ProcessDateFormat()) {}
  ~SavedProcessDateFormat() { SetProcessDateFormat(saved_); }

 private:
  DateFormat saved_;
};

TEST(DateFormatTest, ConvertsBothWaysInTheProcessFormat) {
  DateFormat f;
  f.date_separator = '-';
  f.short_date_format = "yyyy-mm-dd";
  EXPECT_EQ(DateToStr({2009, 1, 7, 13, 5, 0, 0}, f), "2009-01-07");
  EXPECT_EQ(DateTimeToStr({2009, 1, 7, 13, 5, 9, 0}, f), "2009-01-07 13:05:09");
  EXPECT_EQ(DateTimeToStr({2009, 1, 7, 0, 0, 0, 0}, f), "2009-01-07");
  auto d = StrToDate("2009-1-7", f);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, 2009);
  EXPECT_EQ(d->month, 1);
  EXPECT_EQ(d->day, 7);
  EXPECT_TRUE(StrToDate(" 2024-02-29 ", f));
  for (const char* bad : {"2023-02-29", "2009/01/07", "", "2009-13-01", "x-1-1", "2009-01"}) {
    EXPECT_FALSE(StrToDate(bad, f)) << bad;
  }
}

TEST(DateFormatTest, PatternLetters) {
  const DateTime t{2005, 3, 7, 9, 4, 5, 0};
  const struct {
    const char* pattern;
    char separator;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", '-', "2005-03-07"},
      {"YYYY-MM-DD", '-', "2005-03-07"},           // letters in either case
      {"yy/m/d", '/', "05/3/7"},
      {"yyyy/m/d", '-', "2005-3-7"},               // '/' is the separator
      {"dd.mm.yyyy", '/', "07.03.2005"},           // other characters are copied
      {"y", '-', "05"},                            // one y is two digits
      {"yyy", '-', "2005"},                        // three or more are four
      {"hh:nn:ss", '-', "09:04:05"},
      {"h:n:s", '-', "9:4:5"},
      {"h:mm:ss", '-', "9:04:05"},                 // "mm" after an hour: minutes
      {"hh'h'mm", '-', "09h04"},                   // quoted text in between too
      {"mm hh mm", '-', "03 09 04"},               // month before, minute after
      {"yyyy\"年\"m\"月\"d\"日\"", '-', "2005年3月7日"},
      {"'d' d", '-', "d 7"},                       // letters in quotes are text
      {"yyyy'unterminated", '-', "2005unterminated"},
      {"", '-', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDatePattern(c.pattern, t, c.separator), c.text);
  }
  EXPECT_EQ(FormatDatePattern("yyyy-mm-dd", {632, 1, 1, 0, 0, 0, 0}, '-'), "0632-01-01");
}

TEST(DateFormatTest, ReadsFieldsInThePatternsOrderWithItsSeparator) {
  DateFormat dmy;
  dmy.date_separator = '/';
  dmy.short_date_format = "dd/mm/yyyy";
  const DateFormat ymd;  // "yyyy-mm-dd"
  const struct {
    const char* text;
    const DateFormat* format;
    bool with_time;
    std::optional<DateTime> expected;
  } cases[] = {
      {"07/03/2005", &dmy, false, DateTime{2005, 3, 7, 0, 0, 0, 0}},
      {"7/3/05", &dmy, false, DateTime{2005, 3, 7, 0, 0, 0, 0}},
      {"7/3/49", &dmy, false, DateTime{2049, 3, 7, 0, 0, 0, 0}},   // two-digit years:
      {"7/3/50", &dmy, false, DateTime{1950, 3, 7, 0, 0, 0, 0}},   // 1950..2049
      {"7/3/205", &dmy, false, std::nullopt},                      // three-digit year
      {"2005-03-07", &dmy, false, std::nullopt},                   // another separator
      {"31/04/2005", &dmy, false, std::nullopt},                   // no 31 April
      {"007/3/2005", &dmy, false, std::nullopt},
      {"7/3/2005 x", &dmy, false, std::nullopt},
      {"2012-05-06 07:08:09", &ymd, true, DateTime{2012, 5, 6, 7, 8, 9, 0}},
      {"2012-05-06  7:08", &ymd, true, DateTime{2012, 5, 6, 7, 8, 0, 0}},
      {"2012-05-06", &ymd, true, DateTime{2012, 5, 6, 0, 0, 0, 0}},
      {"2012-05-06 07:08:09", &ymd, false, std::nullopt},          // a date only
      {"2012-05-06 07", &ymd, true, std::nullopt},                 // no minutes
      {"2012-05-06 07:08:09:10", &ymd, true, std::nullopt},
      {"2012-05-06 07:08:", &ymd, true, std::nullopt},
      {"2012-05-06 24:00", &ymd, true, std::nullopt},
      {"2012-05-0607:08", &ymd, true, std::nullopt},
      {"soon", &ymd, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = c.with_time ? StrToDateTime(c.text, *c.format) : StrToDate(c.text, *c.format);
    EXPECT_EQ(got, c.expected);
  }
  DateFormat no_day;
  no_day.short_date_format = "yyyy-mm";
  EXPECT_FALSE(StrToDate("2005-03", no_day));  // a pattern without a day reads nothing
}

TEST(DateFormatTest, OneProcessWideFormatIsTheDefaultOfEveryConversion) {
  SavedProcessDateFormat saved;
  const DateTime t{2024, 3, 5, 13, 5, 9, 0};
  EXPECT_EQ(DateToStr(t), "2024-03-05");
  EXPECT_EQ(DateTimeToStr(t), "2024-03-05 13:05:09");
  DateFormat other;
  other.date_separator = '.';
  other.short_date_format = "d/m/yyyy";
  other.long_time_format = "h:mm";
  SetProcessDateFormat(other);
  EXPECT_EQ(ProcessDateFormat().short_date_format, "d/m/yyyy");
  EXPECT_EQ(DateToStr(t), "5.3.2024");
  EXPECT_EQ(DateTimeToStr(t), "5.3.2024 13:05");
  EXPECT_EQ(StrToDate("5.3.2024"), (DateTime{2024, 3, 5, 0, 0, 0, 0}));
  EXPECT_FALSE(StrToDate("2024-03-05"));
}

}  // namespace
}  // namespace vsu
