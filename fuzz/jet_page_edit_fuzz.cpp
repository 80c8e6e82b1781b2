// jet_page_edit_fuzz.cpp — libFuzzer target over the writer's page edits.
//
// Input: one page image (the first 4096 bytes; shorter input is padded with
// zeros; byte 0 is forced to the data page type), then operation bytes. The
// page is edited as the writer edits pages read from a file: delete a slot,
// append or replace a row of a few bytes; page 1 of a small in-memory
// database holds a copy of the image as a usage-map row holder, whose row 0
// is edited as a map. Damage must end in a JetError; every page an edit
// writes keeps its free-space field exact.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/data_page_edit.h"
#include "jet/jet_error.h"
#include "jet/page_writer.h"
#include "jet/usage_map_edit.h"

namespace {

using namespace vsu::jet;

// Pages in memory; allocation appends.
class MemoryPages : public PageWriter {
 public:
  explicit MemoryPages(std::vector<uint8_t> page1) {
    pages_[0] = std::vector<uint8_t>(kPageSize, 0);
    pages_[1] = std::move(page1);
    pages_[2] = std::vector<uint8_t>(kPageSize, 0);
  }
  uint32_t AllocatePage() override {
    const uint32_t n = PageCount();
    if (n > 64) throw JetUsageError("fuzz", "too many pages");
    pages_[n] = std::vector<uint8_t>(kPageSize, 0);
    return n;
  }
  void FreePage(uint32_t) override {}
  std::vector<uint8_t> ReadPageForWrite(uint32_t page) override {
    auto it = pages_.find(page);
    if (it == pages_.end()) throw JetCorruptError("fuzz", page, "no such page");
    return it->second;
  }
  void WritePage(uint32_t page, std::span<const uint8_t> bytes) override {
    pages_[page].assign(bytes.begin(), bytes.end());
    if (bytes[0] == static_cast<uint8_t>(PageType::kData)) CheckFreeSpace(pages_[page]);
  }
  uint32_t PageCount() const override { return static_cast<uint32_t>(pages_.size()); }

  static void CheckFreeSpace(const std::vector<uint8_t>& p) {
    const uint32_t n = vsu::Le16(p.data() + 12);
    uint32_t lowest = kPageSize;
    for (uint32_t i = 0; i < n; ++i) lowest = std::min<uint32_t>(lowest, vsu::Le16(p.data() + 14 + 2 * i) & 0x1FFF);
    if (vsu::Le16(p.data() + 2) != lowest - (14 + 2 * n)) std::abort();
  }

 private:
  std::map<uint32_t, std::vector<uint8_t>> pages_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> page(kPageSize, 0);
  std::memcpy(page.data(), data, std::min<size_t>(size, kPageSize));
  page[0] = static_cast<uint8_t>(PageType::kData);
  const uint8_t* ops = size > kPageSize ? data + kPageSize : nullptr;
  const size_t nops = size > kPageSize ? size - kPageSize : 0;
  std::vector<uint8_t> work = page;
  for (size_t i = 0; i + 1 < nops; i += 2) {
    const uint8_t op = ops[i] % 3, arg = ops[i + 1];
    try {
      bool changed = true;
      if (op == 0) {
        DeleteRow(work, arg, "fuzz", 9);
      } else if (op == 1) {
        changed = AppendRow(work, std::string(arg, 'a'), "fuzz", 9).has_value();
      } else {
        changed = ReplaceRow(work, static_cast<uint8_t>(arg % 8), std::string(arg, 'b'), "fuzz", 9);
      }
      if (changed) MemoryPages::CheckFreeSpace(work);
    } catch (const JetError&) {
      work = page;
    }
  }
  try {
    MemoryPages w(page);
    for (size_t i = 0; i + 1 < nops; i += 2) {
      const uint32_t target = uint32_t(ops[i]) * 97 + ops[i + 1];
      SetMapBit(w, RowId{1, 0}, target, (ops[i] & 1) != 0, false, "fuzz");
      (void)ReadMapPages(w, RowId{1, 0}, "fuzz");
    }
  } catch (const JetError&) {
  }
  return 0;
}
