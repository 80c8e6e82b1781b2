// table_writer.cpp — row inserts and deletes (see table_writer.h).
#include "jet/table_writer.h"

#include <algorithm>
#include <random>

#include "base/byte_reader.h"
#include "jet/data_page_edit.h"
#include "jet/index_maintenance.h"
#include "jet/jet_error.h"
#include "jet/long_value_writer.h"
#include "jet/row_encoder.h"
#include "jet/table_scan.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "jet/usage_map_edit.h"
#include "jet/value_convert.h"

namespace vsu::jet {

namespace {
constexpr uint32_t kTdefRowCount = 16;
constexpr uint32_t kTdefAutonumber = 20;
constexpr uint32_t kTdefIncrement = 24;
constexpr size_t kLongValueFieldSize = 12;

// The bytes of var column `var_index` of a stored row, or empty.
std::string_view VarField(const TableDef& def, std::string_view row, uint32_t var_index) {
  const auto* b = reinterpret_cast<const uint8_t*>(row.data());
  if (row.size() < 2 || def.var_column_count == 0) return {};
  const uint32_t cols = Le16(b);
  const size_t mask_len = (cols + 7) / 8;
  if (mask_len + 4 > row.size() - 2) return {};
  const size_t data_end = row.size() - mask_len;
  const uint32_t vars = Le16(b + data_end - 2);
  if (var_index >= vars || 4 + 2ull * (vars + 1) > data_end) return {};
  const size_t table = data_end - 4;
  const uint32_t start = Le16(b + table - 2 * var_index);
  const uint32_t end = Le16(b + table - 2 * (var_index + 1));
  if (start > end || end > data_end) return {};
  return row.substr(start, end - start);
}

}  // namespace

uint64_t CountLiveRows(PageFile& pages, const TableDef& def) {
  uint64_t n = 0;
  UsageMap map = UsageMap::Read(pages, def.owned_pages_map);
  while (auto pg = map.Next(pages)) {
    if (*pg >= pages.PageCount()) pages.Corrupt(*pg, "table " + def.name + " owns a page past the end of the file");
    PageRef p = pages.ReadPage(*pg);
    if (p->type() != static_cast<uint8_t>(PageType::kData) || DataOwner(*p) != def.tdef_page) continue;
    const uint16_t count = DataRowCount(*p);
    if (!RowCountFits(count)) pages.Corrupt(*pg, "the row count does not fit the page");
    for (uint32_t i = 0; i < count; ++i)
      if ((DataSlot(*p, i) & kSlotDeleted) == 0) ++n;
  }
  return n;
}

TableWriter::TableWriter(PageWriter& w, PageFile& pages, uint32_t tdef_page, std::string table_name,
                         std::string file)
    : w_(w), pages_(pages), file_(std::move(file)) {
  def_ = ReadTableDef(pages_, tdef_page, std::move(table_name));
  row_count_ = CountLiveRows(pages_, def_);
  PageRef t = pages_.ReadPage(tdef_page);
  last_autonumber_ = Le32(t->bytes + kTdefAutonumber);
  increment_ = static_cast<int32_t>(Le32(t->bytes + kTdefIncrement));
  if (increment_ == 0) increment_ = 1;
  changed_ = row_count_ != def_.row_count;
}

std::string TableWriter::EncodeFields(const std::vector<Value>& values) {
  const size_t n = def_.columns.size();
  std::vector<FieldBytes> fields(n);
  // Long values: stored bytes, placed after the size decision.
  std::vector<std::string> lv_data(n);
  std::vector<bool> lv_inline(n, false);
  for (size_t i = 0; i < n; ++i) {
    const ColumnDef& c = def_.columns[i];
    const Value& v = values[i];
    FieldBytes& f = fields[i];
    if (c.type == ColumnType::kBoolean) {
      f.present = !v.is_null() && v.AsBool();
      continue;
    }
    if (v.is_null()) continue;
    f.present = true;
    switch (c.type) {
      case ColumnType::kText: {
        const size_t chars = Utf16Length(v.AsString());
        if (chars > c.max_chars())
          throw JetUsageError(file_, "column " + c.name + ": the text has " + std::to_string(chars) +
                                         " characters, more than the column's " + std::to_string(c.max_chars()) +
                                         "; the field is too small to accept the amount of data");
        if (c.is_fixed()) {
          std::u16string u = Utf8ToUtf16(v.AsString());
          u.resize(c.length / 2, u' ');
          for (char16_t ch : u) {
            f.bytes.push_back(static_cast<char>(ch & 0xFF));
            f.bytes.push_back(static_cast<char>(ch >> 8));
          }
          f.bytes.resize(c.length, '\0');
        } else {
          f.bytes = EncodeJetText(v.AsString(), c.is_compressed(), file_);
        }
        break;
      }
      case ColumnType::kBinary:
        if (v.AsString().size() > c.length)
          throw JetUsageError(file_, "column " + c.name + ": the value has " + std::to_string(v.AsString().size()) +
                                         " bytes, more than the column's " + std::to_string(c.length));
        f.bytes = v.AsString();
        if (c.is_fixed()) f.bytes.resize(c.length, '\0');
        break;
      case ColumnType::kMemo:
        lv_data[i] = EncodeJetText(v.AsString(), c.is_compressed(), file_);
        lv_inline[i] = lv_data[i].size() <= kLongValueInlineMax;
        break;
      case ColumnType::kOle:
        lv_data[i] = v.AsString();
        lv_inline[i] = lv_data[i].size() <= kLongValueInlineMax;
        break;
      default:
        f.bytes = FixedBytes(c, v, file_);
    }
  }
  // Record size with long values as decided so far; move inline ones out,
  // largest first, until it fits.
  auto layout = [&]() {
    for (size_t i = 0; i < n; ++i)
      if (IsLongValueType(def_.columns[i].type) && fields[i].present)
        fields[i].bytes = lv_inline[i] ? InlineLongValueField(lv_data[i]) : std::string(kLongValueFieldSize, '\0');
    return LayoutRow(def_, fields, file_);
  };
  std::string row = layout();
  while (row.size() > kMaxRecordSize) {
    size_t best = n;
    for (size_t i = 0; i < n; ++i)
      if (lv_inline[i] && fields[i].present && !lv_data[i].empty() &&
          (best == n || lv_data[i].size() > lv_data[best].size()))
        best = i;
    if (best == n)
      throw JetUsageError(file_, "Record is too large: the row of table " + def_.name + " needs " +
                                     std::to_string(row.size()) + " bytes, more than 4060");
    lv_inline[best] = false;
    row = layout();
  }
  // Out-of-line long values: chains first, then single rows.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < n; ++i) {
      if (!IsLongValueType(def_.columns[i].type) || !fields[i].present || lv_inline[i]) continue;
      const bool chained = lv_data[i].size() > kLongValueSingleRowMax;
      if (chained != (pass == 0)) continue;
      fields[i].bytes = WriteLongValue(w_, def_.columns[i], lv_data[i], file_);
    }
  return LayoutRow(def_, fields, file_);
}

