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
// Dates are rendered and read in a date format (base/date_format.h): by
// default the process's one format, which the window's start-up sets.
#pragma once

#include <string>
#include <string_view>

#include "base/date_format.h"
#include "jet/value.h"

namespace vsu::db {

// Text of a date-time (days since 1899-12-30) in `format`.
std::string FormatDateTimeText(double days, const DateFormat& format = ProcessDateFormat());
// The text form of a number as described above.
std::string FormatNumberText(double value);

std::string ValueText(const jet::Value& v, const DateFormat& format = ProcessDateFormat());
// Yes/No: its value; numbers: non-zero; text: starting with T/t/Y/y is
// true, F/f/N/n false; null: false.  Anything else throws EDatabaseError.
bool ValueBool(const jet::Value& v, std::string_view field_name);
// Date/Time: its value; numbers: their value; text: read with the short
// date format and its separator (and an optional " hh:nn[:ss]"); null: 0.
// Anything else throws EDatabaseError.
double ValueDateTime(const jet::Value& v, std::string_view field_name,
                     const DateFormat& format = ProcessDateFormat());

}  // namespace vsu::db
