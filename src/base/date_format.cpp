// The process's date format and the pattern renderer and reader; see
// date_format.h.
#include "base/date_format.h"

#include <array>

#include "base/ascii.h"

namespace vsu {
namespace {

DateFormat& Current() {
  static DateFormat format;
  return format;
}

void AppendNumber(std::string& out, int value, size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The order in which the short date pattern names year, month and day
// ("ymd", "dmy", ...); empty when it does not name all three.
std::string FieldOrder(std::string_view pattern) {
  std::string order;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    const char lower = AsciiLower(c);
    if ((lower == 'y' || lower == 'm' || lower == 'd') &&
        order.find(lower) == std::string::npos) {
      order.push_back(lower);
    }
  }
  return order.size() == 3 ? order : std::string();
}

// Reads a run of 1..`max_digits` digits at `text`; advances past it.
std::optional<int> TakeNumber(std::string_view& text, size_t max_digits, size_t* digits) {
  size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  if (n == 0 || n > max_digits) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(n);
  if (digits != nullptr) *digits = n;
  return value;
}

// Reads the date part at the start of `text` (already trimmed on the left)
// and advances past it.
std::optional<DateTime> TakeDate(std::string_view& text, const DateFormat& format) {
  const std::string order = FieldOrder(format.short_date_format);
  if (order.empty()) return std::nullopt;
  DateTime out;
  for (size_t k = 0; k < 3; ++k) {
    if (k > 0) {
      if (text.empty() || text.front() != format.date_separator) return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    const auto value = TakeNumber(text, order[k] == 'y' ? 4 : 2, &digits);
    if (!value) return std::nullopt;
    switch (order[k]) {
      case 'y':
        if (digits == 3) return std::nullopt;
        out.year = digits == 4 ? *value : (*value < 50 ? 2000 + *value : 1900 + *value);
        break;
      case 'm':
        out.month = *value;
        break;
      default:
        out.day = *value;
        break;
    }
  }
  out.hour = out.minute = out.second = out.millisecond = 0;
  return out;
}

}  // namespace

const DateFormat& ProcessDateFormat() { return Current(); }

void SetProcessDateFormat(const DateFormat& format) { Current() = format; }

std::string FormatDatePattern(std::string_view pattern, const DateTime& value,
                              char date_separator) {
  std::string out;
  bool after_hour = false;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? pattern.size() : close;
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end == pattern.size() ? end : end + 1;
      continue;
    }
    const char lower = AsciiLower(c);
    if (lower != 'y' && lower != 'm' && lower != 'd' && lower != 'h' && lower != 'n' &&
        lower != 's') {
      out.push_back(c == '/' ? date_separator : c);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && AsciiLower(pattern[i + run]) == lower) ++run;
    const size_t width = run >= 2 ? 2 : 1;
    switch (lower) {
      case 'y':
        if (run >= 3) {
          AppendNumber(out, value.year, 4);
        } else {
          AppendNumber(out, value.year % 100, 2);
        }
        break;
      case 'm':
        AppendNumber(out, after_hour ? value.minute : value.month, width);
        break;
      case 'd':
        AppendNumber(out, value.day, width);
        break;
      case 'h':
        AppendNumber(out, value.hour, width);
        break;
      case 'n':
        AppendNumber(out, value.minute, width);
        break;
      default:
        AppendNumber(out, value.second, width);
        break;
    }
    after_hour = lower == 'h';
    i += run;
  }
  return out;
}

std::string DateToStr(const DateTime& value, const DateFormat& format) {
  return FormatDatePattern(format.short_date_format, value, format.date_separator);
}

std::string DateTimeToStr(const DateTime& value, const DateFormat& format) {
  std::string out = DateToStr(value, format);
  if (value.hour != 0 || value.minute != 0 || value.second != 0) {
    out.push_back(' ');
    out += FormatDatePattern(format.long_time_format, value, format.date_separator);
  }
  return out;
}

std::optional<DateTime> StrToDate(std::string_view text, const DateFormat& format) {
  text = TrimBlanks(text);
  auto date = TakeDate(text, format);
  if (!date || !text.empty() || !IsValid(*date)) return std::nullopt;
  return date;
}

std::optional<DateTime> StrToDateTime(std::string_view text, const DateFormat& format) {
  text = TrimBlanks(text);
  auto value = TakeDate(text, format);
  if (!value) return std::nullopt;
  if (!text.empty()) {
    if (!IsBlank(text.front())) return std::nullopt;
    text = TrimBlanks(text);
    std::array<int, 3> parts = {0, 0, 0};
    size_t count = 0;
    for (;;) {
      const auto part = TakeNumber(text, 2, nullptr);
      if (!part) return std::nullopt;
      parts[count++] = *part;
      if (text.empty() || count == parts.size()) break;
      if (text.front() != ':') return std::nullopt;
      text.remove_prefix(1);
    }
    if (count < 2 || !text.empty()) return std::nullopt;
    value->hour = parts[0];
    value->minute = parts[1];
    value->second = parts[2];
  }
  if (!IsValid(*value)) return std::nullopt;
  return value;
}

}  // namespace vsu
