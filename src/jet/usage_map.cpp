// usage_map.cpp — inline and reference usage maps.
#include "jet/usage_map.h"

#include "base/byte_reader.h"
#include "jet/data_page.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace vsu::jet {

namespace {
constexpr uint32_t kBitmapBytes = kPageSize - 4;       // 4092
constexpr uint64_t kPagesPerBitmap = kBitmapBytes * 8;  // 32736
constexpr uint64_t kMaxPage = 0xFFFFFFFFull;
}  // namespace

UsageMap UsageMap::FromRow(std::string_view row, const std::string& file, uint32_t page) {
  UsageMap m;
  if (row.empty()) throw JetCorruptError(file, page, "usage map row is empty");
  const auto* p = reinterpret_cast<const uint8_t*>(row.data());
  if (p[0] == static_cast<uint8_t>(Kind::kInline)) {
    if (row.size() < 5) throw JetCorruptError(file, page, "inline usage map is shorter than 5 bytes");
    m.kind_ = Kind::kInline;
    m.start_page_ = Le32(p + 1);
    m.bitmap_.assign(row.substr(5));
  } else if (p[0] == static_cast<uint8_t>(Kind::kReference)) {
    m.kind_ = Kind::kReference;
    for (size_t off = 1; off + 4 <= row.size(); off += 4) m.bitmap_pages_.push_back(Le32(p + off));
  } else {
    throw JetCorruptError(file, page, "usage map of unknown kind " + std::to_string(p[0]));
  }
  return m;
}

UsageMap UsageMap::Read(PageFile& file, RowId ref) {
  PageRef keep;
  PageRowView v = ReadPageRow(file, ref.page, ref.row, keep);
  return FromRow(v.bytes, file.path(), ref.page);
}

std::optional<uint32_t> UsageMap::Next(PageFile& file) {
  if (kind_ == Kind::kInline) {
    const auto* b = reinterpret_cast<const uint8_t*>(bitmap_.data());
    uint64_t nbits = uint64_t(bitmap_.size()) * 8;
    while (cursor_ < nbits) {
      uint64_t k = cursor_;
      if ((k & 7) == 0 && b[k >> 3] == 0) {
        cursor_ += 8;
        continue;
      }
      ++cursor_;
      if (b[k >> 3] & (1u << (k & 7))) {
        uint64_t page = uint64_t(start_page_) + k;
        if (page > kMaxPage) return std::nullopt;
        return static_cast<uint32_t>(page);
      }
    }
    return std::nullopt;
  }
  for (;;) {
    uint64_t i = cursor_ / kPagesPerBitmap;
    if (i >= bitmap_pages_.size()) return std::nullopt;
    if (bitmap_pages_[i] == 0) {
      cursor_ = (i + 1) * kPagesPerBitmap;
      continue;
    }
    if (loaded_index_ != i) {
      PageRef p = file.ReadPageOfType(bitmap_pages_[i], PageType::kUsageBitmap, "usage bitmap");
      loaded_bits_.assign(reinterpret_cast<const char*>(p->bytes) + 4, kBitmapBytes);
      loaded_index_ = static_cast<uint32_t>(i);
    }
    const auto* b = reinterpret_cast<const uint8_t*>(loaded_bits_.data());
    uint64_t end = (i + 1) * kPagesPerBitmap;
    while (cursor_ < end) {
      uint64_t k = cursor_ - i * kPagesPerBitmap;
      if ((k & 7) == 0 && b[k >> 3] == 0) {
        cursor_ += 8;
        continue;
      }
      ++cursor_;
      if (b[k >> 3] & (1u << (k & 7))) {
        uint64_t page = i * kPagesPerBitmap + k;
        if (page > kMaxPage) return std::nullopt;
        return static_cast<uint32_t>(page);
      }
    }
  }
}

bool UsageMap::Contains(PageFile& file, uint32_t n) {
  if (kind_ == Kind::kInline) {
    if (n < start_page_) return false;
    uint64_t k = uint64_t(n) - start_page_;
    if (k >= uint64_t(bitmap_.size()) * 8) return false;
    return (static_cast<uint8_t>(bitmap_[k >> 3]) >> (k & 7)) & 1;
  }
  uint64_t i = n / kPagesPerBitmap;
  if (i >= bitmap_pages_.size() || bitmap_pages_[i] == 0) return false;
  if (loaded_index_ != i) {
    PageRef p = file.ReadPageOfType(bitmap_pages_[i], PageType::kUsageBitmap, "usage bitmap");
    loaded_bits_.assign(reinterpret_cast<const char*>(p->bytes) + 4, kBitmapBytes);
    loaded_index_ = static_cast<uint32_t>(i);
  }
  uint64_t k = n - i * kPagesPerBitmap;
  return (static_cast<uint8_t>(loaded_bits_[k >> 3]) >> (k & 7)) & 1;
}

std::vector<uint32_t> UsageMap::AllPages(PageFile& file) {
  uint64_t saved = cursor_;
  cursor_ = 0;
  std::vector<uint32_t> out;
  while (auto p = Next(file)) out.push_back(*p);
  cursor_ = saved;
  return out;
}

}  // namespace vsu::jet
