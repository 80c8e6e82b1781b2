// text_rules.cpp — text equality, order and LIKE (see text_rules.h).
#include "jet/text_rules.h"

#include <string>
#include <utility>

#include "jet/collation.h"
#include "jet/text_codec.h"

namespace vsu::jet {
namespace {

// Simple case folding for the scripts the updater's data uses; the fallback
// when the General sort keys do not cover a text.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x178) return 0xFF;  // Y with diaeresis
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 &&
      c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: even/odd, except 0x139..0x148 and 0x179..0x17E
    // which pair odd/even.
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';       // full width
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';
  return c;
}

std::u16string FoldedWithoutTrailingSpaces(std::string_view s) {
  std::u16string units = Utf8ToUtf16(s);
  while (!units.empty() && units.back() == u' ') units.pop_back();
  for (char16_t& c : units) c = static_cast<char16_t>(FoldCase(c));
  return units;
}

// ---------------------------------------------------------------------------
// LIKE patterns

struct PatternItem {
  enum Kind { kAnyRun, kAnyOne, kDigit, kClass, kChar } kind = kChar;
  char16_t c = 0;
  bool negated = false;
  std::vector<std::pair<char16_t, char16_t>> ranges;  // kClass, folded

  bool Matches(char16_t x) const {
    switch (kind) {
      case kAnyOne: return true;
      case kDigit: return x >= u'0' && x <= u'9';
      case kChar: return x == c;
      case kClass: {
        bool in = false;
        for (const auto& [lo, hi] : ranges)
          if (x >= lo && x <= hi) in = true;
        return in != negated;
      }
      case kAnyRun: break;
    }
    return false;
  }
};

// The "]" that closes the class opened at `open`; a "]" right after the
// "[" (or after "[!") is a member.  npos when there is none: the "[" is
// then an ordinary character.
size_t ClassEnd(const std::u16string& p, size_t open) {
  size_t k = open + 1;
  if (k < p.size() && (p[k] == u'!' || p[k] == u'^')) ++k;
  if (k < p.size() && p[k] == u']') ++k;
  return k < p.size() ? p.find(u']', k) : std::u16string::npos;
}

std::vector<PatternItem> CompilePattern(const std::u16string& p, bool access) {
  std::vector<PatternItem> items;
  for (size_t i = 0; i < p.size(); ++i) {
    PatternItem it;
    const char16_t c = p[i];
    if (c == (access ? u'*' : u'%')) {
      it.kind = PatternItem::kAnyRun;
    } else if (c == (access ? u'?' : u'_')) {
      it.kind = PatternItem::kAnyOne;
    } else if (access && c == u'#') {
      it.kind = PatternItem::kDigit;
    } else if (c == u'[' && ClassEnd(p, i) != std::u16string::npos) {
      const size_t close = ClassEnd(p, i);
      size_t k = i + 1;
      it.kind = PatternItem::kClass;
      if (k < close && (p[k] == u'!' || p[k] == u'^') && k + 1 < close) {
        it.negated = true;
        ++k;
      }
      for (; k < close; ++k) {
        char16_t lo = static_cast<char16_t>(FoldCase(p[k])), hi = lo;
        if (k + 2 < close && p[k + 1] == u'-') {
          hi = static_cast<char16_t>(FoldCase(p[k + 2]));
          k += 2;
        }
        if (lo > hi) std::swap(lo, hi);
        it.ranges.emplace_back(lo, hi);
      }
      i = close;
    } else {
      it.c = static_cast<char16_t>(FoldCase(c));
    }
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace

TextKey MakeTextKey(std::string_view utf8) {
  TextKey key;
  const std::u16string units = Utf8ToUtf16(utf8);
  key.long_text = units.size() > kTextKeyMaxChars;
  if (AppendGeneralLegacyTextKey(units, /*ascending=*/true, key.bytes)) return key;
  key.uncovered = true;
  key.bytes.clear();
  for (char16_t c : FoldedWithoutTrailingSpaces(utf8)) {
    key.bytes.push_back(static_cast<uint8_t>(c >> 8));
    key.bytes.push_back(static_cast<uint8_t>(c));
  }
  return key;
}

std::string_view TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool TextEqualKeyed(std::string_view a, std::string_view b, const TextKey& kb) {
  a = TrimTrailingSpaces(a);
  b = TrimTrailingSpaces(b);
  if (a == b) return true;
  const TextKey ka = MakeTextKey(a);
  if (!ka.uncovered && !kb.uncovered && !ka.long_text && !kb.long_text)
    return ka.bytes == kb.bytes;
  return FoldedWithoutTrailingSpaces(a) == FoldedWithoutTrailingSpaces(b);
}

bool TextEqual(std::string_view a, std::string_view b) {
  return TextEqualKeyed(a, b, MakeTextKey(TrimTrailingSpaces(b)));
}

int TextCompare(std::string_view a, std::string_view b) {
  const TextKey ka = MakeTextKey(a), kb = MakeTextKey(b);
  const auto c = ka <=> kb;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool LikeMatch(std::string_view text, std::string_view pattern, bool access_wildcards) {
  std::u16string t = Utf8ToUtf16(text);
  for (char16_t& c : t) c = static_cast<char16_t>(FoldCase(c));
  const std::vector<PatternItem> p = CompilePattern(Utf8ToUtf16(pattern), access_wildcards);
  // Greedy matching with one remembered run to fall back to.
  size_t ti = 0, pi = 0;
  size_t star = std::string::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi].kind == PatternItem::kAnyRun) {
      star = pi++;
      star_t = ti;
    } else if (pi < p.size() && p[pi].Matches(t[ti])) {
      ++pi, ++ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++star_t;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == PatternItem::kAnyRun) ++pi;
  return pi == p.size();
}

}  // namespace vsu::jet
