// row_encoder.h — Values to the bytes of one Jet 4 row (the inverse of
// row.h), and text to its stored form.
//
// Row layout written (offsets from the row start):
//   column count (2) = highest live column number + 1; the null mask has a
//   bit for each of those numbers (1 = present; a boolean's value is its
//   bit);
//   fixed area: every fixed column at 2 + fixed_offset, full width even
//   when null (zeros);
//   var data of the present var columns, in var-index order;
//   only when the table has var columns (tdef var count, deleted ones
//   included): EOD (2), one offset per var index in reverse (a deleted or
//   null column gets a zero-length span), var count (2);
//   always last the null mask.
// A row is never shorter than 4 bytes (a later update may turn its slot
// into a 4-byte overflow pointer): a shorter one gets zeros after its fixed
// area.
//
// Text: stored as "compressed unicode" (FF FE + one byte per character)
// when the column allows compression and the value has 3..1024 characters,
// all in U+0001..U+00FF; otherwise plain UTF-16LE. A plain value starting
// with U+FEFF would read as the marker, so it is written as FF FE 00 +
// UTF-16LE (a switch to two-byte mode at once).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

inline constexpr size_t kMaxRecordSize = 4060;

// One column's field for the encoder, by position in TableDef::columns.
struct FieldBytes {
  bool present = false;  // false = null; booleans: the value
  std::string bytes;     // stored form (fixed width for fixed columns)
};

// Lays out a row. `fields` has one entry per def.columns entry. Throws
// JetUsageError (naming `file`) when a fixed field has the wrong width.
std::string LayoutRow(const TableDef& def, const std::vector<FieldBytes>& fields,
                      const std::string& file);

// The stored form of a non-null value of a fixed-width column type
// (numbers, date/time, GUID, decimal); the value must already have the
// column's type. Throws JetUsageError for a mismatch.
std::string FixedBytes(const ColumnDef& c, const Value& v, const std::string& file);

// The stored form of text `utf8` (see the file comment). `may_compress`
// says whether the column and the storage form allow compression.
std::string EncodeJetText(std::string_view utf8, bool may_compress, const std::string& file);

// Number of UTF-16 units of `utf8` (Jet's character count).
size_t Utf16Length(std::string_view utf8);

}  // namespace vsu::jet
