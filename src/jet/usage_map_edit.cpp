// usage_map_edit.cpp — editing inline and reference usage maps.
#include "jet/usage_map_edit.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "jet/data_page_edit.h"
#include "jet/jet_error.h"

namespace vsu::jet {

namespace {

constexpr uint8_t kInline = 0;
constexpr uint8_t kReference = 1;
constexpr uint32_t kBitmapBytes = kPageSize - 4;          // 4092
constexpr uint32_t kPagesPerBitmap = kBitmapBytes * 8;    // 32736
constexpr uint32_t kReferencePointers = 17;               // a 69-byte row
constexpr uint64_t kPageLimit = 0x1000000;                 // row ids hold 24-bit pages
// Pointers a reference row can hold on an otherwise empty page.
constexpr uint32_t kMaxPointers = (kPageSize - kDataRowTableOffset - 2 - 1) / 4;

struct MapRow {
  std::vector<uint8_t> page;
  std::string row;
};

MapRow LoadRow(PageWriter& w, RowId ref, const std::string& file) {
  MapRow m;
  if (ref.page == 0 || ref.page >= w.PageCount())
    throw JetCorruptError(file, "a usage map reference names page " + std::to_string(ref.page) +
                                    ", outside the file");
  m.page = w.ReadPageForWrite(ref.page);
  PageRowView v = RowOfImage(m.page, ref.row, file, ref.page);
  m.row.assign(v.bytes);
  if (m.row.empty()) throw JetCorruptError(file, ref.page, "usage map row is empty");
  if (m.row[0] == kInline && m.row.size() < 5)
    throw JetCorruptError(file, ref.page, "inline usage map is shorter than 5 bytes");
  if (m.row[0] != kInline && m.row[0] != kReference)
    throw JetCorruptError(file, ref.page, "usage map of unknown kind " + std::to_string(uint8_t(m.row[0])));
  return m;
}

bool StoreRow(PageWriter& w, RowId ref, MapRow& m, const std::string& file) {
  std::vector<uint8_t> page = m.page;
  if (!ReplaceRow(page, ref.row, m.row, file, ref.page)) return false;
  w.WritePage(ref.page, page);
  m.page = std::move(page);
  return true;
}

uint32_t Pointer(const std::string& row, uint32_t i) {
  return Le32(reinterpret_cast<const uint8_t*>(row.data()) + 1 + 4 * i);
}

std::vector<uint8_t> NewBitmapPage() {
  std::vector<uint8_t> p(kPageSize, 0);
  p[0] = static_cast<uint8_t>(PageType::kUsageBitmap);
  p[1] = 0x01;
  return p;
}

// Writes `pages` into reference row `row` (pointers reused or allocated).
void FillReference(PageWriter& w, RowId ref, MapRow& m, const std::vector<uint32_t>& pages,
                   const std::string& file) {
  if (!pages.empty() && pages.back() >= kPageLimit)
    throw JetUsageError(file, "page " + std::to_string(ref.page) + ": a usage map would list page " +
                                  std::to_string(pages.back()) + ", beyond what a row id can hold");
  uint32_t needed = pages.empty() ? 0 : pages.back() / kPagesPerBitmap + 1;
  uint32_t have = static_cast<uint32_t>((m.row.size() - 1) / 4);
  uint32_t count = std::max({needed, have, kReferencePointers});
  if (count > kMaxPointers) throw JetCorruptError(file, ref.page, "a reference usage map has too many pointers");
  std::string row(1 + 4 * size_t(count), '\0');
  row[0] = static_cast<char>(kReference);
  for (uint32_t i = 0; i < have; ++i) std::memcpy(&row[1 + 4 * i], &m.row[1 + 4 * i], 4);
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t ptr = Pointer(row, i);
    std::vector<uint8_t> bitmap = NewBitmapPage();
    bool any = false;
    while (at < pages.size() && pages[at] / kPagesPerBitmap == i) {
      uint32_t k = pages[at] - i * kPagesPerBitmap;
      bitmap[4 + k / 8] |= uint8_t(1u << (k % 8));
      any = true;
      ++at;
    }
    if (!any && ptr == 0) continue;
    if (ptr == 0 || ptr >= w.PageCount()) {
      ptr = w.AllocatePage();
      PutLe32(reinterpret_cast<uint8_t*>(&row[1 + 4 * i]), ptr);
    }
    w.WritePage(ptr, bitmap);
  }
  m.row = std::move(row);
  if (!StoreRow(w, ref, m, file))
    throw JetUsageError(file, "page " + std::to_string(ref.page) + " has no room for a usage map row");
}

std::string InlineRow(uint32_t start, uint32_t bytes) {
  std::string row(5 + size_t(bytes), '\0');
  row[0] = static_cast<char>(kInline);
  PutLe32(reinterpret_cast<uint8_t*>(&row[1]), start);
  return row;
}

uint32_t RoundUp4(uint64_t n) { return static_cast<uint32_t>((n + 3) / 4 * 4); }

}  // namespace