void TableWriter::PlaceRow(const std::string& row) {
  const RowId free_map = def_.free_pages_map;
  if (!free_map.is_null()) {
    for (uint32_t pg : ReadMapPages(w_, free_map, file_)) {
      if (pg >= w_.PageCount()) continue;
      std::vector<uint8_t> page = w_.ReadPageForWrite(pg);
      if (page[0] != static_cast<uint8_t>(PageType::kData) || Le32(page.data() + kDataOwnerOffset) != def_.tdef_page) {
        RemovePageFromMap(w_, free_map, pg, file_);
        continue;
      }
      if (auto slot = AppendRow(page, row, file_, pg)) {
        w_.WritePage(pg, page);
        return;
      }
      RemovePageFromMap(w_, free_map, pg, file_);
    }
  }
  const uint32_t pg = w_.AllocatePage();
  std::vector<uint8_t> page = NewDataPage(def_.tdef_page);
  AppendRow(page, row, file_, pg);
  w_.WritePage(pg, page);
  AddPageToMap(w_, def_.owned_pages_map, pg, file_);
  if (!free_map.is_null()) AddPageToMap(w_, free_map, pg, file_);
}

void TableWriter::Insert(const std::vector<std::optional<Value>>& given) {
  if (given.size() != def_.columns.size())
    throw JetUsageError(file_, "table " + def_.name + ": " + std::to_string(given.size()) + " values for " +
                                   std::to_string(def_.columns.size()) + " columns");
  std::vector<Value> values(def_.columns.size());
  uint32_t next_auto = last_autonumber_;
  bool auto_used = false;
  for (size_t i = 0; i < given.size(); ++i) {
    const ColumnDef& c = def_.columns[i];
    if (!given[i]) {
      if (c.type == ColumnType::kInt32 && (c.flags & kColAutoNumber)) {
        next_auto = static_cast<uint32_t>(last_autonumber_ + static_cast<uint32_t>(increment_));  // wraps
        values[i] = Value::Int(c.type, static_cast<int32_t>(next_auto));
        auto_used = true;
      } else if (c.type == ColumnType::kGuid && (c.flags & kColAutoGuid)) {
        values[i] = Value::Guid(RandomGuid());
      } else {
        values[i] = Value::Null(c.type);
      }
      continue;
    }
    values[i] = ConvertForColumn(c, *given[i], file_);
    if (c.type == ColumnType::kInt32 && (c.flags & kColAutoNumber) && !values[i].is_null()) {
      const int32_t v = static_cast<int32_t>(values[i].AsInt());
      if (v > static_cast<int32_t>(last_autonumber_)) {
        next_auto = static_cast<uint32_t>(v);
        auto_used = true;
      }
    }
  }
  const std::string row = EncodeFields(values);
  if (row.size() > kMaxRecordSize)
    throw JetUsageError(file_, "Record is too large: " + std::to_string(row.size()) + " bytes");
  PlaceRow(row);
  if (auto_used) last_autonumber_ = next_auto;
  ++row_count_;
  changed_ = true;
}

