// Tests of the General (legacy) text-key rules against the reference code
// tables (read from the shared folder at test time, never copied here), and
// of whole-key assembly against examples and an independent reference
// assembly written directly over those tables.
#include "jet/collation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace vsu::jet {
namespace {

// One reference line, parsed as the tables' README describes it.
struct RefCode {
  char cls = 'X';
  std::vector<uint8_t> inline_bytes;
  std::vector<uint8_t> extra_bytes;
  bool has_extra = false;
  std::vector<uint8_t> unprint;
  uint8_t modifier = 0;
  uint8_t flag = 0;
};

std::vector<uint8_t> HexBytes(std::string h) {
  if (h.size() % 2) h = "0" + h;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<std::string> SplitFields(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

RefCode ParseLine(const std::string& line) {
  RefCode r;
  r.cls = line.at(0);
  std::vector<std::string> f = SplitFields(line.substr(1));
  switch (r.cls) {
    case 'S': r.inline_bytes = HexBytes(f.at(0)); break;
    case 'I':
      r.inline_bytes = HexBytes(f.at(0));
      r.extra_bytes = HexBytes(f.at(1));
      r.has_extra = true;
      break;
    case 'U': r.unprint = HexBytes(f.at(0)); break;
    case 'P': r.modifier = HexBytes(f.at(0)).at(0); break;
    case 'Z':
      r.inline_bytes = HexBytes(f.at(0));
      if (!f.at(1).empty()) {
        r.extra_bytes = HexBytes(f.at(1));
        r.has_extra = true;
      }
      r.flag = f.at(2) == "1" ? 2 : 3;
      break;
    case 'X': break;
    default: ADD_FAILURE() << "unknown class in line " << line;
  }
  return r;
}

class Reference {
 public:
  Reference() {
    const std::string dir = std::string(VSU_SHARED_DIR) + "/jet/collation/";
    std::ifstream base(dir + "index_codes_genleg.txt");
    std::ifstream ext(dir + "index_codes_ext_genleg.txt");
    if (!base || !ext) {
      ADD_FAILURE() << "reference tables missing in " << dir;
      return;
    }
    std::string line;
    uint32_t unit = 0;
    while (std::getline(base, line)) codes_[unit++] = ParseLine(line);
    unit = 0x100;
    while (std::getline(ext, line)) {
      if (unit == 0xD800) unit = 0xE000;
      codes_[unit++] = ParseLine(line);
    }
  }
  bool loaded() const { return codes_.size() == 0x10000 - 0x800; }
  const RefCode& at(char16_t u) const { return codes_.at(u); }

  // Key body assembled straight from the reference tables.
  std::vector<uint8_t> Key(std::u16string s, bool asc) const {
    if (s.size() > 255) s.resize(255);
    while (!s.empty() && s.back() == u' ') s.pop_back();
    std::vector<uint8_t> out, extra, unprint, flags;
    bool extra_on = false;
    size_t extra_chars = 0, extra_prefix = 0, offset = 0;
    for (char16_t c : s) {
      const RefCode& r = at(c);
      size_t cur = offset;
      if (!r.inline_bytes.empty()) {
        out.insert(out.end(), r.inline_bytes.begin(), r.inline_bytes.end());
        ++offset;
      }
      if (r.cls == 'S' || r.cls == 'X') continue;
      if (r.has_extra || r.modifier) {
        extra_on = true;
        while (extra_chars < cur) {
          extra.push_back(2);
          ++extra_chars;
        }
        if (r.has_extra) {
          extra.insert(extra.end(), r.extra_bytes.begin(), r.extra_bytes.end());
          ++extra_chars;
        } else if (!extra.empty()) {
          extra.back() = static_cast<uint8_t>(extra.back() + r.modifier);
        } else {
          extra.push_back(r.modifier);
          extra_prefix = 1;
        }
      }
      if (!r.unprint.empty()) {
        size_t pos = extra_on ? extra.size() + (cur - extra_chars) - extra_prefix : cur;
        unsigned v = (7 + 4 * pos) | 0x8000;
        unprint.push_back(static_cast<uint8_t>(v >> 8));
        unprint.push_back(static_cast<uint8_t>(v));
        unprint.push_back(6);
        unprint.insert(unprint.end(), r.unprint.begin(), r.unprint.end());
      }
      if (r.flag) flags.push_back(r.flag);
    }
    out.push_back(1);
    while (!extra.empty() && extra.back() <= 2) extra.pop_back();
    out.insert(out.end(), extra.begin(), extra.end());
    if (!flags.empty() || !unprint.empty()) {
      out.push_back(1);
      out.push_back(1);
      if (!flags.empty()) {
        while (!flags.empty() && flags.back() == 3) flags.pop_back();
        for (size_t i = 0; i < flags.size(); i += 3) {
          uint8_t b = 0x80;
          for (size_t j = 0; j < 3 && i + j < flags.size(); ++j) b |= flags[i + j] << ((2 - j) * 2);
          out.push_back(b);
        }
        for (uint8_t b : {0xFF, 0x02, 0x80, 0xFF, 0x80}) out.push_back(b);
        if (!unprint.empty()) out.push_back(0xFF);
      }
      if (!unprint.empty()) {
        out.push_back(1);
        out.insert(out.end(), unprint.begin(), unprint.end());
      }
    }
    if (!asc) {
      out.push_back(0);
      for (auto& b : out) b = static_cast<uint8_t>(~b);
    }
    out.push_back(0);
    return out;
  }

 private:
  std::map<uint32_t, RefCode> codes_;
};

const Reference& Ref() {
  static Reference r;
  return r;
}

// The ranges our rules claim to describe (mirrors collation.h).
struct Range {
  char16_t lo, hi;
};
constexpr Range kCovered[] = {
    {0x0000, 0x00FF}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x1F00, 0x1FFF},
    {0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x218F}, {0x2460, 0x24FF},
    {0x25A0, 0x26FF}, {0x2E80, 0x2FDF}, {0x3000, 0x303F}, {0x3040, 0x30FF},
    {0x3100, 0x312F}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0xFE10, 0xFE1F}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF},
};

