// data_page_edit.cpp — row changes on data page images (see data_page_edit.h).
#include "jet/data_page_edit.h"

#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "jet/jet_error.h"

namespace vsu::jet {

namespace {

// One row while a page is rebuilt: its slot flags and a copy of its bytes.
struct Slot {
  uint16_t flags = 0;
  std::string bytes;
};

// These read the raw image at fixed offsets; callers check the count with CheckImage or
// RowCountFits before reading a slot.
uint16_t Count(const std::vector<uint8_t>& p) { return Le16(p.data() + kDataRowCountOffset); }
uint16_t SlotAt(const std::vector<uint8_t>& p, uint32_t i) {
  return Le16(p.data() + kDataRowTableOffset + 2 * i);
}

// A deleted slot (0xC000) whose offset does not follow the row before it
// (ACE writes 0xD000: offset 0x1000, the page end) holds no bytes.
bool IsDetachedTombstone(uint16_t raw, uint32_t end) {
  // A detached tombstone has both deleted bits set and an offset beyond where the previous row
  // started, so no row can start there.
  return (raw & kSlotDeletedRemoved) == kSlotDeletedRemoved && (raw & kSlotOffsetMask) > end;
}

// The lowest row start: where the free space ends.
uint32_t LowestStart(const std::vector<uint8_t>& p) {
  // Deleted slots count too. The loop stops once a slot would lie past the page, and a page with
  // no rows gives kPageSize.
  uint32_t lowest = kPageSize;
  const uint32_t n = Count(p);
  for (uint32_t i = 0; i < n && RowCountFits(i + 1); ++i)
    lowest = std::min<uint32_t>(lowest, SlotAt(p, i) & kSlotOffsetMask);
  return lowest;
}

void CheckImage(const std::vector<uint8_t>& p, const std::string& file, uint32_t page_number) {
  // Beside the type byte, the count must fit the slot table and not exceed kMaxRowsPerPage.
  if (p.size() != kPageSize || p[0] != static_cast<uint8_t>(PageType::kData))
    throw JetCorruptError(file, page_number, "expected a data page");
  if (!RowCountFits(Count(p)) || Count(p) > kMaxRowsPerPage)
    throw JetCorruptError(file, page_number, "the row count does not fit the page");
}

std::vector<Slot> Parse(const std::vector<uint8_t>& p, const std::string& file, uint32_t page_number) {
  CheckImage(p, file, page_number);
  const uint32_t n = Count(p);
  std::vector<Slot> rows(n);
  // end is the start of the nearest earlier row that has bytes; detached tombstones leave it
  // unchanged.
  uint32_t end = kPageSize;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t raw = SlotAt(p, i);
    const uint32_t start = raw & kSlotOffsetMask;
    if (IsDetachedTombstone(raw, end)) {
      // A detached tombstone keeps only its flags and no bytes, so Build gives it the current
      // packing position as its offset.
      rows[i].flags = kSlotDeletedRemoved;
      continue;
    }
    if (start < kDataRowTableOffset + 2 * n || start > end)
      throw JetCorruptError(file, page_number, "row " + std::to_string(i) + " has broken bounds");
    rows[i].flags = raw & kSlotFlagsMask;
    rows[i].bytes.assign(reinterpret_cast<const char*>(p.data()) + start, end - start);
    end = start;
  }
  return rows;
}

// Lays `rows` out on `p` (header bytes kept); false when they do not fit.
bool Build(std::vector<uint8_t>& p, const std::vector<Slot>& rows) {
  // Rows are packed from the page end down in slot order. Slot numbers do not change, so row ids
  // pointing at this page stay valid; p is replaced only on success.
  const uint32_t n = static_cast<uint32_t>(rows.size());
  uint64_t total = 0;
  for (const Slot& s : rows) total += s.bytes.size();
  // E.g. 3 rows of 100 bytes need 14 + 6 + 300 = 320 bytes.
  if (n > kMaxRowsPerPage || kDataRowTableOffset + 2ull * n + total > kPageSize) return false;
  std::vector<uint8_t> out(kPageSize, 0);
  // Only the first 14 bytes are copied from p; the count and free space are rewritten below, so
  // only the type bytes, owner and the 4 bytes after it carry over.
  std::memcpy(out.data(), p.data(), kDataRowTableOffset);
  uint32_t pos = kPageSize;
  for (uint32_t i = 0; i < n; ++i) {
    pos -= static_cast<uint32_t>(rows[i].bytes.size());
    std::memcpy(out.data() + pos, rows[i].bytes.data(), rows[i].bytes.size());
    PutLe16(out.data() + kDataRowTableOffset + 2 * i, static_cast<uint16_t>(rows[i].flags | pos));
  }
  PutLe16(out.data() + kDataRowCountOffset, static_cast<uint16_t>(n));
  // Free space is the gap between the end of the slot table and the lowest row.
  PutLe16(out.data() + kDataFreeSpaceOffset, static_cast<uint16_t>(pos - (kDataRowTableOffset + 2 * n)));
  p = std::move(out);
  return true;
}

std::vector<uint8_t> EmptyPage(const uint8_t owner[4]) {
  std::vector<uint8_t> p(kPageSize, 0);
  p[0] = static_cast<uint8_t>(PageType::kData);
  p[1] = 0x01;
  std::memcpy(p.data() + kDataOwnerOffset, owner, 4);
  // A new page has no slots, so its free space is everything after the 14 header bytes.
  PutLe16(p.data() + kDataFreeSpaceOffset, static_cast<uint16_t>(kPageSize - kDataRowTableOffset));
  return p;
}

}  // namespace

