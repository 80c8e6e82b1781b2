// The process's date format: the separator and the short date pattern used
// by every conversion of a date to text and of text to a date.
//
// Patterns use d, dd, m, mm, yy, yyyy and '/' (replaced by the separator);
// other characters are copied. Parsing takes day, month and year in the
// order the pattern names them, separated by the separator; it accepts one
// or two digit days and months and two or four digit years (two digit years
// fall in 1950..2049) and rejects impossible dates.
#pragma once

#include <optional>
#include <string>

#include "base/date_time.h"

namespace vsu::form {

class DateFormat {
 public:
  char DateSeparator = '/';
  std::string ShortDateFormat = "yyyy/m/d";

  std::string DateToStr(const vsu::DateTime& value) const;
  // Date and time: the short date, a blank and "hh:nn:ss" unless the time is
  // midnight.
  std::string DateTimeToStr(const vsu::DateTime& value) const;
  // Nothing when the text is no valid date in this format.
  std::optional<vsu::DateTime> StrToDate(const std::string& text) const;
};

}  // namespace vsu::form
