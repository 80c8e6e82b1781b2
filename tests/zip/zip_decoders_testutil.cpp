// Test helpers for the entry decoders (see zip_decoders_testutil.h).
#include "zip_decoders_testutil.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zip/crc32.h"
#include "zip/explode.h"
#include "zip/inflate.h"
#include "zip/pk_crypt.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"
#include "zip/zip_errors.h"

namespace vsu::zip::dectest {
namespace {

uint16_t Le16(const std::vector<uint8_t>& b, size_t p) {
  if (p + 2 > b.size()) throw std::runtime_error("archive too short");
  return static_cast<uint16_t>(b[p] | b[p + 1] << 8);
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t p) {
  if (p + 4 > b.size()) throw std::runtime_error("archive too short");
  return uint32_t(b[p]) | uint32_t(b[p + 1]) << 8 | uint32_t(b[p + 2]) << 16 |
         uint32_t(b[p + 3]) << 24;
}

}  // namespace

std::string FixturePath(const std::string& name) {
  const char* env = std::getenv("VSU_SHARED_DIR");
  std::string root = env ? env : VSU_SHARED_DIR;
  return root + "/fixtures/zip/" + name;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<RawEntry> ReadArchive(const std::string& path) {
  std::vector<uint8_t> b = ReadFileBytes(path);
  if (b.size() < 22) throw std::runtime_error("not an archive: " + path);
  size_t eocd = std::string::npos;
  for (size_t p = b.size() - 22 + 1; p-- > 0;) {
    if (Le32(b, p) == 0x06054B50u) {
      eocd = p;
      break;
    }
  }
  if (eocd == std::string::npos) throw std::runtime_error("no end record: " + path);
  uint16_t count = Le16(b, eocd + 10);
  size_t cd = Le32(b, eocd + 16);
  std::vector<RawEntry> out;
  for (uint16_t i = 0; i < count; ++i) {
    if (Le32(b, cd) != 0x02014B50u) throw std::runtime_error("bad central header: " + path);
    RawEntry e;
    e.flags = Le16(b, cd + 8);
    e.method = Le16(b, cd + 10);
    e.dos_date_time = Le32(b, cd + 12);
    e.crc32 = Le32(b, cd + 16);
    e.compressed_size = Le32(b, cd + 20);
    e.uncompressed_size = Le32(b, cd + 24);
    uint16_t name_len = Le16(b, cd + 28), extra_len = Le16(b, cd + 30), comment_len = Le16(b, cd + 32);
    size_t local = Le32(b, cd + 42);
    e.name.assign(reinterpret_cast<const char*>(&b[cd + 46]), name_len);
    if (Le32(b, local) != 0x04034B50u) throw std::runtime_error("bad local header: " + path);
    size_t data = local + 30 + Le16(b, local + 26) + Le16(b, local + 28);
    if (data + e.compressed_size > b.size()) throw std::runtime_error("data past end: " + path);
    e.data.assign(b.begin() + static_cast<long>(data),
                  b.begin() + static_cast<long>(data + e.compressed_size));
    out.push_back(std::move(e));
    cd += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

bool MemoryInput::NextByte(uint8_t& byte) {
  if (pos_ >= data_.size()) return false;
  byte = data_[pos_++];
  return true;
}

size_t MemoryInput::Read(uint8_t* out, size_t n) {
  size_t k = std::min({n, chunk_, data_.size() - pos_});
  if (k) std::memcpy(out, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

void CollectSink::Put(const uint8_t* data, size_t n) {
  if (bytes.size() + n > limit_) throw EBiggerThanUncompressed();
  bytes.insert(bytes.end(), data, data + n);
  block_sizes.push_back(n);
}

std::vector<uint8_t> DecodeEntry(const RawEntry& e, const std::string* password) {
  std::vector<uint8_t> data = e.data;
  if (e.flags & 1u) {
    if (!password) throw std::runtime_error("entry is encrypted");
    if (data.size() < kEncryptionHeaderSize) throw std::runtime_error("no encryption header");
    TraditionalDecryptor d(*password);
    if (!DecryptEncryptionHeader(d, data.data(), EncryptionCheckByte(e.flags, e.dos_date_time, e.crc32))) {
      throw std::runtime_error("wrong password");
    }
    data.erase(data.begin(), data.begin() + kEncryptionHeaderSize);
    d.Decrypt(data.data(), data.size());
  }
  uint64_t csize = data.size();
  MemoryInput in(std::move(data));
  CollectSink sink(e.uncompressed_size);
  switch (e.method) {
    case 0: {
      std::vector<uint8_t> buf(32768);
      size_t k;
      while ((k = in.Read(buf.data(), buf.size())) > 0) sink.Put(buf.data(), k);
      break;
    }
    case 1: Unshrink(in, sink, e.uncompressed_size); break;
    case 2: case 3: case 4: case 5:
      Unreduce(in, sink, e.uncompressed_size, e.method - 1);
      break;
    case 6: Explode(in, sink, e.uncompressed_size, ImplodeParams::FromFlags(e.flags)); break;
    case 8: Inflate(in, sink, csize, e.uncompressed_size, e.crc32); break;
    default: throw std::runtime_error("method not handled here");
  }
  return std::move(sink.bytes);
}

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------

std::string Sha256Hex(const std::vector<uint8_t>& data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<uint8_t> m = data;
  uint64_t bit_len = uint64_t(data.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bit_len >> (8 * i)));
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t off = 0; off < m.size(); off += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = uint32_t(m[off + 4 * i]) << 24 | uint32_t(m[off + 4 * i + 1]) << 16 |
             uint32_t(m[off + 4 * i + 2]) << 8 | m[off + 4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (uint32_t v : h) {
    for (int i = 28; i >= 0; i -= 4) out.push_back(hex[(v >> i) & 15]);
  }
  return out;
}

std::map<std::string, std::string> ExpectedSha256(const std::string& archive) {
  std::ifstream f(FixturePath("expected/" + archive + ".tsv"));
  if (!f) throw std::runtime_error("no expected listing for " + archive);
  std::map<std::string, std::string> out;
  std::string line;
  std::getline(f, line);  // header
  while (std::getline(f, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    if (cols.size() < 8 || cols[7].size() != 64) continue;
    std::string raw;
    for (size_t i = 0; i + 1 < cols[1].size(); i += 2) {
      raw.push_back(static_cast<char>(std::stoi(cols[1].substr(i, 2), nullptr, 16)));
    }
    out[raw] = cols[7];
  }
  return out;
}

}  // namespace vsu::zip::dectest
