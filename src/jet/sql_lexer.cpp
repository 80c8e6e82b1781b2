// sql_lexer.cpp — statement text to tokens; see sql_lexer.h.
#include "jet/sql_lexer.h"

namespace vsu::jet::sql {
namespace {

bool IsSpace(unsigned char c) { return c <= 0x20; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c >= 0x80;
}
bool IsWordChar(unsigned char c) { return IsWordStart(c) || IsDigit(c); }

[[noreturn]] void Fail(std::string_view text, size_t offset,
                       const std::string& what) {
  throw SqlError("Syntax error at character " +
                     std::to_string(CharacterPosition(text, offset)) + ": " +
                     what,
                 offset);
}

}  // namespace

size_t CharacterPosition(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  size_t chars = 0;
  for (size_t i = 0; i < offset; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  return chars + 1;
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  const size_t n = text.size();
  size_t i = 0;
  auto at = [&](size_t k) -> unsigned char {
    return k < n ? static_cast<unsigned char>(text[k]) : 0;
  };
  while (true) {
    while (i < n && IsSpace(at(i))) ++i;
    if (i >= n) break;
    const size_t start = i;
    const unsigned char c = at(i);
    Token tok;
    tok.offset = start;
    if (IsWordStart(c)) {
      while (i < n && IsWordChar(at(i))) ++i;
      tok.kind = TokenKind::kWord;
      tok.text = std::string(text.substr(start, i - start));
    } else if (IsDigit(c) || (c == '.' && IsDigit(at(i + 1)) &&
                              (tokens.empty() ||
                               tokens.back().kind == TokenKind::kSymbol))) {
      while (i < n && IsDigit(at(i))) ++i;
      if (at(i) == '.') {
        ++i;
        while (i < n && IsDigit(at(i))) ++i;
      }
      if (at(i) == 'e' || at(i) == 'E') {
        size_t k = i + 1;
        if (at(k) == '+' || at(k) == '-') ++k;
        if (IsDigit(at(k))) {
          i = k;
          while (i < n && IsDigit(at(i))) ++i;
        }
      }
      if (i < n && IsWordStart(at(i)))
        Fail(text, start, "malformed number");
      tok.kind = TokenKind::kNumber;
      tok.text = std::string(text.substr(start, i - start));
    } else if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close == std::string_view::npos)
        Fail(text, start, "missing \"]\" after name");
      tok.kind = TokenKind::kBracketName;
      tok.text = std::string(text.substr(i + 1, close - i - 1));
      if (tok.text.empty()) Fail(text, start, "empty name in brackets");
      i = close + 1;
    } else if (c == '\'' || c == '"') {
      const char quote = static_cast<char>(c);
      ++i;
      bool closed = false;
      while (i < n) {
        if (text[i] == quote) {
          if (at(i + 1) == static_cast<unsigned char>(quote)) {
            tok.text.push_back(quote);
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        tok.text.push_back(text[i]);
        ++i;
      }
      if (!closed) Fail(text, start, "missing closing quote");
      tok.kind = TokenKind::kString;
    } else if (c == ':' && IsWordStart(at(i + 1))) {
      ++i;
      const size_t name_start = i;
      while (i < n && IsWordChar(at(i))) ++i;
      tok.kind = TokenKind::kParameter;
      tok.text = std::string(text.substr(name_start, i - name_start));
    } else if (c == '#') {
      const size_t close = text.find('#', i + 1);
      if (close == std::string_view::npos)
        Fail(text, start, "missing closing \"#\" of a date");
      tok.kind = TokenKind::kDate;
      tok.text = std::string(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      static constexpr std::string_view kTwo[] = {"<>", "<=", ">=", "!="};
      bool matched = false;
      for (std::string_view two : kTwo) {
        if (text.substr(i, 2) == two) {
          tok.text = std::string(two);
          i += 2;
          matched = true;
          break;
        }
      }
      if (!matched) {
        static constexpr std::string_view kOne = "*,().;=<>-+";
        if (kOne.find(static_cast<char>(c)) == std::string_view::npos)
          Fail(text, start,
               "unexpected character \"" + std::string(1, static_cast<char>(c)) +
                   "\"");
        tok.text = std::string(1, static_cast<char>(c));
        ++i;
      }
      tok.kind = TokenKind::kSymbol;
    }
    tokens.push_back(std::move(tok));
  }
  Token end;
  end.kind = TokenKind::kEnd;
  end.offset = n;
  tokens.push_back(end);
  return tokens;
}

}  // namespace vsu::jet::sql
