// collation.h: text index keys of the "General" (legacy) sort order, the
// order every Access 2000-2003 database uses for its text columns (LCID
// 1033, sort-order version 0).
//
// Jet turns a text value into a byte string whose plain unsigned byte order
// is the sort order: case, width and kana type are folded away.  Each UTF-16
// unit has a class (ignored, simple, international, unprintable, a modifier
// of the previous extra byte, or an international kana with a 2-bit flag)
// and up to two "inline" bytes plus an optional "extra" byte.  This file owns
// our own compact description of those codes (ranges, arithmetic runs,
// aliases to an earlier range, and the ideograph ordinal sequence with its
// few gaps) and the assembly of a whole key from them.
//
// Invariants:
// - Coverage is explicit.  A unit outside the ranges we describe yields
//   std::nullopt, and a key containing one is reported as not derivable;
//   callers must then treat the stored key as unverifiable, never as right
//   or wrong.
// - Covered: U+0000-U+00FF, Greek U+0370-U+03FF and U+1F00-U+1FFF,
//   Cyrillic U+0400-U+052F, general punctuation U+2000-U+206F, currency
//   symbols U+20A0-U+20CF, letterlike symbols and number forms
//   U+2100-U+218F, enclosed alphanumerics U+2460-U+24FF, geometric shapes
//   and miscellaneous symbols U+25A0-U+26FF, CJK and Kangxi radicals
//   U+2E80-U+2FDF, CJK symbols and punctuation U+3000-U+303F, kana
//   U+3040-U+30FF and U+31F0-U+31FF, bopomofo U+3100-U+312F, CJK ideographs
//   U+3400-U+4DBF and U+4E00-U+9FFF, compatibility ideographs
//   U+F900-U+FAFF, vertical forms U+FE10-U+FE1F, CJK compatibility forms
//   U+FE30-U+FE4F, halfwidth and fullwidth forms U+FF00-U+FFEF.
//   Surrogates are never covered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vsu::jet {

enum class CollationClass : uint8_t {
  kIgnored,           // contributes nothing
  kSimple,            // inline bytes only
  kInternational,     // inline bytes and an extra byte
  kUnprintable,       // no inline bytes; an "unprintable" record
  kUnprintableExt,    // adds a modifier to the previous extra byte
  kInternationalExt,  // inline bytes, optional extra byte, 2-bit flag (kana)
};

// The sort-key code of one UTF-16 unit.
struct CollationCode {
  CollationClass cls = CollationClass::kIgnored;
  uint8_t inline_len = 0;            // 0..2
  uint8_t inline_bytes[2] = {0, 0};
  uint8_t extra = 0;                 // kInternational(Ext); 0 = none
  uint8_t unprintable = 0;           // kUnprintable: its code
  uint8_t modifier = 0;              // kUnprintableExt: value added
  uint8_t flag = 0;                  // kInternationalExt: 2 or 3

  bool operator==(const CollationCode&) const = default;
};

// The General (legacy) code of one UTF-16 unit, or nullopt when our rules do
// not describe that unit.
std::optional<CollationCode> GeneralLegacyCode(char16_t unit);

// Longest text a key is built from, in UTF-16 units.
inline constexpr size_t kTextKeyMaxChars = 255;

// Appends the key body of a non-null text value for a General (legacy)
// column: everything after the column's 0x7F/0x80 flag byte, including the
// terminating 0x00.  The text is cut to 255 units and trailing spaces are
// dropped first.  Returns false (and leaves `out` unspecified past its old
// size) when a unit is not covered; `*uncovered` then receives that unit.
bool AppendGeneralLegacyTextKey(std::u16string_view text, bool ascending,
                                std::vector<uint8_t>& out,
                                char16_t* uncovered = nullptr);

}  // namespace vsu::jet
