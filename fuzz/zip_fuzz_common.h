// Shared pieces of the ZIP decoder fuzz targets: the input split (a small
// header of parameters, then the compressed bytes) and a sink that, like the
// extractor's output step, refuses output past the declared size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zip/decoder.h"
#include "zip/zip_errors.h"

namespace vsu::zip::fuzz {

class BytesInput : public CompressedInput {
 public:
  BytesInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool NextByte(uint8_t& byte) override {
    if (pos_ >= size_) return false;
    byte = data_[pos_++];
    return true;
  }
  size_t Read(uint8_t* out, size_t n) override {
    size_t k = n < size_ - pos_ ? n : size_ - pos_;
    if (k) std::memcpy(out, data_ + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class LimitSink : public OutputSink {
 public:
  explicit LimitSink(uint64_t limit) : limit_(limit) {}
  void Put(const uint8_t* data, size_t n) override {
    if (bytes.size() + n > limit_) throw EBiggerThanUncompressed();
    bytes.insert(bytes.end(), data, data + n);
    blocks.push_back(n);
  }
  std::vector<uint8_t> bytes;
  std::vector<size_t> blocks;

 private:
  uint64_t limit_;
};

// The declared uncompressed size from the first three input bytes (at most
// 16 MiB, so one run stays quick); advances past them.
inline uint64_t TakeSize(const uint8_t*& data, size_t& size) {
  uint64_t v = 0;
  for (int i = 0; i < 3 && size > 0; ++i, ++data, --size) v |= uint64_t(*data) << (8 * i);
  return v;
}

inline uint8_t TakeByte(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace vsu::zip::fuzz
