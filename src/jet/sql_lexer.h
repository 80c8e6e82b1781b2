// sql_lexer.h — tokens of the Jet SQL statement texts the engine accepts.
//
// Owns the splitting of a statement text into tokens.  The lexer knows no
// keywords: words come out as identifiers and the parser compares them
// case-insensitively, so "SELECT", "select" and "Select" are one word while
// "[select]" is always a name.
//
// Token forms:
//   word        letters, digits, "_" and any byte >= 0x80 (UTF-8 text such as
//               Chinese table names), not starting with a digit
//   [name]      anything up to the next "]"; the brackets are not part of it
//   'text'      single-quoted string, "''" inside stands for one quote;
//   "text"      double-quoted string, the same with '""'
//   number      digits with an optional fraction and exponent
//   #date#      a date literal, the text between the "#" signs
//   :name       a named parameter, bound to a value when the statement runs
//   symbols     * , ( ) . ; = <> != < > <= >= - +
// Any byte <= 0x20 (blank, tab, CR, LF and other control characters) parts
// tokens.  Every token keeps the byte offset where it starts; errors name the
// character position (1-based, counted in UTF-8 characters).
//
// Invariant: Tokenize either returns a list ending in one End token or throws
// SqlError; it never reads past the text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace vsu::jet::sql {

// A statement that cannot be read: syntax, unknown names, type clashes found
// while planning.  `Offset` is the byte offset in the statement text, or
// npos when the fault has no place.
class SqlError : public vsu::Exception {
 public:
  SqlError(const std::string& message, size_t offset = std::string::npos)
      : vsu::Exception(message), offset_(offset) {}
  size_t Offset() const { return offset_; }

 private:
  size_t offset_;
};

enum class TokenKind {
  kEnd,
  kWord,         // bare identifier or keyword
  kBracketName,  // [name]
  kString,       // 'text' or "text", quotes removed and doubled quotes undone
  kNumber,
  kDate,         // #...#, text between the signs
  kParameter,    // :name, the name without the colon
  kSymbol,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;
  size_t offset = 0;  // byte offset in the statement text
};

std::vector<Token> Tokenize(std::string_view text);

// The 1-based character position of byte `offset` in UTF-8 `text`.
size_t CharacterPosition(std::string_view text, size_t offset);

}  // namespace vsu::jet::sql
