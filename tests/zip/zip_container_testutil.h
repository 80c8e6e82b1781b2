// Helpers for the container tests: file I/O, the code page 936 name
// conversion installed for the component, and a writer of small archives
// with a precise layout (order of headers, offsets, names, flags, damage).
// Temporary folders: common/temp_dir.h.
#pragma once

// Tests build entries with designated initializers and leave the rest at
// their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsu::zip::ztest {

// Installs the code page 936 converters (common/code_page.h) once per
// process.
void InstallCp936();

std::string Fixture(const std::string& name);  // VSU_SHARED_DIR/fixtures/zip/<name>
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

struct BuildEntry {
  std::string name;           // raw stored name bytes ("/" separators as stored)
  std::string data;           // plain content
  uint16_t method = 0;        // 0 stored, 8 deflated (compressed here)
  uint32_t dos = 0x5A8C6B2A;  // 2025-04-12 13:25:20
  uint16_t flags = 0;
  uint16_t made_by = 0x0314;  // Unix host, version 2.0
  uint32_t external = 0x81A40000;  // -rw-r--r-- (Unix mode in the high word)
  uint32_t crc_override = 0;
  bool use_crc_override = false;
  std::string password;       // traditional encryption when not empty
  uint16_t disk = 0;
  int64_t usize_override = -1;  // declared uncompressed size, when >= 0
  bool raw = false;             // `data` is written as it is, whatever the method
};

struct BuildOptions {
  std::vector<int> central_order;  // indexes into entries; empty: in order
  std::string prefix;              // bytes before the first local header (offsets not adjusted)
  std::string comment;             // archive comment
  int duplicate_central = -1;      // write this entry's central header twice
  bool no_end_record = false;
};

struct Built {
  std::string bytes;
  std::vector<uint64_t> local_offsets;
  uint64_t central_offset = 0;
};

Built BuildZip(const std::vector<BuildEntry>& entries, const BuildOptions& options = {});
uint32_t Crc32Of(const std::string& data);

}  // namespace vsu::zip::ztest
