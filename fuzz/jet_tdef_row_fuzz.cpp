// jet_tdef_row_fuzz.cpp — libFuzzer target over table definitions and rows.
//
// Input: a 2-byte little-endian length L, then L bytes of table definition
// (as the reader assembles it from its pages), then one row. The definition
// is decoded; when it is accepted the row is decoded against it, with long
// values resolved in a small synthetic database image whose pages are the
// input's bytes again. Damage must end in a JetError.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"
#include "jet/row.h"
#include "jet/table_def.h"

namespace {

// A Jet 4 header page whose masked region unmasks to zeros.
std::vector<uint8_t> Image(const uint8_t* data, size_t size) {
  std::vector<uint8_t> img(vsu::jet::kPageSize * 4, 0);
  img[1] = 1;
  std::memcpy(&img[4], "Standard Jet DB", 16);
  img[0x14] = 1;
  const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  vsu::jet::Rc4Apply(key, std::span<uint8_t>(&img[0x18], 128));
  // Pages 1..3 hold the input, so long-value pointers can reach real bytes.
  for (size_t p = 1; p < 4; ++p)
    std::memcpy(&img[p * vsu::jet::kPageSize], data, std::min<size_t>(size, vsu::jet::kPageSize));
  return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::jet;
  if (size < 2) return 0;
  size_t len = vsu::Le16(data);
  if (len > size - 2) len = size - 2;
  std::string_view tdef(reinterpret_cast<const char*>(data + 2), len);
  std::string_view row(reinterpret_cast<const char*>(data + 2 + len), size - 2 - len);
  try {
    TableDef def = DecodeTableDef(tdef, "fuzz.mdb", 2);
    auto file = PageFile::FromBytes("fuzz.mdb", Image(data, size));
    RowDecoder dec(*file, def);
    std::vector<Value> out;
    dec.Decode(row, out, RowId{1, 0});
  } catch (const JetError&) {
  }
  return 0;
}
