// Splitting a command line into arguments.
#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace vsu::platform {
namespace {

TEST(SplitCommandLineTest, FollowsTheSplittingRules) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> table = {
      {"", {}},
      {"   \t ", {}},
      {"prog V4Soft", {"prog", "V4Soft"}},
      {"prog  \t V4Data\r\na", {"prog", "V4Data", "a"}},           // runs of codes 1..32
      {"prog\x01V4Jxc\x1Fx", {"prog", "V4Jxc", "x"}},
      {"\"C:\\Program Files\\V.exe\" V4Elc", {"C:\\Program Files\\V.exe", "V4Elc"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},                        // quotes inside an argument
      {"prog \"\" V6Ass", {"prog", "V6Ass"}},                        // empty quoted: no argument
      {"prog \"\"\"\" x", {"prog", "x"}},                            // two empty pairs
      {"prog \"\"x", {"prog", "x"}},                                 // pair skipped at the start
      {"prog x\"\"", {"prog", "x"}},                                 // pair inside an argument
      {"prog \"unterminated rest", {"prog", "unterminated rest"}},
      {"prog \"", {"prog", ""}},                                     // a lone quote
      {"prog 澜拓 \"升级 程序\"", {"prog", "澜拓", "升级 程序"}},
      {std::string("prog a\0b", 8), {"prog", "a"}},                  // NUL ends the text
  };
  for (const auto& [text, expected] : table) {
    EXPECT_EQ(SplitCommandLine(text), expected) << text;
  }
}

}  // namespace
}  // namespace vsu::platform
