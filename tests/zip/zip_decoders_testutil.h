// Test helpers for the entry decoders: a minimal archive walker (central
// directory, then each local header) that feeds the decoders directly,
// in-memory inputs and sinks, SHA-256, and the fixtures' expected checksums.
// Test-only; everything lives in vsu::zip::dectest so that other helpers of
// this folder cannot clash with it.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "zip/decoder.h"

namespace vsu::zip::dectest {

std::string FixturePath(const std::string& name);  // fixtures/zip/<name>
std::vector<uint8_t> ReadFileBytes(const std::string& path);

struct RawEntry {
  std::string name;  // raw name bytes
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dos_date_time = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  std::vector<uint8_t> data;  // the entry's data as stored (encryption header included)
};

// Every entry of a plain (single-part, non-Zip64) archive.
std::vector<RawEntry> ReadArchive(const std::string& path);

// A CompressedInput over bytes; `chunk` limits what one Read gives back.
class MemoryInput : public CompressedInput {
 public:
  explicit MemoryInput(std::vector<uint8_t> data, size_t chunk = 1u << 20)
      : data_(std::move(data)), chunk_(chunk) {}
  bool NextByte(uint8_t& byte) override;
  size_t Read(uint8_t* out, size_t n) override;
  size_t position() const { return pos_; }

 private:
  std::vector<uint8_t> data_;
  size_t chunk_;
  size_t pos_ = 0;
};

// Collects output and, like the extractor's output step, refuses to grow
// past the declared size (throws EBiggerThanUncompressed).
class CollectSink : public OutputSink {
 public:
  explicit CollectSink(uint64_t limit = UINT64_MAX) : limit_(limit) {}
  void Put(const uint8_t* data, size_t n) override;
  std::vector<uint8_t> bytes;
  std::vector<size_t> block_sizes;

 private:
  uint64_t limit_;
};

// Decodes an entry with the method's decoder (decrypting first when
// `password` is given). Throws what the decoder throws.
std::vector<uint8_t> DecodeEntry(const RawEntry& e, const std::string* password = nullptr);

std::string Sha256Hex(const std::vector<uint8_t>& data);

// expected/<archive>.tsv: raw name bytes -> sha256 (rows with a checksum).
std::map<std::string, std::string> ExpectedSha256(const std::string& archive);

}  // namespace vsu::zip::dectest
