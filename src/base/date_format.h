// date_format.h — the process's one date format, and the one renderer and
// reader of date and time patterns.
//
// Every conversion of a date to text and of text to a date in the process
// goes through here: the window's start-up sets the format once
// (SetProcessDateFormat), the settings file's dates are written with it and
// the database layer's field texts and date fields are read with it.
//
// Pattern letters (case-insensitive; a run of one letter is one field):
//   yyyy (3 or more y)  four-digit year       yy, y  two-digit year
//   mm (2 or more)      two-digit month       m      month without padding
//   dd (2 or more)      two-digit day         d      day without padding
//   hh, h               hour (padded, not)    nn, n  minute (padded, not)
//   ss, s               second (padded, not)
// "m" or "mm" right after an hour field (other characters between them
// allowed) is the minute. '/' stands for the date separator. Text in double
// or single quotes is copied without its quotes; every other character is
// copied as it is.
//
// Reading a date takes year, month and day in the order the short date
// pattern names them, separated by the date separator: one or two digit
// days and months, two or four digit years (two-digit years fall in
// 1950..2049). Surrounding blanks are ignored. Impossible dates (30
// February, month 13) are refused.
//
// Invariant: the process format always names a separator and both patterns;
// it is changed only by SetProcessDateFormat, on the one GUI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace vsu {

struct DateFormat {
  char date_separator = '-';
  std::string short_date_format = "yyyy-mm-dd";
  std::string long_time_format = "hh:nn:ss";
};

// The format every conversion uses unless it is given another one. Until
// start-up sets it, it is the default DateFormat above.
const DateFormat& ProcessDateFormat();
void SetProcessDateFormat(const DateFormat& format);

// `pattern` rendered for `value`, with '/' standing for `date_separator`.
std::string FormatDatePattern(std::string_view pattern, const DateTime& value,
                              char date_separator);

// The date in the short date format.
std::string DateToStr(const DateTime& value, const DateFormat& format = ProcessDateFormat());
// The short date, then a blank and the long time when the time of day is not
// midnight.
std::string DateTimeToStr(const DateTime& value,
                          const DateFormat& format = ProcessDateFormat());

// A date in the short date format; nothing when the text is no valid date.
std::optional<DateTime> StrToDate(std::string_view text,
                                  const DateFormat& format = ProcessDateFormat());
// A date as StrToDate reads it, optionally followed by blanks and a time of
// day "h:n" or "h:n:s" (one or two digits each).
std::optional<DateTime> StrToDateTime(std::string_view text,
                                      const DateFormat& format = ProcessDateFormat());

}  // namespace vsu
