// DOS date-times and OLE dates.
#include <gtest/gtest.h>

#include <cmath>

#include "base/date_time.h"

namespace vsu {
namespace {

TEST(DateTimeTest, DosDateTimeRoundTripsAndRejectsImpossibleFields) {
  const DateTime t{2009, 7, 15, 13, 45, 58, 0};
  const auto dos = ToDosDateTime(t);
  ASSERT_TRUE(dos);
  EXPECT_EQ(*dos, (29u << 25 | 7u << 21 | 15u << 16 | 13u << 11 | 45u << 5 | 29u));
  EXPECT_EQ(FromDosDateTime(*dos), t);
  EXPECT_FALSE(FromDosDateTime(0));                       // month and day 0
  EXPECT_FALSE(FromDosDateTime((2u << 21) | (30u << 16)));  // 30 February
  EXPECT_FALSE(FromDosDateTime((1u << 21) | (1u << 16) | (24u << 11)));  // hour 24
  EXPECT_FALSE(ToDosDateTime({1979, 12, 31, 0, 0, 0, 0}));
  // Odd seconds are halved down.
  EXPECT_EQ(FromDosDateTime(*ToDosDateTime({2000, 1, 1, 0, 0, 59, 0}))->second, 58);
}

TEST(DateTimeTest, OleDatesCountDaysFrom1899December30) {
  EXPECT_EQ(ToOleDate({1899, 12, 30, 0, 0, 0, 0}), 0.0);
  EXPECT_EQ(ToOleDate({1900, 1, 1, 0, 0, 0, 0}), 2.0);
  EXPECT_EQ(ToOleDate({2000, 1, 1, 12, 0, 0, 0}), 36526.5);
  // Before the epoch the fraction still counts forward: -1.25 is 1899-12-29 06:00.
  EXPECT_EQ(FromOleDate(-1.25), (DateTime{1899, 12, 29, 6, 0, 0, 0}));
  EXPECT_EQ(ToOleDate({1899, 12, 29, 6, 0, 0, 0}), -1.25);
  const DateTime t{2024, 2, 29, 23, 59, 59, 999};
  EXPECT_EQ(FromOleDate(ToOleDate(t)), t);
  EXPECT_FALSE(FromOleDate(1e12));
  EXPECT_FALSE(FromOleDate(std::nan("")));
}

}  // namespace
}  // namespace vsu
