// Calendar arithmetic for DateTime: validity, DOS date-times, OLE dates.
#include "base/date_time.h"

#include <cmath>

namespace vsu {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValid(const DateTime& v) {
  return v.year >= 1 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 &&
         v.day <= DaysInMonth(v.year, v.month) && v.hour >= 0 && v.hour <= 23 &&
         v.minute >= 0 && v.minute <= 59 && v.second >= 0 && v.second <= 59 &&
         v.millisecond >= 0 && v.millisecond <= 999;
}

std::optional<DateTime> FromDosDateTime(uint32_t dos) {
  DateTime v;
  v.second = static_cast<int>(dos & 0x1F) * 2;
  v.minute = static_cast<int>((dos >> 5) & 0x3F);
  v.hour = static_cast<int>((dos >> 11) & 0x1F);
  v.day = static_cast<int>((dos >> 16) & 0x1F);
  v.month = static_cast<int>((dos >> 21) & 0x0F);
  v.year = static_cast<int>((dos >> 25) & 0x7F) + 1980;
  v.millisecond = 0;
  if (!IsValid(v)) return std::nullopt;
  return v;
}

std::optional<uint32_t> ToDosDateTime(const DateTime& v) {
  if (!IsValid(v) || v.year < 1980 || v.year > 2107) return std::nullopt;
  const uint32_t date = (static_cast<uint32_t>(v.year - 1980) << 9) |
                        (static_cast<uint32_t>(v.month) << 5) | static_cast<uint32_t>(v.day);
  const uint32_t time = (static_cast<uint32_t>(v.hour) << 11) |
                        (static_cast<uint32_t>(v.minute) << 5) |
                        static_cast<uint32_t>(v.second / 2);
  return (date << 16) | time;
}

std::optional<DateTime> FromOleDate(double days) {
  if (std::isnan(days) || days < -657434.0 || days >= 2958466.0) return std::nullopt;
  // The integer part counts days; the fraction (taken as positive) is the time.
  const double whole = std::trunc(days);
  double fraction = std::fabs(days - whole);
  int64_t ms = static_cast<int64_t>(std::llround(fraction * 86400000.0));
  int64_t day_number = static_cast<int64_t>(whole);
  if (ms >= 86400000) {  // rounding reached the next midnight
    ms -= 86400000;
    day_number += days < 0 ? -1 : 1;
  }
  DateTime v;
  CivilFromDays(day_number + kOleEpochFrom1970, v.year, v.month, v.day);
  v.hour = static_cast<int>(ms / 3600000);
  v.minute = static_cast<int>(ms / 60000 % 60);
  v.second = static_cast<int>(ms / 1000 % 60);
  v.millisecond = static_cast<int>(ms % 1000);
  if (!IsValid(v)) return std::nullopt;
  return v;
}

double ToOleDate(const DateTime& v) {
  const int64_t day_number = DaysFromCivil(v.year, v.month, v.day) - kOleEpochFrom1970;
  const double fraction =
      (((v.hour * 60.0 + v.minute) * 60.0 + v.second) * 1000.0 + v.millisecond) / 86400000.0;
  return day_number >= 0 ? day_number + fraction : day_number - fraction;
}

}  // namespace vsu
