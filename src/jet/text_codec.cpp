// text_codec.cpp — Jet text (UCS-2LE, compressed unicode) to UTF-8.
#include "jet/text_codec.h"

#include <cstdint>

namespace vsu::jet {

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Decodes UTF-16LE units from raw[i..end) (even count) into out, pairing
// surrogates; `i` advances. Stops early at a 0x0000 unit when `stop_at_nul`.
void Utf16Run(const uint8_t* p, size_t n_units, std::string& out) {
  for (size_t k = 0; k < n_units; ++k) {
    char32_t u = char32_t(p[2 * k] | p[2 * k + 1] << 8);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n_units) {
      char32_t v = char32_t(p[2 * k + 2] | p[2 * k + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), out);
        ++k;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(u, out);
  }
}

}  // namespace

void DecodeUtf16Le(std::string_view raw, std::string& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
  size_t units = raw.size() / 2;
  out.reserve(out.size() + raw.size());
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
  // two-byte units; in two-byte mode a 0x0000 unit... is not possible
  // (such a unit cannot be told from the toggle), so a 0x00 byte at a unit
  // boundary switches back.
  out.reserve(out.size() + n);
  size_t i = 2;
  bool compressed = true;
  while (i < n) {
    if (p[i] == 0) {
      compressed = !compressed;
      ++i;
      continue;
    }
    if (compressed) {
      AppendUtf8(p[i], out);
      ++i;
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
