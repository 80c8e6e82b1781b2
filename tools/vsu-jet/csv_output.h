// csv_output.h — the CSV form that `export` and `query` print.
//
// A header row of column names (quoted only when they hold a comma, quote
// or line break), then one line per row, fields separated by commas, lines
// ended by "\n". Text and memo values are always quoted with '"' and inner
// quotes doubled; other fields are never quoted and take the engine's export
// form (dates "yyyy-mm-dd hh:mm:ss", booleans 1/0, binary and OLE as hex,
// numbers in their shortest exact form); null is an empty field.
//
// Output is collected in a buffer and written to the stream in blocks of
// about 1 MiB, so memory use does not depend on the number of rows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "jet/value.h"

namespace vsu::jettool {

class CsvOutput {
 public:
  explicit CsvOutput(std::FILE* out);
  CsvOutput(const CsvOutput&) = delete;
  CsvOutput& operator=(const CsvOutput&) = delete;

  void Header(const std::vector<std::string>& names);
  // False when the stream refused a block; later rows are then pointless.
  bool Row(const std::vector<vsu::jet::Value>& row);
  // Writes what is left and flushes the stream; false on a write error.
  bool Finish();

 private:
  bool WriteBuffer();

  std::FILE* out_;
  std::string buf_;
  bool ok_ = true;
};

}  // namespace vsu::jettool
