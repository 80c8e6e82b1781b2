// text_codec.cpp — Jet text (UCS-2LE, compressed unicode) to UTF-8.
#include "jet/text_codec.h"

#include <cstdint>

#include "base/byte_reader.h"

namespace vsu::jet {

namespace {

// Writes the UTF-8 form of `cp` at `d`; returns the end.
inline char* PutUtf8(char32_t cp, char* d) {
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

// Appends `n_units` UTF-16LE units at `p` as UTF-8, pairing surrogates;
// an unpaired surrogate becomes U+FFFD. Each unit yields at most 3 bytes
// (a pair: 4 bytes for 2 units), so 3 bytes per unit bound the output.
void Utf16Run(const uint8_t* p, size_t n_units, std::string& out) {
  size_t at = out.size();
  out.resize(at + 3 * n_units);
  char* d = out.data() + at;
  for (size_t k = 0; k < n_units; ++k) {
    char32_t u = Le16(p + 2 * k);
    if (u < 0x80) {
      *d++ = static_cast<char>(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n_units) {
      char32_t v = Le16(p + 2 * k + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        d = PutUtf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), d);
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    d = PutUtf8(u, d);
  }
  out.resize(static_cast<size_t>(d - out.data()));
}

// Appends bytes 0x01..0xFF as the characters U+0001..U+00FF.
void Latin1Run(const uint8_t* p, size_t n, std::string& out) {
  size_t at = out.size();
  out.resize(at + 2 * n);
  char* d = out.data() + at;
  for (size_t k = 0; k < n; ++k) d = PutUtf8(p[k], d);
  out.resize(static_cast<size_t>(d - out.data()));
}

}  // namespace

void AppendUtf8(char32_t cp, std::string& out) {
  char buf[4];
  out.append(buf, static_cast<size_t>(PutUtf8(cp, buf) - buf));
}

void DecodeUtf16Le(std::string_view raw, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
  size_t units = raw.size() / 2;
  Utf16Run(p, units, out);
  if (raw.size() % 2) AppendUtf8(0xFFFD, out);
}

void DecodeJetText(std::string_view raw, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
  size_t n = raw.size();
  if (n < 2 || p[0] != 0xFF || p[1] != 0xFE) {
    DecodeUtf16Le(raw, out);
    return;
  }
  // Compressed: one byte per character until a 0x00 byte switches to
  // two-byte units; there, a 0x00 byte at a unit boundary switches back
  // (so units of the form U+xx00 cannot occur in such a segment).
  size_t i = 2;
  bool compressed = true;
  while (i < n) {
    if (p[i] == 0) {
      compressed = !compressed;
      ++i;
      continue;
    }
    if (compressed) {
      size_t start = i;
      while (i < n && p[i] != 0) ++i;
      Latin1Run(p + start, i - start, out);
    } else {
      // Gather the run of two-byte units up to the next toggle.
      size_t start = i;
      while (i + 1 < n && p[i] != 0) i += 2;
      size_t units = (i - start) / 2;
      Utf16Run(p + start, units, out);
      if (i + 1 >= n && i < n) {  // dangling odd byte
        if (p[i] != 0) AppendUtf8(0xFFFD, out);
        ++i;
      }
    }
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i < s.size()) {
    uint32_t c = p[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace vsu::jet