std::vector<uint32_t> ReadMapPages(PageWriter& w, RowId ref, const std::string& file) {
  MapRow m = LoadRow(w, ref, file);
  std::vector<uint32_t> out;
  const auto* b = reinterpret_cast<const uint8_t*>(m.row.data());
  if (m.row[0] == kInline) {
    uint64_t start = Le32(b + 1);
    for (uint64_t k = 0; k < (m.row.size() - 5) * 8; ++k)
      if ((k % 8 != 0 || b[5 + k / 8] != 0) && ((b[5 + k / 8] >> (k % 8)) & 1)) {
        if (start + k > 0xFFFFFFFFull) break;
        out.push_back(static_cast<uint32_t>(start + k));
      }
    return out;
  }
  const uint32_t count = static_cast<uint32_t>((m.row.size() - 1) / 4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t ptr = Pointer(m.row, i);
    if (ptr == 0) continue;
    if (ptr >= w.PageCount()) throw JetCorruptError(file, ref.page, "a usage bitmap page lies past the end");
    std::vector<uint8_t> bm = w.ReadPageForWrite(ptr);
    if (bm[0] != static_cast<uint8_t>(PageType::kUsageBitmap))
      throw JetCorruptError(file, ptr, "expected a usage bitmap page");
    for (uint32_t byte = 0; byte < kBitmapBytes; ++byte) {
      if (bm[4 + byte] == 0) continue;
      for (uint32_t bit = 0; bit < 8; ++bit)
        if ((bm[4 + byte] >> bit) & 1) out.push_back(i * kPagesPerBitmap + byte * 8 + bit);
    }
  }
  return out;
}

bool MapHasPage(PageWriter& w, RowId ref, uint32_t page, const std::string& file) {
  MapRow m = LoadRow(w, ref, file);
  const auto* b = reinterpret_cast<const uint8_t*>(m.row.data());
  if (m.row[0] == kInline) {
    uint32_t start = Le32(b + 1);
    if (page < start) return false;
    uint64_t k = uint64_t(page) - start;
    if (k >= (m.row.size() - 5) * 8) return false;
    return (b[5 + k / 8] >> (k % 8)) & 1;
  }
  uint32_t i = page / kPagesPerBitmap;
  if (i >= (m.row.size() - 1) / 4) return false;
  uint32_t ptr = Pointer(m.row, i);
  if (ptr == 0 || ptr >= w.PageCount()) return false;
  std::vector<uint8_t> bm = w.ReadPageForWrite(ptr);
  uint32_t k = page - i * kPagesPerBitmap;
  return (bm[4 + k / 8] >> (k % 8)) & 1;
}

