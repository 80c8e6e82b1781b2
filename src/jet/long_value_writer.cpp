// long_value_writer.cpp — writing and deleting LVAL rows.
#include "jet/long_value_writer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/byte_reader.h"
#include "jet/data_page_edit.h"
#include "jet/jet_error.h"
#include "jet/usage_map_edit.h"

namespace vsu::jet {

namespace {
constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSingleRow = 0x40000000u;
constexpr uint32_t kLengthMask = 0x3FFFFFFFu;
constexpr uint32_t kChainStampOffset = 8;

std::string Header(uint32_t word, RowId first) {
  std::string h(12, '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  PutLe32(p, word);
  p[4] = first.row;
  p[5] = static_cast<uint8_t>(first.page);
  p[6] = static_cast<uint8_t>(first.page >> 8);
  p[7] = static_cast<uint8_t>(first.page >> 16);
  return h;
}

void TrackPage(PageWriter& w, const ColumnDef& c, uint32_t page, bool append_page, const std::string& file) {
  if (!c.lv_owned_map.is_null()) AddPageToMap(w, c.lv_owned_map, page, file);
  if (append_page && !c.lv_free_map.is_null()) AddPageToMap(w, c.lv_free_map, page, file);
}

RowId PutSingleRow(PageWriter& w, const ColumnDef& c, std::string_view data, const std::string& file) {
  if (!c.lv_free_map.is_null()) {
    std::vector<uint32_t> free_pages = ReadMapPages(w, c.lv_free_map, file);
    for (uint32_t pg : free_pages) {
      if (pg >= w.PageCount()) continue;
      std::vector<uint8_t> page = w.ReadPageForWrite(pg);
      if (page[0] != static_cast<uint8_t>(PageType::kData) ||
          std::memcmp(page.data() + kDataOwnerOffset, kLongValuePageTag, 4) != 0)
        continue;
      if (auto slot = AppendRow(page, data, file, pg)) {
        w.WritePage(pg, page);
        return RowId{pg, *slot};
      }
      RemovePageFromMap(w, c.lv_free_map, pg, file);  // full: no longer the append page
    }
  }
  const uint32_t pg = w.AllocatePage();
  std::vector<uint8_t> page = NewLongValuePage();
  auto slot = AppendRow(page, data, file, pg);
  w.WritePage(pg, page);
  TrackPage(w, c, pg, true, file);
  return RowId{pg, *slot};
}

}  // namespace

std::string InlineLongValueField(std::string_view data) {
  std::string f = Header(kInline | static_cast<uint32_t>(data.size()), RowId{});
  f.append(data);
  return f;
}

std::string WriteLongValue(PageWriter& w, const ColumnDef& c, std::string_view data, const std::string& file) {
  if (data.size() > kLengthMask) throw JetUsageError(file, "column " + c.name + ": the value is too long");
  if (data.size() <= kLongValueSingleRowMax)
    return Header(kSingleRow | static_cast<uint32_t>(data.size()), PutSingleRow(w, c, data, file));
  // Chain: allocate every page first so each row can point at the next.
  const size_t chunks = (data.size() + kLongValueChunk - 1) / kLongValueChunk;
  std::vector<uint32_t> pages;
  for (size_t i = 0; i < chunks; ++i) pages.push_back(w.AllocatePage());
  for (size_t i = 0; i < chunks; ++i) {
    std::vector<uint8_t> page = NewLongValuePage();
    PutLe32(page.data() + kChainStampOffset, 0);  // agrees with the field's stamp
    std::string row(4, '\0');
    if (i + 1 < chunks) {
      auto* p = reinterpret_cast<uint8_t*>(row.data());
      p[0] = 0;
      p[1] = static_cast<uint8_t>(pages[i + 1]);
      p[2] = static_cast<uint8_t>(pages[i + 1] >> 8);
      p[3] = static_cast<uint8_t>(pages[i + 1] >> 16);
    }
    row.append(data.substr(i * kLongValueChunk, kLongValueChunk));
    AppendRow(page, row, file, pages[i]);
    w.WritePage(pages[i], page);
    TrackPage(w, c, pages[i], false, file);
  }
  return Header(static_cast<uint32_t>(data.size()), RowId{pages[0], 0});
}

void DeleteLongValue(PageWriter& w, std::string_view field, const std::string& file,
                     std::vector<uint32_t>& pages) {
  if (field.size() < 12) return;
  const auto* p = reinterpret_cast<const uint8_t*>(field.data());
  const uint32_t word = Le32(p);
  if ((word & 0xC0000000u) == kInline) return;
  RowId at = DecodeRowPointer(p + 4);
  const bool chain = (word & 0xC0000000u) == 0;
  std::set<std::pair<uint32_t, uint8_t>> seen;
  while (!at.is_null() && at.page < w.PageCount() && seen.insert({at.page, at.row}).second) {
    std::vector<uint8_t> page = w.ReadPageForWrite(at.page);
    if (page[0] != static_cast<uint8_t>(PageType::kData)) return;
    PageRowView v = RowOfImage(page, at.row, file, at.page);
    RowId next{};
    if (chain && v.bytes.size() >= 4) next = DecodeRowPointer(reinterpret_cast<const uint8_t*>(v.bytes.data()));
    DeleteRow(page, at.row, file, at.page);
    w.WritePage(at.page, page);
    pages.push_back(at.page);
    if (!chain) return;
    at = next;
  }
}

}  // namespace vsu::jet

