// Decoding of stored entry names (see name_codec.h).
#include "zip/name_codec.h"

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
  if (Decoder()) return SanitizeUtf8(Decoder()(bytes));
  return SanitizeUtf8(bytes);
}

}  // namespace vsu::zip