bool Covered(char16_t u) {
  for (const Range& r : kCovered)
    if (u >= r.lo && u <= r.hi) return true;
  return false;
}

CollationCode ExpectedCode(const RefCode& r) {
  CollationCode c;
  switch (r.cls) {
    case 'S': c.cls = CollationClass::kSimple; break;
    case 'I': c.cls = CollationClass::kInternational; break;
    case 'U': c.cls = CollationClass::kUnprintable; break;
    case 'P': c.cls = CollationClass::kUnprintableExt; break;
    case 'Z': c.cls = CollationClass::kInternationalExt; break;
    default: c.cls = CollationClass::kIgnored; break;
  }
  c.inline_len = static_cast<uint8_t>(r.inline_bytes.size());
  for (size_t i = 0; i < r.inline_bytes.size() && i < 2; ++i) c.inline_bytes[i] = r.inline_bytes[i];
  if (r.has_extra) c.extra = r.extra_bytes.at(0);
  if (!r.unprint.empty()) c.unprintable = r.unprint.at(0);
  c.modifier = r.modifier;
  c.flag = r.flag;
  return c;
}

std::string Hex(const std::vector<uint8_t>& v) {
  std::ostringstream s;
  for (uint8_t b : v) s << std::hex << (b < 16 ? "0" : "") << int(b) << ' ';
  return s.str();
}

TEST(Collation, EveryCoveredUnitMatchesTheReferenceTables) {
  ASSERT_TRUE(Ref().loaded());
  size_t checked = 0, mismatches = 0;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    if (!Covered(static_cast<char16_t>(u))) continue;
    const RefCode& r = Ref().at(static_cast<char16_t>(u));
    // The reference format allows multi-byte fields; our model holds at
    // most two inline bytes and one extra byte, so such a unit must not be
    // claimed as covered.
    ASSERT_LE(r.inline_bytes.size(), 2u) << std::hex << u;
    ASSERT_LE(r.extra_bytes.size(), 1u) << std::hex << u;
    std::optional<CollationCode> ours = GeneralLegacyCode(static_cast<char16_t>(u));
    ++checked;
    if (!ours || !(*ours == ExpectedCode(r))) {
      if (++mismatches < 20) ADD_FAILURE() << "U+" << std::hex << u << " differs from the reference";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(checked, 29000u);
}

TEST(Collation, UnitsOutsideOurRulesCannotBeDerived) {
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    if (Covered(static_cast<char16_t>(u))) continue;
    EXPECT_FALSE(GeneralLegacyCode(static_cast<char16_t>(u)).has_value()) << std::hex << u;
  }
  std::vector<uint8_t> out;
  char16_t bad = 0;
  // Hangul syllable and a surrogate pair: outside our rules.
  EXPECT_FALSE(AppendGeneralLegacyTextKey(u"A\uAC00", true, out, &bad));
  EXPECT_EQ(bad, u'\uAC00');
  EXPECT_FALSE(AppendGeneralLegacyTextKey(u"\U0001F600", true, out, &bad));
}

std::vector<uint8_t> Ours(std::u16string_view s, bool asc) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(AppendGeneralLegacyTextKey(s, asc, out));
  return out;
}

