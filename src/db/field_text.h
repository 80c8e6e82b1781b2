// field_text.h — a field's value as the update logic reads it: text, truth
// value or date-time.
//
// Text forms (what a field's text gives):
//   null               ""
//   Text, Memo         the text itself (UTF-8)
//   Yes/No             "True" / "False"
//   Byte, Integer, Long decimal digits
//   Single, Double     the shortest form that reads back to the same number,
//                      at most 15 significant digits (so 0.1 + 0.2 reads
//                      "0.3", never "0.30000000000000004"); plain notation
//                      for 1E-5 <= |x| < 1E15, else "1.5E20" / "1E-7"
//   Currency, Decimal  the exact decimal value without trailing zeros
//   Date/Time          the short date format, then " " and the long time
//                      format only when the time of day is not midnight
//   Replication ID     "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
//   Binary, OLE        the raw bytes
// Dates use the layer's FormatSettings: a short date format such as
// "yyyy-mm-dd" and a long time format such as "hh:nn:ss" (Delphi-style
// letters: yyyy yy m mm d dd h hh n nn s ss; "mm" right after an hour is
// minutes; text in quotes is copied).  The settings are process-wide, like
// the date format of the program they come from, and default to
// "yyyy-mm-dd" and "hh:nn:ss".
#pragma once

#include <string>
#include <string_view>

#include "jet/value.h"

namespace vsu::db {

struct FormatSettings {
  std::string short_date_format = "yyyy-mm-dd";
  std::string long_time_format = "hh:nn:ss";
};

// The layer's settings; set them once at start-up, before reading fields.
const FormatSettings& GetFormatSettings();
void SetFormatSettings(const FormatSettings& settings);

// Text of a date-time (days since 1899-12-30) per `settings`.
std::string FormatDateTimeText(double days, const FormatSettings& settings);
// The text form of a number as described above.
std::string FormatNumberText(double value);

std::string ValueText(const jet::Value& v, const FormatSettings& settings);
// Yes/No: its value; numbers: non-zero; text: starting with T/t/Y/y is
// true, F/f/N/n false; null: false.  Anything else throws EDatabaseError.
bool ValueBool(const jet::Value& v, std::string_view field_name);
// Date/Time: its value; numbers: their value; text: read with the short
// date format (and an optional " hh:nn[:ss]"); null: 0.  Anything else
// throws EDatabaseError.
double ValueDateTime(const jet::Value& v, std::string_view field_name,
                     const FormatSettings& settings);

}  // namespace vsu::db
