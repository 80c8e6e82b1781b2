// value_convert.h — a value as a column stores it: the conversions a write
// applies to a value given for a column (a statement's literal or
// parameter, a value read from another table).
//
// Rules: null stays null; a value of the column's own type passes; numbers
// (and yes/no: True = -1) convert between the numeric types, rounding half
// to even for whole-number types and refusing values out of the type's
// range; text converts to a number, a yes/no ("True"/"False"/"Yes"/"No"/
// "On"/"Off" or a number), a date ("yyyy-mm-dd[ hh:mm[:ss]]", '/' also
// accepted), a GUID ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}") or binary
// (its UTF-8 bytes); numbers and dates convert to text as value_format.h
// writes them. Anything else throws JetUsageError "Data type mismatch"
// naming the column and the file.
#pragma once

#include <string>

#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

Value ConvertForColumn(const ColumnDef& c, const Value& v, const std::string& file);

}  // namespace vsu::jet