TEST(Collation, KnownKeys) {
  struct Case {
    std::u16string text;
    std::vector<uint8_t> key;  // ascending body
  };
  const Case cases[] = {
      // Case and width fold: ABC, abc and fullwidth ＡＢＣ share one key.
      {u"ABC", {0x4A, 0x4C, 0x4D, 0x01, 0x00}},
      {u"abc", {0x4A, 0x4C, 0x4D, 0x01, 0x00}},
      {u"\uFF21\uFF22\uFF23", {0x4A, 0x4C, 0x4D, 0x01, 0x00}},
      // Trailing spaces are not part of the key; an ideographic space is.
      {u"abc  ", {0x4A, 0x4C, 0x4D, 0x01, 0x00}},
      {u"a\u3000", {0x4A, 0x07, 0x01, 0x00}},
      // Digits and the space.
      {u"0 9", {0x36, 0x07, 0x48, 0x01, 0x00}},
      // Chinese quotation marks and the ellipsis (general punctuation).
      {u"\u201C\u4E2D\u201D\u2026", {0x2B, 0x3B, 0x9F, 0x3D, 0x2B, 0x3C, 0x34, 0xB9, 0x01, 0x00}},
      // Ideographs: 2-byte codes in code-point order; extension A adds nothing.
      {u"\u4E00", {0x9F, 0x02, 0x01, 0x00}},
      {u"\u4E2D\u56FD", {0x9F, 0x3D, 0xA8, 0x43, 0x01, 0x00}},
      {u"\u4E2D\u3400", {0x9F, 0x3D, 0x01, 0x00}},
      // An accent after an unaccented letter: a placeholder, then the accent.
      {u"a\u00E4", {0x4A, 0x4A, 0x01, 0x02, 0x13, 0x00}},
      // An accent followed by plain letters: trailing placeholders are trimmed.
      {u"\u00E4a", {0x4A, 0x4A, 0x01, 0x13, 0x00}},
      // Voiced kana: extra byte 3; its plain flag (3) is trimmed, leaving
      // only the flags suffix.
      {u"\u3058", {0x7F, 0x13, 0x01, 0x03, 0x01, 0x01, 0xFF, 0x02, 0x80, 0xFF, 0x80, 0x00}},
      // Small kana: flag 2 packed as 0x80 | 2 << 4.
      {u"\u3041", {0x7F, 0x02, 0x01, 0x01, 0x01, 0xA0, 0xFF, 0x02, 0x80, 0xFF, 0x80, 0x00}},
      // Katakana equals hiragana.
      {u"\u30B8", {0x7F, 0x13, 0x01, 0x03, 0x01, 0x01, 0xFF, 0x02, 0x80, 0xFF, 0x80, 0x00}},
      // Unprintable after one character: record (7 + 4*1) | 0x8000, 06, code.
      {u"a\u0001", {0x4A, 0x01, 0x01, 0x01, 0x01, 0x80, 0x0B, 0x06, 0x03, 0x00}},
      // A modifier adds to the placeholder of the character before it.
      {u"\u0430\u0483", {0x79, 0x2F, 0x01, 0x96, 0x00}},
      // A leading modifier starts the extra bytes and does not count as a
      // position for a following unprintable.
      {u"\u0483\u0001", {0x01, 0x94, 0x01, 0x01, 0x01, 0x80, 0x07, 0x06, 0x03, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Ours(c.text, true)), Hex(c.key));
    EXPECT_EQ(Hex(Ours(c.text, true)), Hex(Ref().Key(c.text, true)));
  }
}

TEST(Collation, DescendingInvertsTheBodyAndDoublesTheTerminator) {
  // ABC descending: ~(4A 4C 4D 01 00) then 00.
  EXPECT_EQ(Hex(Ours(u"ABC", false)), Hex({0xB5, 0xB3, 0xB2, 0xFE, 0xFF, 0x00}));
}

TEST(Collation, LongTextIsCutTo255Units) {
  std::u16string a(300, u'a'), b(255, u'a');
  EXPECT_EQ(Ours(a, true), Ours(b, true));
}

// Whole keys of random strings drawn from the covered ranges, with a bias to
// the classes that produce extra bytes, flags and unprintable records, agree
// with the reference assembly in both directions.
TEST(Collation, RandomStringsMatchTheReferenceAssembly) {
  ASSERT_TRUE(Ref().loaded());
  std::vector<char16_t> interesting, all;
  for (const Range& r : kCovered) {
    for (uint32_t u = r.lo; u <= r.hi; ++u) {
      all.push_back(static_cast<char16_t>(u));
      char cls = Ref().at(static_cast<char16_t>(u)).cls;
      if (cls != 'S' && cls != 'X') interesting.push_back(static_cast<char16_t>(u));
    }
  }
  std::mt19937 rng(12345);
  for (int i = 0; i < 5000; ++i) {
    std::u16string s;
    const int len = static_cast<int>(rng() % 12);
    for (int j = 0; j < len; ++j) {
      const auto& pool = (rng() % 3 == 0) ? all : interesting;
      s.push_back(pool[rng() % pool.size()]);
    }
    if (rng() % 4 == 0) s += u"  ";
    for (bool asc : {true, false}) {
      ASSERT_EQ(Hex(Ours(s, asc)), Hex(Ref().Key(s, asc))) << "case " << i;
    }
  }
}

}  // namespace
}  // namespace vsu::jet
