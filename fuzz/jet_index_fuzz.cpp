// jet_index_fuzz.cpp: libFuzzer target for the index page parser, the
// B-tree reader and the text-key assembly.
//
// Input: a 4-byte little-endian root page number, then up to 80 pages that
// become pages 1.. of an image behind a synthetic Jet 4 header page (plain,
// no password, no page encoding), so pages 1.. of a real file keep their
// numbers.  The reader walks the tree from the root, and every page is also
// parsed on its own.  The same bytes, read as UTF-16 units, are turned into
// text keys in both directions.  Damage must end in JetCorruptError, never
// a crash or a hang.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "jet/collation.h"
#include "jet/index_page.h"
#include "jet/index_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace {

std::vector<uint8_t> HeaderPage() {
  std::vector<uint8_t> p(vsu::jet::kPageSize, 0);
  p[1] = 0x01;
  std::memcpy(&p[4], "Standard Jet DB", 16);
  p[0x14] = 1;
  // The masked region holds the mask itself: it unmasks to all zeros (no
  // page key, no password, creation date 0).
  const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  vsu::jet::Rc4Apply(key, std::span<uint8_t>(&p[0x18], 128));
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::jet;
  static const std::vector<uint8_t> header = HeaderPage();

  if (size < 4) return 0;
  const uint32_t root = vsu::Le32(data);
  const uint8_t* body = data + 4;
  const size_t body_size = size - 4;
  const size_t pages = std::min<size_t>(80, (body_size + kPageSize - 1) / kPageSize);
  std::vector<uint8_t> image = header;
  image.resize(kPageSize * (pages + 2), 0);
  std::memcpy(image.data() + kPageSize, body, std::min(body_size, pages * kPageSize));

  for (size_t n = 1; n <= pages; ++n) {
    try {
      IndexPage p = ParseIndexPage(std::span<const uint8_t>(image.data() + n * kPageSize, kPageSize),
                                   static_cast<uint32_t>(n), "fuzz");
      for (size_t i = 1; i < p.entries.size(); ++i) {
        CompareIndexEntries(p.entries[i - 1].key, p.entries[i - 1].row, p.entries[i].key,
                            p.entries[i].row);
      }
    } catch (const JetCorruptError&) {
    }
  }

  try {
    auto file = PageFile::FromBytes("fuzz", image, 8);
    IndexReader reader(*file, root, 0);
    IndexWalkEntry e;
    size_t n = 0;
    while (reader.Next(e)) {
      if (++n > 1000000) __builtin_trap();  // a walk can never be this long
    }
  } catch (const JetError&) {
  }

  std::u16string text;
  for (size_t i = 0; i + 1 < size && text.size() < 400; i += 2) {
    text.push_back(static_cast<char16_t>(vsu::Le16(data + i)));
  }
  std::vector<uint8_t> key;
  AppendGeneralLegacyTextKey(text, true, key);
  key.clear();
  AppendGeneralLegacyTextKey(text, false, key);
  return 0;
}
