// Date-to-text and text-to-date conversions in the process's date format.
#include "form/date_format.h"

#include <cstdio>
#include <vector>

#include "base/ascii.h"

namespace vsu::form {
namespace {

std::string Pad(int value, int width) {
  char buf[16];
  // "%0*d" pads with zeros to `width`, so Pad(7, 2) is "07" and Pad(2024, 4) is "2024".
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}



}  // namespace

std::string DateFormat::DateToStr(const vsu::DateTime& value) const {
  std::string out;
  const std::string& f = ShortDateFormat;
  for (size_t i = 0; i < f.size();) {
    const char c = AsciiLower(f[i]);
    if (c == 'y' || c == 'm' || c == 'd') {
      size_t n = 0;
      while (i + n < f.size() && AsciiLower(f[i + n]) == c) ++n;
      if (c == 'y') {
        // A run of one or two y's writes the last two digits (2024 gives "24"); a longer run
        // writes four.
        out += n <= 2 ? Pad(value.year % 100, 2) : Pad(value.year, 4);
      } else {
        const int v = c == 'm' ? value.month : value.day;
        // A single m or d writes no leading zero (3 gives "3"); a run of two or more gives "03".
        out += n >= 2 ? Pad(v, 2) : std::to_string(v);
      }
      i += n;
    } else if (f[i] == '/') {
      // Only '/' in the pattern becomes the separator; other characters are copied unchanged.
      out += DateSeparator;
      ++i;
    } else {
      out += f[i];
      ++i;
    }
  }
  return out;
}

std::string DateFormat::DateTimeToStr(const vsu::DateTime& value) const {
  std::string out = DateToStr(value);
  // Midnight means hour, minute and second are all zero; milliseconds are not checked.
  if (value.hour != 0 || value.minute != 0 || value.second != 0) {
    out += " " + Pad(value.hour, 2) + ":" + Pad(value.minute, 2) + ":" + Pad(value.second, 2);
  }
  return out;
}

std::optional<vsu::DateTime> DateFormat::StrToDate(const std::string& text) const {
  // Order of the three fields as the pattern names them.
  std::vector<char> order;
  // Each letter counts once, at its first appearance, so "yyyy/m/d" gives y, m, d. A pattern that
  // lacks one of the three letters fails below.
  for (size_t i = 0; i < ShortDateFormat.size(); ++i) {
    const char c = AsciiLower(ShortDateFormat[i]);
    if ((c == 'y' || c == 'm' || c == 'd') &&
        (order.empty() || order.back() != c)) {
      bool seen = false;
      for (char o : order) seen = seen || o == c;
      if (!seen) order.push_back(c);
    }
  }
  if (order.size() != 3) return std::nullopt;

  // Trim blanks, then split at the separator into three runs of digits.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  // Starts with one empty run, and each separator opens a new one. With '-', "2024-3-5" gives
  // three runs. Two separators in a row leave an empty run, which fails below.
  std::vector<std::string> parts(1);
  for (size_t i = b; i < e; ++i) {
    const char c = text[i];
    if (c == DateSeparator) {
      parts.emplace_back();
    } else if (c >= '0' && c <= '9') {
      parts.back() += c;
    } else {
      return std::nullopt;
    }
  }
  if (parts.size() != 3) return std::nullopt;
  vsu::DateTime out{};
  out.hour = out.minute = out.second = out.millisecond = 0;
  for (size_t k = 0; k < 3; ++k) {
    const std::string& p = parts[k];
    // Allowing at most four digits also keeps std::stoi within int range.
    if (p.empty() || p.size() > 4) return std::nullopt;
    const int v = std::stoi(p);
    switch (order[k]) {
      case 'y':
        if (p.size() <= 2) {
          // One or two digits: 0 to 49 become 2000 to 2049 and 50 to 99 become 1900 to 1999, so
          // "5" is 2005. Three-digit years are rejected.
          out.year = v < 50 ? 2000 + v : 1900 + v;
        } else if (p.size() == 4) {
          out.year = v;
        } else {
          return std::nullopt;
        }
        break;
      case 'm':
        if (p.size() > 2) return std::nullopt;
        out.month = v;
        break;
      default:
        if (p.size() > 2) return std::nullopt;
        out.day = v;
        break;
    }
  }
  // vsu::IsValid decides whether the day and month fit the year.
  if (!vsu::IsValid(out)) return std::nullopt;
  return out;
}

}  // namespace vsu::form
