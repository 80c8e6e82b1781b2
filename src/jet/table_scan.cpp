// table_scan.cpp — row cursor over a table's owned pages.
#include "jet/table_scan.h"

#include "jet/data_page.h"
#include "jet/jet_error.h"

namespace vsu::jet {

namespace {
constexpr int kMaxOverflowHops = 8;
}  // namespace

TableScan::TableScan(PageFile& file, const TableDef& def)
    : file_(file), def_(def), map_(UsageMap::Read(file, def.owned_pages_map)), decoder_(file, def) {}

bool TableScan::NextSlot() {
  for (;;) {
    if (page_ && slot_ < slot_count_) return true;
    page_.reset();
    auto next = map_.Next(file_);
    if (!next) return false;
    if (*next >= file_.PageCount())
      file_.Corrupt(def_.tdef_page, "the owned-pages map of table " + def_.name + " lists page " +
                                        std::to_string(*next) + " past the end of the file");
    PageRef p = file_.ReadPage(*next);
    // Freed pages may linger in an owned map: only data pages of this table count.
    if (p->type() != static_cast<uint8_t>(PageType::kData) || DataOwner(*p) != def_.tdef_page)
      continue;
    const uint16_t count = DataRowCount(*p);
    if (!RowCountFits(count)) file_.Corrupt(*next, "the row count does not fit the page");
    page_ = std::move(p);
    slot_ = 0;
    slot_count_ = count;
  }
}

bool TableScan::Next() {
  while (NextSlot()) {
    uint32_t slot = slot_++;
    if (DataSlot(*page_, slot) & kSlotDeleted) continue;
    RowId id{page_->number, static_cast<uint8_t>(slot)};
    PageRowView v = ReadPageRow(file_, id.page, id.row, target_page_);
    int hops = 0;
    while (v.flags & kSlotOverflow) {
      if (v.bytes.size() < 4)
        file_.Corrupt(id.page, "overflow row " + std::to_string(id.row) + " is shorter than its pointer");
      if (++hops > kMaxOverflowHops)
        file_.Corrupt(id.page, "overflow row " + std::to_string(id.row) + " leads through too many pages");
      RowId to = DecodeRowPointer(reinterpret_cast<const uint8_t*>(v.bytes.data()));
      v = ReadPageRow(file_, to.page, to.row, target_page_);
    }
    current_ = id;
    raw_ = v.bytes;
    decoder_.DecodeSome(raw_, row_, wanted_, id);
    return true;
  }
  return false;
}

}  // namespace vsu::jet