uint64_t TableWriter::Delete(const std::function<bool(const std::vector<Value>&)>& predicate) {
  // What a deleted row leaves to do: its slot, and the 12-byte headers of
  // its out-of-line long values (column position, header) — not the whole
  // row, so memory stays small for big tables.
  struct Victim {
    RowId slot;
    std::vector<std::pair<size_t, std::string>> long_values;
  };
  std::vector<Victim> victims;
  {
    TableScan scan(pages_, def_);
    while (scan.Next()) {
      if (predicate && !predicate(scan.Row())) continue;
      Victim v{scan.CurrentRowId(), {}};
      for (size_t ci = 0; ci < def_.columns.size(); ++ci) {
        const ColumnDef& c = def_.columns[ci];
        if (!IsLongValueType(c.type)) continue;
        std::string_view field = VarField(def_, scan.CurrentRawRow(), c.var_index);
        if (field.size() >= kLongValueFieldSize && (static_cast<uint8_t>(field[3]) & 0x80) == 0)
          v.long_values.emplace_back(ci, std::string(field.substr(0, kLongValueFieldSize)));
      }
      victims.push_back(std::move(v));
    }
  }
  // Pages touched, to release the ones left without rows.
  std::vector<uint32_t> data_pages;
  std::vector<std::pair<size_t, uint32_t>> lval_pages;  // (column position, page)
  for (const Victim& v : victims) {
    for (const auto& [ci, field] : v.long_values) {
      std::vector<uint32_t> touched;
      DeleteLongValue(w_, field, file_, touched);
      for (uint32_t pg : touched) lval_pages.emplace_back(ci, pg);
    }
    std::vector<uint8_t> page = w_.ReadPageForWrite(v.slot.page);
    PageRowView at = RowOfImage(page, v.slot.row, file_, v.slot.page);
    if ((at.flags & kSlotOverflow) && at.bytes.size() >= 4) {
      const RowId moved = DecodeRowPointer(reinterpret_cast<const uint8_t*>(at.bytes.data()));
      if (moved.page != v.slot.page && moved.page < w_.PageCount()) {
        std::vector<uint8_t> target = w_.ReadPageForWrite(moved.page);
        DeleteRow(target, moved.row, file_, moved.page);
        w_.WritePage(moved.page, target);
        data_pages.push_back(moved.page);
      } else if (moved.page == v.slot.page) {
        DeleteRow(page, moved.row, file_, moved.page);
      }
    }
    DeleteRow(page, v.slot.row, file_, v.slot.page);
    w_.WritePage(v.slot.page, page);
    data_pages.push_back(v.slot.page);
    --row_count_;
    changed_ = true;
  }
  ReleaseEmptiedPages(data_pages, lval_pages);
  return victims.size();
}

