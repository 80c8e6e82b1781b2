// The private-profile ("INI") text format as Windows reads and writes it,
// on raw bytes, so that every implementation handles the same files alike.
//
// A file is lines ending in CR LF (a lone LF is accepted). "[name]" starts a
// section; "key=value" lines belong to the section above them. Blanks
// around names and values are ignored; a value standing in one pair of
// matching quotes (" or ') loses them. Section and key names are compared
// without regard to ASCII case, character by character in code page 936,
// so a double-byte character's trail byte is never folded. The first
// matching section and the first matching key in it count.
//
// Updating keeps every other byte of the file as it was: the key's line is
// replaced, or a line is added after the section's last entry, or the
// section is added at the end of the file; new lines end in CR LF. Each
// platform's WriteProfileText puts the updated text on disk through
// replace_file.h: a complete new file beside the old one, then the swap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vsu::platform {

// The value of `key` in `section`, or nothing when either is missing.
std::optional<std::string> ProfileLookup(std::string_view content, std::string_view section,
                                         std::string_view key);

// `content` with `key` in `section` set to `value`.
std::string ProfileUpdate(std::string_view content, std::string_view section,
                          std::string_view key, std::string_view value);

// Cuts `bytes` (code page 936) to at most `max` bytes without splitting a
// double-byte character.
std::string CutGbk(std::string_view bytes, size_t max);

// Compares two code page 936 names without regard to ASCII case.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

}  // namespace vsu::platform
