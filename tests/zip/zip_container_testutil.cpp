// Helpers for the container tests (see zip_container_testutil.h).
#include "zip_container_testutil.h"

#include <zlib.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "common/code_page.h"
#include "zip/name_codec.h"

namespace vsu::zip::ztest {

namespace {
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Traditional PKWARE encryption (the writing side, for tests only).
class Encryptor {
 public:
  explicit Encryptor(const std::string& pw) {
    for (unsigned char c : pw) Update(c);
  }
  char Encrypt(unsigned char plain) {
    uint32_t t = (k2_ | 2u) & 0xFFFF;
    unsigned char ks = static_cast<unsigned char>((t * (t ^ 1u)) >> 8);
    Update(plain);
    return static_cast<char>(plain ^ ks);
  }

 private:
  static uint32_t CrcByte(uint32_t crc, unsigned char b) {
    uint32_t c = (crc ^ b) & 0xFF;
    for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c ^ (crc >> 8);
  }
  void Update(unsigned char c) {
    k0_ = CrcByte(k0_, c);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = CrcByte(k2_, static_cast<unsigned char>(k1_ >> 24));
  }
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};
}  // namespace

void InstallCp936() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetCp936Decoder([](std::string_view b) { return vsu::testing::GbkToUtf8(b); });
    SetCp936Encoder([](std::string_view t) { return vsu::testing::Utf8ToGbk(t); });
  });
}

std::string GbkToUtf8(const std::string& bytes) { return vsu::testing::GbkToUtf8(bytes); }

std::string Fixture(const std::string& name) {
  const char* env = std::getenv("VSU_SHARED_DIR");
  std::string base = env && *env ? env : VSU_SHARED_DIR;
  return base + "/fixtures/zip/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Crc32Of(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

Built BuildZip(const std::vector<BuildEntry>& entries, const BuildOptions& o) {
  Built b;
  b.bytes = o.prefix;
  struct Info {
    uint32_t crc, csize, usize, offset;
    uint16_t flags;
  };
  std::vector<Info> infos;
  for (const BuildEntry& e : entries) {
    Info in{};
    in.crc = e.use_crc_override ? e.crc_override : Crc32Of(e.data);
    std::string payload = e.method == 8 && !e.raw ? RawDeflate(e.data) : e.data;
    in.flags = e.flags;
    if (!e.password.empty()) {
      in.flags |= 1;
      Encryptor enc(e.password);
      std::string header(12, '\0');
      for (int i = 0; i < 11; ++i) header[i] = enc.Encrypt(static_cast<unsigned char>(i * 37 + 5));
      unsigned char check = (in.flags & 8) ? static_cast<unsigned char>(e.dos >> 8) : static_cast<unsigned char>(in.crc >> 24);
      header[11] = enc.Encrypt(check);
      std::string body;
      for (unsigned char c : payload) body += enc.Encrypt(c);
      payload = header + body;
    }
    in.csize = static_cast<uint32_t>(payload.size());
    in.usize = static_cast<uint32_t>(e.usize_override >= 0 ? e.usize_override : static_cast<int64_t>(e.data.size()));
    in.offset = static_cast<uint32_t>(b.bytes.size() - o.prefix.size());
    b.local_offsets.push_back(in.offset);
    std::string h;
    Put32(h, 0x04034B50);
    Put16(h, 20);
    Put16(h, in.flags);
    Put16(h, e.method);
    Put32(h, e.dos);
    Put32(h, in.crc);
    Put32(h, in.csize);
    Put32(h, in.usize);
    Put16(h, static_cast<uint32_t>(e.name.size()));
    Put16(h, 0);
    b.bytes += h + e.name + payload;
    infos.push_back(in);
  }
  b.central_offset = b.bytes.size() - o.prefix.size();
  std::vector<int> order = o.central_order;
  if (order.empty())
    for (size_t i = 0; i < entries.size(); ++i) order.push_back(static_cast<int>(i));
  if (o.duplicate_central >= 0) order.push_back(o.duplicate_central);
  std::string cd;
  for (int idx : order) {
    const BuildEntry& e = entries[static_cast<size_t>(idx)];
    const Info& in = infos[static_cast<size_t>(idx)];
    Put32(cd, 0x02014B50);
    Put16(cd, e.made_by);
    Put16(cd, 20);
    Put16(cd, in.flags);
    Put16(cd, e.method);
    Put32(cd, e.dos);
    Put32(cd, in.crc);
    Put32(cd, in.csize);
    Put32(cd, in.usize);
    Put16(cd, static_cast<uint32_t>(e.name.size()));
    Put16(cd, 0);
    Put16(cd, 0);
    Put16(cd, e.disk);
    Put16(cd, 0);
    Put32(cd, e.external);
    Put32(cd, in.offset);
    cd += e.name;
  }
  b.bytes += cd;
  if (!o.no_end_record) {
    std::string end;
    Put32(end, 0x06054B50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(order.size()));
    Put16(end, static_cast<uint32_t>(order.size()));
    Put32(end, static_cast<uint32_t>(cd.size()));
    Put32(end, static_cast<uint32_t>(b.central_offset));
    Put16(end, static_cast<uint32_t>(o.comment.size()));
    b.bytes += end + o.comment;
  }
  return b;
}

}  // namespace vsu::zip::ztest
