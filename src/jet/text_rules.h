// text_rules.h — Jet's rules for comparing texts: equality, order and LIKE.
//
// Texts are UTF-8 as the row decoder yields them.
//   - Equality folds case, width and kana type and ignores trailing spaces
//     (never leading ones).
//   - Order follows the General (legacy) sort keys of collation.h; a text
//     with a character those keys do not cover sorts after every keyed
//     text, by its case-folded UTF-16 units.
//   - LIKE matches the whole text, case-insensitively, in one of two
//     wildcard dialects (statement text or Access's stored queries).
// Everything here is pure: no file, no locale, no state between calls.
//
// Equality and order are decided apart: equality compares the sort keys
// only when both texts are keyed completely (every character covered, no
// longer than kTextKeyMaxChars) and otherwise the case-folded texts in
// full, so two long texts that differ after the keyed prefix are never
// equal; order compares the keys, which may call such texts tied.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vsu::jet {

// A text's place in Jet's order: the General (legacy) key when our rules
// cover every character, else the folded code points after all keyed texts.
struct TextKey {
  bool uncovered = false;
  std::vector<uint8_t> bytes;
  bool long_text = false;  // longer than the keyed prefix
  auto operator<=>(const TextKey& o) const {
    if (uncovered != o.uncovered) return uncovered <=> o.uncovered;
    return bytes <=> o.bytes;
  }
};

TextKey MakeTextKey(std::string_view utf8);

// The text without its trailing spaces (U+0020 only).
std::string_view TrimTrailingSpaces(std::string_view s);

// Jet's text equality: case- and width-insensitive, trailing spaces ignored.
bool TextEqual(std::string_view a, std::string_view b);
// TextEqual with the key of `b` already made by MakeTextKey of `b` without
// its trailing spaces (a literal compared with every row).
bool TextEqualKeyed(std::string_view a, std::string_view b, const TextKey& kb);
// Jet's text order: negative, zero or positive.
int TextCompare(std::string_view a, std::string_view b);
// Jet's LIKE, case-insensitive, over the whole text.  Statement wildcards:
// % any run, _ one character; Access's (stored queries): * ? and # (a
// digit).  Both: [abc], [a-z], [!a-z] (or [^a-z]).
bool LikeMatch(std::string_view text, std::string_view pattern, bool access_wildcards);

}  // namespace vsu::jet
