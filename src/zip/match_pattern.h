// Wildcard matching of entry paths against the selection patterns.
//
// Language: "*" any run (also empty, also across "\"), "?" one character,
// "<...>" a set of single characters and ranges ("a-f" or "f-a"), negated by
// a leading "!" or "^"; anything else matches itself. Both texts are
// lower-cased (ASCII A-Z only) before matching. "*" alone matches everything.
//
// Invariants: matching reads only within both strings and ends for every
// input (the star search only moves forward through the text).
#pragma once

#include <string>

namespace vsu::zip {

enum class MatchResult { kValid = 1, kPatternEnded = 2, kTextEnded = 3, kSetMismatch = 4,
                         kLiteralMismatch = 5, kMalformed = 6 };

bool MatchesPattern(const std::string& pattern, const std::string& text);
// The detailed result (kValid is the only match).
MatchResult MatchPatternResult(const std::string& pattern, const std::string& text);

// ASCII lower case of a text (A-Z only).
std::string LowerAscii(const std::string& s);

}  // namespace vsu::zip
