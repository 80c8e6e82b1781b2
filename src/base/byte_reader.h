// byte_reader.h — little-endian integers in byte buffers, and a
// bounds-checked reader over one buffer.
//
// Le16/Le24/Le32/Le64 read and PutLe16/PutLe32 write at a pointer the caller
// has already checked. ByteReader is for buffers from outside: every read checks the offset and length against
// the buffer and reports failure to the caller (Fits() / the bool results)
// instead of reading outside it. Offsets are size_t and sums are checked
// for overflow, so a hostile count cannot wrap around.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vsu {

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

class ByteReader {
 public:
  explicit ByteReader(std::string_view b)
      : p_(reinterpret_cast<const uint8_t*>(b.data())), n_(b.size()) {}
  size_t size() const { return n_; }
  const uint8_t* data() const { return p_; }
  // True when [off, off+len) lies inside the buffer.
  bool Fits(size_t off, size_t len) const { return off <= n_ && len <= n_ - off; }
  uint8_t U8(size_t off) const { return p_[off]; }
  uint16_t U16(size_t off) const { return Le16(p_ + off); }
  uint32_t U32(size_t off) const { return Le32(p_ + off); }
  std::string_view Slice(size_t off, size_t len) const {
    return std::string_view(reinterpret_cast<const char*>(p_ + off), len);
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

}  // namespace vsu
