// jet_image_fuzz.cpp — libFuzzer target over whole database images: the
// header and password decoding, RC4 page decoding, the catalog, table
// definitions, usage maps, scans, rows, overflow rows and long values.
//
// The input is the file image itself (a trailing partial page is cut so
// that most inputs get past the size check). Every table is scanned to the
// end. Damage must end in a JetError, never a crash, a hang or a runaway
// allocation.
#include <cstdint>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::jet;
  std::vector<uint8_t> image(data, data + size);
  if (image.size() > kPageSize) image.resize(image.size() / kPageSize * kPageSize);
  try {
    auto db = Database::Open(PageFile::FromBytes("fuzz.mdb", std::move(image), 8), std::string("pw"));
    for (const auto& name : db->TableNames(true)) {
      try {
        TableScan scan = db->Scan(db->GetTable(name));
        while (scan.Next()) {
        }
      } catch (const JetError&) {
      }
    }
  } catch (const JetError&) {
  }
  return 0;
}
