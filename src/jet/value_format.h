// value_format.h — turning Values and their parts into text.
//
// Shared by vsu-jet (CSV export) and the database access layer (FieldText).
// All functions are pure and locale-independent.
// - Numbers print in their shortest exact form: "1.5", "0.1", "3", "-2",
//   never "1.50000" or "0.10000000000000001"; floats use the shortest text
//   that reads back to the same float. Currency and decimal print their
//   exact decimal value without trailing zeros ("12.34", "100").
// - Dates: Jet's double is days since 1899-12-30; the integer part is the
//   date (truncated toward zero), the absolute fraction the time of day,
//   rounded to the nearest second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace vsu::jet {

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};

// Splits a Jet date/time. Values outside years 1..9999 (or not finite)
// are clamped to the nearest end of that range.
DateTimeParts SplitDateTime(double days);
// Inverse of SplitDateTime (no range check beyond the calendar's).
double JoinDateTime(const DateTimeParts& p);

// "yyyy-mm-dd hh:mm:ss"; with `time_only_when_set`, "yyyy-mm-dd" when the
// time of day is 00:00:00.
std::string FormatDateTime(double days, bool time_only_when_set = false);

std::string FormatDouble(double d);       // shortest round-trip; "inf"/"nan" as such
std::string FormatFloat(float f);         // shortest round-trip for a float
std::string FormatCurrency(int64_t scaled);
std::string FormatDecimal(const DecimalValue& d);
std::string FormatGuid(const GuidBytes& g);  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string HexBytes(std::string_view bytes); // upper-case hex, no separators

// The CSV/export text of a value: null → "", Boolean → "1"/"0", dates
// "yyyy-mm-dd hh:mm:ss", binary/OLE as hex, text as is (unquoted).
std::string FormatForExport(const Value& v);
// Appends FormatForExport(v) to `out` (no allocation for most types).
void AppendForExport(const Value& v, std::string& out);

}  // namespace vsu::jet
