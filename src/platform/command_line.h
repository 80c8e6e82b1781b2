// Splitting a command-line text into arguments, the way the updater (and the
// main application it restarts) read their own command line.
//
// Rules: arguments are separated by runs of characters with codes 1 to 32;
// a double quote starts or ends a quoted stretch in which those characters
// do not separate; the quotes themselves are removed; two adjacent double
// quotes standing where an argument would begin are skipped like
// separators, so an empty quoted argument is no argument. A NUL character
// ends the text. Works on UTF-8 and GBK bytes alike: every byte of a
// multi-byte character is above 32 and is never a quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vsu::platform {

// All arguments in order; element 0 is whatever the text starts with
// (normally the program's name).
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace vsu::platform
