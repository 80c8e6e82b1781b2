// row.h — decoding one Jet 4 row into Values.
//
// Row layout (offsets from the row start):
//   column count (2) — the table's max_cols when the row was written;
//   fixed area: each fixed column at 2 + fixed_offset;
//   var data;
//   trailer read backwards from the end (only when the table has var
//   columns): EOD (2), var offsets in reverse (2 each), var count (2),
//   and always last the null mask, ceil(count / 8) bytes, bit = column
//   number, 1 = present. Booleans live only in the null mask.
// Columns the row does not hold (added after the row was written) are null.
// Every offset is checked against the row; a broken row throws
// JetCorruptError naming file, page and row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/table_def.h"
#include "jet/value.h"

namespace vsu::jet {

class PageFile;

class RowDecoder {
 public:
  // `file` resolves long values; `def` must outlive the decoder.
  RowDecoder(PageFile& file, const TableDef& def);

  // Decodes `row` into `out` (resized to def.columns.size(), in display
  // order). `where` names the row in messages (page/row); pass {} if none.
  void Decode(std::string_view row, std::vector<Value>& out, RowId where = {});

  // Like Decode, but only the columns marked in `wanted` (display
  // positions) are decoded; the others are left null — for callers that
  // need a few columns and want to skip reading long values. An empty
  // `wanted` means all columns.
  void DecodeSome(std::string_view row, std::vector<Value>& out,
                  const std::vector<bool>& wanted, RowId where = {});

 private:
  [[noreturn]] void Broken(RowId where, const std::string& what) const;
  void DecodeImpl(std::string_view row, std::vector<Value>& out,
                  const std::vector<bool>* wanted, RowId where);

  PageFile& file_;
  const TableDef& def_;
  std::string lv_buf_;  // raw bytes of the long value being decoded
};

}  // namespace vsu::jet
