// MatchesPattern: the selection language of FilesList.
#include <gtest/gtest.h>

#include "zip/match_pattern.h"

namespace vsu::zip {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool match;
};

TEST(MatchesPattern, Table) {
  const Case cases[] = {
      // "*.*" needs a dot anywhere in directory and name.
      {"*.*", "a.txt", true},
      {"*.*", "docs.old\\readme", true},
      {"*.*", "readme", false},
      {"*.*", "bin\\tool", false},
      {"*.*", "a.", true},
      // No wildcards: the whole stored path, ASCII case ignored.
      {"readme", "readme", true},
      {"readme", "README", true},
      {"readme", "docs\\readme", false},
      {"docs\\readme", "DOCS\\ReadMe", true},
      // "*" alone and stars crossing separators.
      {"*", "", true},
      {"*", "any\\thing", true},
      {"*\\readme", "docs\\sub\\readme", true},
      {"data\\*", "data\\x.mdb", true},
      {"data\\*", "data", false},
      {"abc*", "abc", true},
      {"a*c", "abbbc", true},
      {"a*c", "abbbd", false},
      {"*.pud", "brand\\x.pud", true},
      {"*.pud", "brand\\x.pup", false},
      // "?" is exactly one character.
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a\\c", true},
      {"*?", "a", false},  // after the star, "?" takes the only character
      // Sets, ranges in either order, negation.
      {"<abc>x", "bx", true},
      {"<abc>x", "dx", false},
      {"<a-c>x", "cx", true},
      {"<c-a>x", "bx", true},
      {"<!a-c>x", "dx", true},
      {"<!a-c>x", "ax", false},
      {"<^a>x", "bx", true},
      {"f<0-9><0-9>.txt", "f42.txt", true},
      {"f<0-9><0-9>.txt", "f4x.txt", false},
      // Malformed sets never match.
      {"<>x", "x", false},
      {"<abc", "a", false},
      // A set right after a star limits what the star may cover.
      {"*<0-9>", "123", true},
      {"*<0-9>", "ab3", false},
      // Upper-case patterns and texts.
      {"*.TXT", "A.txt", true},
      {"A*", "abc", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.match) << "pattern " << c.pattern << " text " << c.text;
}

TEST(MatchesPattern, DetailedResults) {
  EXPECT_EQ(MatchPatternResult("abc", "abc"), MatchResult::kValid);
  EXPECT_EQ(MatchPatternResult("ab", "abc"), MatchResult::kPatternEnded);
  EXPECT_EQ(MatchPatternResult("abc", "ab"), MatchResult::kTextEnded);
  EXPECT_EQ(MatchPatternResult("<x>", "a"), MatchResult::kSetMismatch);
  EXPECT_EQ(MatchPatternResult("axc", "abc"), MatchResult::kLiteralMismatch);
  EXPECT_EQ(MatchPatternResult("<>", "a"), MatchResult::kMalformed);
  EXPECT_EQ(MatchPatternResult("*.x", "abc"), MatchResult::kTextEnded);
}

TEST(MatchesPattern, LongestStoredNamesAgainstTheCallersPatterns) {
  // A hostile archive may store 65535-byte names; the one-star patterns of
  // the callers stay linear on them.
  std::string dots;
  while (dots.size() < 65535) dots += "a.";
  std::string plain(65535, 'a');
  EXPECT_TRUE(MatchesPattern("*.*", dots));
  EXPECT_FALSE(MatchesPattern("*.*", plain));
  EXPECT_FALSE(MatchesPattern("*.pud", dots));
  EXPECT_TRUE(MatchesPattern("*.pud", dots + ".pud"));
}

}  // namespace
}  // namespace vsu::zip
