// Calendar date-time values shared by every layer, and their conversions.
//
// DateTime is a plain local date and time (no time zone): the value of the
// system clock as the user sees it, of a DOS date-time stored in an archive,
// or of a date field in a database. Conversions here are pure arithmetic
// and portable; nothing in this file reaches the operating system.
//
// Invariants: a DateTime built by these functions has month 1..12, day
// 1..days-in-month, hour 0..23, minute and second 0..59, millisecond 0..999.
// Values read from outside (a DOS date-time, a double) are validated by the
// converting function, which reports failure instead of building a bad value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vsu {

struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// True when the fields form a real date and time (Gregorian, years 1..9999).
bool IsValid(const DateTime& value);

int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back (any year, including zero and negative ones).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// 1899-12-30, day 0 of OLE dates and of Jet's date/time values, counted
// from 1970-01-01.
inline constexpr int64_t kOleEpochFrom1970 = -25569;

// MS-DOS date-time: time in the low 16 bits (seconds/2 in bits 0-4, minutes
// 5-10, hours 11-15), date in the high 16 bits (day 16-20, month 21-24,
// year-1980 25-31). Returns nothing when the fields are out of range.
std::optional<DateTime> FromDosDateTime(uint32_t dos);
// Seconds are halved (rounded down); years outside 1980..2107 give nothing.
std::optional<uint32_t> ToDosDateTime(const DateTime& value);

// OLE automation date: days since 1899-12-30 as a double, the fraction being
// the time of day (for negative values the fraction still counts forward
// from midnight, as in Jet and ADO). Returns nothing for values outside
// years 100..9999 or NaN.
std::optional<DateTime> FromOleDate(double days);
double ToOleDate(const DateTime& value);

}  // namespace vsu
