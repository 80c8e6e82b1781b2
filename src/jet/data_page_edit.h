// data_page_edit.h — changing the rows of a data page image (type 0x01):
// appending a row, replacing one, deleting one.
//
// Works on a page's plain 4096 bytes (std::vector<uint8_t>) as a write
// transaction reads and writes them (page_writer.h); nothing here touches a
// file. Layout as in data_page.h: slots from offset 14, rows packed from the
// page end downward, row i ending where row i-1 starts.
//
// Invariants kept on every page this unit writes:
// - the free-space field equals (lowest row start) - (14 + 2 x slots);
// - a page holds at most 255 slots (a row id's row number is one byte);
// - slot numbers never change: a deleted row keeps its slot (flags 0xC000,
//   length 0: its bytes are removed and the rows below move up, as Access
//   does), so row ids held elsewhere (indexes, overflow pointers, maps)
//   stay valid;
// - bytes 0..13 other than the free space and slot count are kept.
// A deleted slot whose offset lies past the row before it (ACE's 0xD000
// tombstone) reads as an empty deleted row and is rewritten as 0xC000.
// A page whose slots do not describe consistent rows is refused with
// JetCorruptError (file name given by the caller).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/data_page.h"

namespace vsu::jet {

inline constexpr uint32_t kMaxRowsPerPage = 255;
inline constexpr uint16_t kSlotDeletedRemoved = kSlotDeleted | kSlotOverflow;  // 0xC000

// A fresh data page owned by tdef page `owner`, no rows.
std::vector<uint8_t> NewDataPage(uint32_t owner);
// A fresh long-value page ("LVAL" owner), no rows.
std::vector<uint8_t> NewLongValuePage();

// Bytes a new row of `length` bytes can still take on `page`: the gap
// between the slot table and the lowest row, minus its new slot; negative
// values mean no room. A page with 255 slots has no room.
int64_t RoomForRow(const std::vector<uint8_t>& page);

// Appends `row` as a new slot; returns its slot number, or std::nullopt
// when the page lacks room (row length + 2 bytes) or has 255 slots.
std::optional<uint8_t> AppendRow(std::vector<uint8_t>& page, std::string_view row,
                                 const std::string& file, uint32_t page_number);

// Replaces the bytes of slot `slot` (flags kept unless `flags` given);
// false when the page cannot hold the new length (page unchanged).
bool ReplaceRow(std::vector<uint8_t>& page, uint8_t slot, std::string_view row,
                const std::string& file, uint32_t page_number,
                std::optional<uint16_t> flags = std::nullopt);

// Marks slot `slot` deleted (0xC000) and removes its bytes.
void DeleteRow(std::vector<uint8_t>& page, uint8_t slot, const std::string& file,
               uint32_t page_number);

// The bytes and flags of slot `slot` of a page image (bounds checked).
PageRowView RowOfImage(const std::vector<uint8_t>& page, uint8_t slot, const std::string& file,
                       uint32_t page_number);

// Number of slots whose rows are live (neither deleted flag set).
uint32_t LiveRowCount(const std::vector<uint8_t>& page);
// Whether every slot is a deleted row (both flags, 0xC000): nothing on the
// page is reachable, not even the moved copy of an overflow row (which is
// flagged 0x8000 only).
bool HoldsNoRows(const std::vector<uint8_t>& page);

// The page type word Access gives a data or LVAL page emptied by a delete
// (0x0109: byte 0 = 0x09); readers skip it.
inline constexpr uint8_t kReleasedDataPageType = 0x09;

}  // namespace vsu::jet
