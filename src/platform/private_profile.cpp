// Private-profile text lookup and update; see private_profile.h.
#include "platform/private_profile.h"

#include <vector>

#include "base/ascii.h"

namespace vsu::platform {
namespace {

// In code page 936 a byte in 0x81..0xFE starts a double-byte character; the byte after it is the
// trail byte.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// CR and LF are not blanks; TrimBlanks drops a trailing CR separately, so a stray CR never ends up
// in a name or value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}


// One line of the file: [begin, end) without its line end, and where the
// next line starts.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? content.size() : nl;
    // A CR just before the LF is left out of the line: "a=1\r\n" gives [0,3) with next 5. A last
    // line without LF ends at the content's end; empty content gives no lines.
    if (end > pos && content[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

// A section header's name, when the line is one.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  // A header without ']' still counts, its name being the rest of the line: "[ main" gives "main".
  if (close == std::string_view::npos) return TrimBlanks(line.substr(1));
  // Text after ']' is ignored: "[main] x" gives "main".
  return TrimBlanks(line.substr(1, close - 1));
}

// Splits "key=value" into trimmed key and raw value; false for other lines.
bool SplitEntry(std::string_view line, std::string_view* key, std::string_view* value) {
  // Only the first '=' splits, so "a=b=c" has key "a" and value "b=c".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = TrimBlanks(line.substr(0, eq));
  *value = TrimBlanks(line.substr(eq + 1));
  return true;
}

struct SectionSpan {
  size_t header;      // index of the header line
  size_t last_entry;  // index of the last non-blank line of the section
  size_t end;         // index of the first line after the section
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view content,
                                       std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(content.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (!name || !ProfileNamesEqual(*name, TrimBlanks(section))) continue;
    // last_entry starts at the header, so a section with only blank lines gets new keys right
    // after its header; end defaults to the line count for the file's last section.
    SectionSpan span{i, i, lines.size()};
    for (size_t j = i + 1; j < lines.size(); ++j) {
      std::string_view text = content.substr(lines[j].begin, lines[j].end - lines[j].begin);
      // Any header ends the section, even one with the same name, so only the first matching
      // section is searched.
      if (SectionName(text)) {
        span.end = j;
        break;
      }
      // Every non-blank line counts, including lines without '=', so a new key goes after them
      // too.
      if (!TrimBlanks(text).empty()) span.last_entry = j;
    }
    return span;
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<Line>& lines, std::string_view content,
                              const SectionSpan& span, std::string_view key) {
  // Lines without '=' are skipped; the first matching key wins and later duplicates stay
  // untouched.
  for (size_t j = span.header + 1; j < span.end; ++j) {
    std::string_view k, v;
    if (SplitEntry(content.substr(lines[j].begin, lines[j].end - lines[j].begin), &k, &v) &&
        ProfileNamesEqual(k, TrimBlanks(key))) {
      return j;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
  // ASCII folding keeps byte length, so names of different sizes never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    // A lead byte and its trail byte are compared exactly, never folded; a lead byte in the last
    // position falls through to the single-byte rule.
    if (IsLeadByte(ca) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> ProfileLookup(std::string_view content, std::string_view section,
                                         std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const auto span = FindSection(lines, content, section);
  if (!span) return std::nullopt;
  const auto at = FindKey(lines, content, *span, key);
  if (!at) return std::nullopt;
  std::string_view k, v;
  // The result is not checked because FindKey already matched this line as an entry.
  SplitEntry(content.substr(lines[*at].begin, lines[*at].end - lines[*at].begin), &k, &v);
  // One pair of matching quotes is removed: "a b" in double quotes gives a b, while a value
  // starting with " and ending with ' keeps both.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return std::string(v);
}

std::string ProfileUpdate(std::string_view content, std::string_view section,
                          std::string_view key, std::string_view value) {
  const std::vector<Line> lines = SplitLines(content);
  // The key is written trimmed and the value exactly as given, with no quotes added.
  const std::string entry = std::string(TrimBlanks(key)) + "=" + std::string(value);
  const auto span = FindSection(lines, content, section);
  std::string out;
  if (!span) {
    out.assign(content);
    // A file whose last line lacks a line end gets CR LF first so the new header starts its own
    // line; an empty file gets the section at its start.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += "[" + std::string(TrimBlanks(section)) + "]\r\n" + entry + "\r\n";
    return out;
  }
  if (const auto at = FindKey(lines, content, *span, key)) {
    const Line& l = lines[*at];
    // Only the old line's bytes [begin, end) are swapped, so its own line end, CR LF or LF, stays.
    out.assign(content.substr(0, l.begin));
    out += entry;
    out.append(content.substr(l.end));
    return out;
  }
  // Insert after the section's last entry (or its header).
  const Line& l = lines[span->last_entry];
  // Copies through the end of the last entry's line; blank lines after it stay after the new
  // entry.
  out.assign(content.substr(0, l.next));
  if (content[l.next - 1] != '\n') out += "\r\n";  // the last line had no line end
  out += entry + "\r\n";
  out.append(content.substr(l.next));
  return out;
}

std::string CutGbk(std::string_view bytes, size_t max) {
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t width =
        IsLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    // Example: for bytes A, lead, trail, B with max 2, the pair would end at 3, so only A is kept;
    // with max 3, A and the pair are kept.
    if (i + width > max) break;
    i += width;
  }
  return std::string(bytes.substr(0, i));
}

}  // namespace vsu::platform
