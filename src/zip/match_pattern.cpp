// Wildcard matching of entry paths (see match_pattern.h).
#include "zip/match_pattern.h"

#include <bitset>

namespace vsu::zip {

namespace {

using R = MatchResult;

struct CharSet {
  std::bitset<256> bits;
  bool negated = false;
  bool Contains(unsigned char c) const { return bits.test(c) != negated; }
};

// Parses the set whose "<" is at pat[p]. On success returns true with `end`
// at the closing ">"; on a malformed set returns false.
bool ParseSet(const std::string& pat, size_t p, CharSet& set, size_t& end) {
  size_t q = p + 1;
  const size_t n = pat.size();
  if (q >= n) return false;
  if (pat[q] == '!' || pat[q] == '^') {
    set.negated = true;
    ++q;
  }
  if (q >= n || pat[q] == '>') return false;  // "<>" is malformed
  while (q < n && pat[q] != '>') {
    unsigned char a = static_cast<unsigned char>(pat[q]);
    if (q + 2 < n && pat[q + 1] == '-' && pat[q + 2] != '>') {
      unsigned char b = static_cast<unsigned char>(pat[q + 2]);
      unsigned char lo = a < b ? a : b, hi = a < b ? b : a;
      for (unsigned c = lo; c <= hi; ++c) set.bits.set(c);
      q += 3;
    } else {
      set.bits.set(a);
      ++q;
    }
  }
  if (q >= n) return false;
  end = q;
  return true;
}

R Match(const std::string& pat, size_t p, const std::string& text, size_t t);

R StarSearch(const std::string& pat, size_t p, const std::string& text, size_t t, const CharSet* set) {
  const size_t pn = pat.size(), tn = text.size();
  while (p < pn && (pat[p] == '*' || pat[p] == '?')) {
    if (pat[p] == '?') {
      if (t < tn) ++t;
      else break;
    }
    ++p;
  }
  if (t >= tn) return R::kTextEnded;
  if (p >= pn) return R::kValid;
  for (; t < tn; ++t) {
    R r = R::kTextEnded;
    if (pat[p] == text[t] || pat[p] == '<') {
      r = Match(pat, p, text, t);
      if (r == R::kValid) return r;
    }
    if (set && !set->Contains(static_cast<unsigned char>(text[t]))) return R::kTextEnded;
  }
  return R::kTextEnded;
}

R Match(const std::string& pat, size_t p, const std::string& text, size_t t) {
  const size_t pn = pat.size(), tn = text.size();
  while (p < pn) {
    if (t >= tn) return (pat[p] == '*' && p == pn - 1) ? R::kValid : R::kTextEnded;
    const char c = pat[p];
    if (c == '*') {
      CharSet set;
      const CharSet* active = nullptr;
      if (p + 1 < pn && pat[p + 1] == '<') {
        size_t end;
        if (!ParseSet(pat, p + 1, set, end)) return R::kTextEnded;
        active = &set;
      }
      return StarSearch(pat, p, text, t, active);
    }
    if (c == '<') {
      CharSet set;
      size_t end;
      if (!ParseSet(pat, p, set, end)) return R::kMalformed;
      if (!set.Contains(static_cast<unsigned char>(text[t]))) return R::kSetMismatch;
      p = end;
    } else if (c != '?' && c != text[t]) {
      return R::kLiteralMismatch;
    }
    ++p;
    ++t;
  }
  return t >= tn ? R::kValid : R::kPatternEnded;
}

}  // namespace

std::string LowerAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

MatchResult MatchPatternResult(const std::string& pattern, const std::string& text) {
  std::string p = LowerAscii(pattern), t = LowerAscii(text);
  if (p == "*") return R::kValid;
  return Match(p, 0, t, 0);
}

bool MatchesPattern(const std::string& pattern, const std::string& text) {
  return MatchPatternResult(pattern, text) == R::kValid;
}

}  // namespace vsu::zip
