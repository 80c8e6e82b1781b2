// Fuzz target: statement texts through the lexer and parser, and the same
// texts as validation rules. Any input must either parse or raise SqlError
// — never crash, hang or read outside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jet/sql_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const vsu::jet::sql::Statement st = vsu::jet::sql::ParseStatement(text);
    (void)vsu::jet::sql::StatementKindName(st);
  } catch (const vsu::jet::sql::SqlError& e) {
    // The position named must lie inside the text (or be its end).
    if (e.Offset() != std::string_view::npos && e.Offset() > size) __builtin_trap();
  }
  // The same text as a column's and as a table's validation rule.
  try {
    (void)vsu::jet::sql::ParseColumnRule(text, "c");
  } catch (const vsu::jet::sql::SqlError& e) {
    if (e.Offset() != std::string_view::npos && e.Offset() > size) __builtin_trap();
  }
  try {
    (void)vsu::jet::sql::ParseTableRule(text);
  } catch (const vsu::jet::sql::SqlError& e) {
    if (e.Offset() != std::string_view::npos && e.Offset() > size) __builtin_trap();
  }
  return 0;
}
