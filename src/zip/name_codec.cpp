// Decoding of stored entry names (see name_codec.h).
#include "zip/name_codec.h"

#include <algorithm>
#include <cstdint>

namespace vsu::zip {

namespace {
CodePageDecoder& Decoder() {
  static CodePageDecoder decoder;
  return decoder;
}

CodePageDecoder& Encoder() {
  static CodePageDecoder encoder;
  return encoder;
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
size_t Utf8SeqLen(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool IsLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length of the code page 936 character at s[i]: 2 for a lead byte with its
// trail byte, else 1.
size_t Cp936CharLen(std::string_view s, size_t i) {
  return i + 1 < s.size() && IsLeadByte(static_cast<uint8_t>(s[i])) && IsTrailByte(static_cast<uint8_t>(s[i + 1]))
             ? 2
             : 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The converter's text for one non-ASCII character, when it is exactly one
// non-ASCII character other than U+FFFD; `at` advances over it.
bool TakeOneChar(std::string_view text, size_t& at, std::string_view* out) {
  if (at >= text.size()) return false;
  const size_t n = Utf8SeqLen(text, at);
  if (n < 2) return false;  // ASCII or invalid
  const std::string_view c = text.substr(at, n);
  if (c == kReplacement) return false;
  *out = c;
  at += n;
  return true;
}

// The decoded name when the converter's text for the whole name matches its
// characters one for one (ASCII as it is, each other character as one
// non-ASCII character); empty optional otherwise.
bool MatchWhole(std::string_view bytes, std::string_view text, std::string* out) {
  size_t at = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t len = Cp936CharLen(bytes, i);
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      if (at >= text.size() || text[at] != bytes[i]) return false;
      *out += bytes[i];
      ++at;
    } else {
      std::string_view c;
      if (!TakeOneChar(text, at, &c)) return false;
      out->append(c);
    }
    i += len;
  }
  return at == text.size();
}

}  // namespace

void SetCp936Decoder(CodePageDecoder decoder) { Decoder() = std::move(decoder); }
bool HasCp936Decoder() { return static_cast<bool>(Decoder()); }

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SeqLen(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

void SetCp936Encoder(CodePageDecoder encoder) { Encoder() = std::move(encoder); }

std::string EncodeCp936(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) { ascii = false; break; }
  if (ascii || !Encoder()) return std::string(text);
  return Encoder()(text);
}

std::string DecodeCp936(std::string_view bytes) {
  bool ascii = true;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 0x80) { ascii = false; break; }
  if (ascii) return std::string(bytes);
  const CodePageDecoder& decode = Decoder();
  if (!decode) {
    bool utf8 = true;
    for (size_t i = 0; i < bytes.size() && utf8; i += std::max<size_t>(Utf8SeqLen(bytes, i), 1))
      utf8 = Utf8SeqLen(bytes, i) != 0;
    if (utf8) return std::string(bytes);
  }
  std::string out;
  // Usually the whole name converts in one call and matches character for
  // character; otherwise each character is converted on its own.
  if (decode && MatchWhole(bytes, decode(bytes), &out)) return out;
  out.clear();
  for (size_t i = 0; i < bytes.size();) {
    const size_t len = Cp936CharLen(bytes, i);
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      out += bytes[i];
    } else {
      std::string_view c;
      size_t at = 0;
      std::string text;
      if (decode) text = decode(bytes.substr(i, len));
      if (decode && TakeOneChar(text, at, &c) && at == text.size()) out.append(c);
      else out.append(kReplacement);
    }
    i += len;
  }
  return out;
}

}  // namespace vsu::zip