void TableWriter::ReleaseEmptiedPages(std::vector<uint32_t> data_pages,
                                      std::vector<std::pair<size_t, uint32_t>> lval_pages) {
  auto release = [&](uint32_t pg, RowId owned, RowId free) {
    std::vector<uint8_t> page = w_.ReadPageForWrite(pg);
    if (page[0] != static_cast<uint8_t>(PageType::kData) || !HoldsNoRows(page)) return;
    if (!owned.is_null()) RemovePageFromMap(w_, owned, pg, file_);
    if (!free.is_null()) RemovePageFromMap(w_, free, pg, file_);
    page[0] = kReleasedDataPageType;
    w_.WritePage(pg, page);
    w_.FreePage(pg);
  };
  std::sort(data_pages.begin(), data_pages.end());
  data_pages.erase(std::unique(data_pages.begin(), data_pages.end()), data_pages.end());
  // The table's first data page stays, as Access keeps it.
  uint32_t first = 0;
  UsageMap owned = UsageMap::Read(pages_, def_.owned_pages_map);
  while (auto pg = owned.Next(pages_)) {
    if (*pg >= pages_.PageCount()) break;
    PageRef p = pages_.ReadPage(*pg);
    if (p->type() == static_cast<uint8_t>(PageType::kData) && DataOwner(*p) == def_.tdef_page) {
      first = *pg;
      break;
    }
  }
  for (uint32_t pg : data_pages)
    if (pg != first) release(pg, def_.owned_pages_map, def_.free_pages_map);
  // An emptied first page takes the next rows again.
  if (first != 0 && !def_.free_pages_map.is_null() && HoldsNoRows(w_.ReadPageForWrite(first)))
    AddPageToMap(w_, def_.free_pages_map, first, file_);
  std::sort(lval_pages.begin(), lval_pages.end());
  lval_pages.erase(std::unique(lval_pages.begin(), lval_pages.end()), lval_pages.end());
  for (const auto& [ci, pg] : lval_pages)
    release(pg, def_.columns[ci].lv_owned_map, def_.columns[ci].lv_free_map);
}

void TableWriter::Finish() {
  if (!changed_) return;
  std::vector<uint8_t> t = w_.ReadPageForWrite(def_.tdef_page);
  PutLe32(t.data() + kTdefRowCount, static_cast<uint32_t>(row_count_));
  PutLe32(t.data() + kTdefAutonumber, last_autonumber_);
  w_.WritePage(def_.tdef_page, t);
  if (!def_.real_indexes.empty()) RebuildIndexes(w_, pages_, def_, file_);
}

GuidBytes RandomGuid() {
  static std::random_device rd;
  GuidBytes g;
  for (size_t i = 0; i < 16; i += 4) {
    const uint32_t r = rd();
    for (size_t k = 0; k < 4; ++k) g[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);  // version 4 (Windows layout: bytes 6-7 little-endian)
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
  return g;
}

}  // namespace vsu::jet