void SetMapBit(PageWriter& w, RowId ref, uint32_t page, bool bit, bool outside, const std::string& file) {
  if (page >= kPageLimit)
    throw JetUsageError(file, "page number " + std::to_string(page) + " is beyond what a row id can hold");
  MapRow m = LoadRow(w, ref, file);
  const bool global = ref == kGlobalMapRef;
  if (m.row[0] == kInline) {
    auto* b = reinterpret_cast<uint8_t*>(m.row.data());
    uint32_t start = Le32(b + 1);
    uint64_t nbits = uint64_t(m.row.size() - 5) * 8;
    if (page >= start && uint64_t(page) - start < nbits) {
      uint64_t k = uint64_t(page) - start;
      const bool now = (b[5 + k / 8] >> (k % 8)) & 1;
      if (now == bit) return;
      b[5 + k / 8] ^= uint8_t(1u << (k % 8));
      StoreRow(w, ref, m, file);  // same length: always fits
      return;
    }
    if (bit == outside) return;
    // Grow the window to take the page.
    const uint32_t new_start = std::min(start, page & ~7u);
    const uint64_t old_end = uint64_t(start) + nbits;
    const uint64_t new_end = std::max<uint64_t>(old_end, uint64_t(page) + 1);
    const uint64_t wanted = (new_end - new_start + 7) / 8;
    // A bitmap wider than a page cannot be inline: straight to the
    // reference form (a hostile start page cannot make a huge row).
    const uint32_t bytes = wanted <= kBitmapBytes ? RoundUp4(wanted) : 0;
    std::string row = bytes != 0 ? InlineRow(new_start, bytes) : std::string();
    auto* nb = reinterpret_cast<uint8_t*>(row.data()) + 5;
    for (uint64_t k = 0; k < uint64_t(bytes) * 8; ++k) {
      const uint64_t p = new_start + k;
      bool v = outside;
      if (p >= start && p < old_end) v = (b[5 + (p - start) / 8] >> ((p - start) % 8)) & 1;
      if (p == page) v = bit;
      if (v) nb[k / 8] |= uint8_t(1u << (k % 8));
    }
    std::string old = std::move(m.row);
    m.row = std::move(row);
    if (bytes != 0 && StoreRow(w, ref, m, file)) return;
    if (global)
      throw JetUsageError(file, "the database is too large for this writer: the global usage map cannot grow "
                                "past its page");
    m.row = std::move(old);
    std::vector<uint32_t> pages = ReadMapPages(w, ref, file);
    pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    m.row.assign(1, static_cast<char>(kReference));  // no bitmap pages to reuse
    FillReference(w, ref, m, pages, file);
    return;
  }
  if (global) throw JetUsageError(file, "a global usage map in the reference form cannot be changed by this writer");
  const uint32_t i = page / kPagesPerBitmap;
  const uint32_t count = static_cast<uint32_t>((m.row.size() - 1) / 4);
  uint32_t ptr = i < count ? Pointer(m.row, i) : 0;
  if (ptr == 0 && bit == outside) return;
  if (ptr != 0 && ptr >= w.PageCount()) throw JetCorruptError(file, ref.page, "a usage bitmap page lies past the end");
  if (ptr == 0) {
    std::vector<uint32_t> pages = ReadMapPages(w, ref, file);
    pages.push_back(page);
    std::sort(pages.begin(), pages.end());
    FillReference(w, ref, m, pages, file);
    return;
  }
  std::vector<uint8_t> bm = w.ReadPageForWrite(ptr);
  if (bm[0] != static_cast<uint8_t>(PageType::kUsageBitmap))
    throw JetCorruptError(file, ptr, "expected a usage bitmap page");
  const uint32_t k = page - i * kPagesPerBitmap;
  if (bit) bm[4 + k / 8] |= uint8_t(1u << (k % 8));
  else bm[4 + k / 8] &= uint8_t(~(1u << (k % 8)));
  w.WritePage(ptr, bm);
}

void SetMapPages(PageWriter& w, RowId ref, const std::vector<uint32_t>& pages_in, const std::string& file) {
  std::vector<uint32_t> pages = pages_in;
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  MapRow m = LoadRow(w, ref, file);
  const uint32_t start = pages.empty() ? 0 : (pages.front() & ~7u);
  const uint64_t span = pages.empty() ? 0 : (uint64_t(pages.back()) - start + 8) / 8;
  uint32_t bytes = RoundUp4(std::min<uint64_t>(span, kBitmapBytes));
  if (m.row[0] == kInline) bytes = std::max<uint32_t>(bytes, static_cast<uint32_t>(m.row.size() - 5));
  else bytes = std::max<uint32_t>(bytes, 64);
  if (span <= kBitmapBytes && bytes <= kBitmapBytes) {
    std::string row = InlineRow(start, bytes);
    for (uint32_t p : pages) row[5 + (p - start) / 8] |= static_cast<char>(1u << ((p - start) % 8));
    MapRow attempt = m;
    attempt.row = std::move(row);
    if (StoreRow(w, ref, attempt, file)) {
      if (m.row[0] == kReference)  // the old bitmap pages are no longer used
        for (uint32_t i = 0; i < (m.row.size() - 1) / 4; ++i)
          if (uint32_t ptr = Pointer(m.row, i); ptr != 0 && ptr < w.PageCount()) w.FreePage(ptr);
      return;
    }
  }
  if (m.row[0] == kInline) m.row.assign(1, static_cast<char>(kReference));
  FillReference(w, ref, m, pages, file);
}

void SetMapPages(PageWriter& w, RowId ref, const std::vector<uint32_t>& pages) {
  SetMapPages(w, ref, pages, std::string());
}

uint32_t LowestFreePage(PageWriter& w, uint32_t first, uint32_t limit, const std::string& file) {
  MapRow m = LoadRow(w, kGlobalMapRef, file);
  if (m.row[0] != kInline) return 0;
  const auto* b = reinterpret_cast<const uint8_t*>(m.row.data());
  const uint64_t start = Le32(b + 1);
  const uint64_t nbits = uint64_t(m.row.size() - 5) * 8;
  for (uint64_t k = first > start ? first - start : 0; k < nbits && start + k < limit; ++k)
    if ((b[5 + k / 8] >> (k % 8)) & 1) return static_cast<uint32_t>(start + k);
  return 0;
}

}  // namespace vsu::jet