std::vector<uint8_t> NewDataPage(uint32_t owner) {
  uint8_t o[4];
  PutLe32(o, owner);
  return EmptyPage(o);
}

std::vector<uint8_t> NewLongValuePage() {
  return EmptyPage(reinterpret_cast<const uint8_t*>(kLongValuePageTag));
}

// The room counts the new slot's 2 bytes. It is -1 when no slot can be added, and it can be
// negative otherwise too, so callers compare it with the row size.
int64_t RoomForRow(const std::vector<uint8_t>& p) {
  const uint32_t n = Count(p);
  if (n >= kMaxRowsPerPage || !RowCountFits(n)) return -1;
  const uint32_t lowest = LowestStart(p);
  return int64_t(lowest) - int64_t(kDataRowTableOffset + 2 * (n + 1));
}

std::optional<uint8_t> AppendRow(std::vector<uint8_t>& p, std::string_view row, const std::string& file,
                                 uint32_t page_number) {
  CheckImage(p, file, page_number);
  const uint32_t n = Count(p);
  // Appending writes in place below the lowest row and does not re-pack, so space left by deleted
  // rows is not reused here.
  if (RoomForRow(p) < int64_t(row.size())) return std::nullopt;
  const uint32_t lowest = LowestStart(p);
  if (lowest < kDataRowTableOffset + 2 * n)
    throw JetCorruptError(file, page_number, "the last row overlaps the slot table");
  const uint32_t start = lowest - static_cast<uint32_t>(row.size());
  std::memcpy(p.data() + start, row.data(), row.size());
  PutLe16(p.data() + kDataRowTableOffset + 2 * n, static_cast<uint16_t>(start));
  PutLe16(p.data() + kDataRowCountOffset, static_cast<uint16_t>(n + 1));
  PutLe16(p.data() + kDataFreeSpaceOffset, static_cast<uint16_t>(start - (kDataRowTableOffset + 2 * (n + 1))));
  // The new row's slot number is the old count.
  return static_cast<uint8_t>(n);
}

bool ReplaceRow(std::vector<uint8_t>& p, uint8_t slot, std::string_view row, const std::string& file,
                uint32_t page_number, std::optional<uint16_t> flags) {
  // Parse and Build re-pack every row, so a longer replacement moves the rows after it. On false,
  // p is left as it was.
  std::vector<Slot> rows = Parse(p, file, page_number);
  if (slot >= rows.size()) throw JetCorruptError(file, page_number, "row " + std::to_string(slot) + " does not exist");
  rows[slot].bytes.assign(row);
  // Without flags, the slot keeps its old deleted and overflow bits.
  if (flags) rows[slot].flags = *flags;
  return Build(p, rows);
}

void DeleteRow(std::vector<uint8_t>& p, uint8_t slot, const std::string& file, uint32_t page_number) {
  std::vector<Slot> rows = Parse(p, file, page_number);
  if (slot >= rows.size()) throw JetCorruptError(file, page_number, "row " + std::to_string(slot) + " does not exist");
  // The slot stays as a detached tombstone, so later slot numbers do not shift.
  rows[slot].bytes.clear();
  rows[slot].flags = kSlotDeletedRemoved;
  Build(p, rows);  // smaller than before: always fits
}

PageRowView RowOfImage(const std::vector<uint8_t>& p, uint8_t slot, const std::string& file,
                       uint32_t page_number) {
  CheckImage(p, file, page_number);
  const uint32_t n = Count(p);
  if (slot >= n) throw JetCorruptError(file, page_number, "row " + std::to_string(slot) + " does not exist");
  const uint16_t raw = SlotAt(p, slot);
  const uint32_t start = raw & kSlotOffsetMask;
  // Rows end where the nearest row before them that has bytes starts.
  uint32_t end = kPageSize;
  // Walks the slots before this one, skipping detached tombstones, to find where this row ends.
  for (uint32_t i = 0; i < slot; ++i)
    if (!IsDetachedTombstone(SlotAt(p, i), end)) end = SlotAt(p, i) & kSlotOffsetMask;
  PageRowView v;
  // A detached tombstone yields an empty view carrying only its flags.
  if (IsDetachedTombstone(raw, end)) {
    v.flags = raw & kSlotFlagsMask;
    return v;
  }
  if (start < kDataRowTableOffset + 2 * n || start > end)
    throw JetCorruptError(file, page_number, "row " + std::to_string(slot) + " has broken bounds");
  v.bytes = std::string_view(reinterpret_cast<const char*>(p.data()) + start, end - start);
  v.flags = raw & kSlotFlagsMask;
  return v;
}

// Any slot with the deleted bit is left out, whether or not it still holds bytes.
uint32_t LiveRowCount(const std::vector<uint8_t>& p) {
  const uint32_t n = Count(p);
  uint32_t live = 0;
  for (uint32_t i = 0; i < n && RowCountFits(i + 1); ++i)
    if ((SlotAt(p, i) & kSlotDeleted) == 0) ++live;
  return live;
}

// True when every slot has both deleted bits set, so a page with no slots also counts. A slot with
// only the deleted bit still counts as holding a row.
bool HoldsNoRows(const std::vector<uint8_t>& p) {
  const uint32_t n = Count(p);
  for (uint32_t i = 0; i < n && RowCountFits(i + 1); ++i)
    if ((SlotAt(p, i) & kSlotDeletedRemoved) != kSlotDeletedRemoved) return false;
  return true;
}

}  // namespace vsu::jet
