// table_def.cpp — reading and decoding tdef pages.
#include "jet/table_def.h"

#include <algorithm>
#include <set>

#include "base/byte_reader.h"
#include "jet/jet_error.h"
#include "jet/page_file.h"
#include "jet/text_codec.h"

namespace vsu::jet {

using vsu::ByteReader;

namespace {

// The fixed header that comes before every variable section. The two row pointers read at offsets
// 55 and 59 end exactly at byte 63, and the count checks below measure only the bytes after it.
constexpr size_t kHeaderSize = 63;
// Each real index has a 12-byte row-count block. Only its first two 32-bit words are read; the
// remaining 4 bytes are skipped by advancing pos.
constexpr size_t kRealIndexBlock = 12;
// Each column descriptor is 25 bytes; the last field read is the 2-byte length at offset 23.
constexpr size_t kColumnDescriptor = 25;
// Each real index definition is 52 bytes: ten 3-byte column slots from offset 4 to 33, then the
// usage map at 34, the root page at 38 and the flags at 46.
constexpr size_t kRealIndexDef = 52;
constexpr size_t kLogicalIndexDef = 28;
// Caps the continuation chain. Once the set of visited pages grows past this count, ReadTableDef
// reports corruption instead of reading on.
constexpr uint32_t kMaxTdefPages = 1024;
constexpr uint16_t kLongValueMapsEnd = 0xFFFF;

}  // namespace

// Linear search in column-number order. The first column whose name matches, ignoring ASCII case,
// is returned.
const ColumnDef* TableDef::FindColumn(std::string_view n) const {
  for (const auto& c : columns)
    if (NameEquals(c.name, n)) return &c;
  return nullptr;
}

const ColumnDef* TableDef::ColumnByNumber(uint16_t number) const {
  for (const auto& c : columns)
    if (c.number == number) return &c;
  return nullptr;
}

int TableDef::ColumnIndex(std::string_view n) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (NameEquals(columns[i].name, n)) return static_cast<int>(i);
  return -1;
}

// Reads the sections strictly in stored order, with one cursor (pos) moving through the buffer.
// Descriptors, names and long-value maps are matched by position, so the sort by column number
// must wait until all of them are read.
TableDef DecodeTableDef(std::string_view buffer, const std::string& file, uint32_t tdef_page) {
  ByteReader r(buffer);
  // Every call throws. The lambda is declared void so that each check reads as a single statement.
  auto broken = [&](const std::string& what) -> void {
    throw JetCorruptError(file, tdef_page, "table definition: " + what);
  };
  // After this check every fixed header offset up to 62 can be read, and r.size() - kHeaderSize
  // below cannot wrap.
  if (!r.Fits(0, kHeaderSize)) broken("shorter than its header");
  if (r.U8(0) != static_cast<uint8_t>(PageType::kTableDef)) broken("not a table definition page");

  TableDef d;
  d.tdef_page = tdef_page;
  d.tdef_length = r.U32(8);
  d.row_count = r.U32(16);
  d.last_autonumber = r.U32(20);
  d.table_type = r.U8(40);
  d.max_cols = r.U16(41);
  d.var_column_count = r.U16(43);
  d.column_count = r.U16(45);
  uint32_t n_logical = r.U32(47);
  uint32_t n_real = r.U32(51);
  d.owned_pages_map = DecodeRowPointer(r.data() + 55);
  d.free_pages_map = DecodeRowPointer(r.data() + 59);

  // Counts are trusted only as far as the buffer can hold what they claim.
  size_t avail = r.size() - kHeaderSize;
  if (d.column_count > d.max_cols) broken("more live columns than columns ever defined");
  // These are lower bounds checked before any vector is sized. Each real index needs at least 12 +
  // 52 bytes. For example, with 4033 bytes after the header, 63 indexes fit (4032 bytes) and 64
  // are refused. The uint64_t product keeps a huge 32-bit count from wrapping.
  if (uint64_t(n_real) * (kRealIndexBlock + kRealIndexDef) > avail) broken("real index count does not fit");
  // Each logical index needs its 28-byte definition plus at least a 2-byte name length.
  if (uint64_t(n_logical) * (kLogicalIndexDef + 2) > avail) broken("logical index count does not fit");
  if (uint64_t(d.column_count) * (kColumnDescriptor + 2) > avail) broken("column count does not fit");

  size_t pos = kHeaderSize;
  // Block i belongs to real index definition i; the two are paired by position when the
  // definitions are read.
  std::vector<std::pair<uint32_t, uint32_t>> blocks(n_real);
  for (uint32_t i = 0; i < n_real; ++i) {
    if (!r.Fits(pos, kRealIndexBlock)) broken("truncated in the index row counts");
    blocks[i] = {r.U32(pos), r.U32(pos + 4)};
    pos += kRealIndexBlock;
  }

  d.columns.resize(d.column_count);
  std::set<uint16_t> numbers;
  for (size_t i = 0; i < d.columns.size(); ++i) {
    ColumnDef& c = d.columns[i];
    if (!r.Fits(pos, kColumnDescriptor)) broken("truncated in the column descriptors");
    const uint8_t* p = r.data() + pos;
    // Records the stored position before the final sort reorders the columns.
    c.descriptor_index = static_cast<uint16_t>(i);
    c.type_code = p[0];
    c.type = ColumnTypeFromCode(p[0]);
    c.number = Le16(p + 5);
    c.var_index = Le16(p + 7);
    c.number2 = Le16(p + 9);
    c.sort_lcid = Le16(p + 11);
    c.sort_unknown = p[13];
    c.sort_version = p[14];
    // Precision and scale share bytes 11 and 12 with the sort fields. Both readings are filled for
    // every column; the column type decides which one applies.
    c.precision = p[11];
    c.scale = p[12];
    c.flags = p[15];
    c.ext_flags = p[16];
    c.fixed_offset = Le16(p + 21);
    c.length = Le16(p + 23);
    pos += kColumnDescriptor;
    if (c.number >= d.max_cols)
      broken("column number " + std::to_string(c.number) + " is not below the column count " +
             std::to_string(d.max_cols));
    // The set rejects a second descriptor that has the same column number.
    if (!numbers.insert(c.number).second) broken("column number " + std::to_string(c.number) + " used twice");
    if (c.is_fixed()) {
      uint32_t size = FixedSizeOf(c.type);
      // If FixedSizeOf gives 0 for a type, the declared length is used instead. A boolean keeps
      // size 0, so only its offset is checked.
      if (size == 0 && c.type != ColumnType::kBoolean) size = c.length;
      if (uint32_t(c.fixed_offset) + size > kPageSize)
        broken("fixed column " + std::to_string(c.number) + " lies outside any row");
    } else if (c.var_index >= d.var_column_count) {
      broken("variable column " + std::to_string(c.number) + " has var index " + std::to_string(c.var_index) +
             " beyond the table's " + std::to_string(d.var_column_count));
    }
  }
  // Names follow the descriptors in the same stored order. Each is a 2-byte byte count followed by
  // that many UTF-16LE bytes.
  for (auto& c : d.columns) {
    if (!r.Fits(pos, 2)) broken("truncated in the column names");
    uint16_t len = r.U16(pos);
    pos += 2;
    if (!r.Fits(pos, len)) broken("a column name runs past the end");
    DecodeUtf16Le(r.Slice(pos, len), c.name);
    pos += len;
  }

  d.real_indexes.resize(n_real);
  for (uint32_t i = 0; i < n_real; ++i) {
    if (!r.Fits(pos, kRealIndexDef)) broken("truncated in the index definitions");
    const uint8_t* p = r.data() + pos;
    RealIndexDef& x = d.real_indexes[i];
    x.number = i;
    // Ten slots, each a 2-byte column number and a flag byte. Unused slots are dropped, so
    // x.columns holds only the slots in use.
    for (int k = 0; k < 10; ++k) {
      uint16_t col = Le16(p + 4 + 3 * k);
      if (col == kIndexColumnUnused) continue;
      x.columns.push_back({col, (p[4 + 3 * k + 2] & kIndexColumnAscending) != 0});
    }
    x.usage_map = DecodeRowPointer(p + 34);
    x.root_page = Le32(p + 38);
    x.flags = p[46];
    x.row_count_block0 = blocks[i].first;
    x.unique_entry_count = blocks[i].second;
    pos += kRealIndexDef;
  }

  d.logical_indexes.resize(n_logical);
  for (auto& x : d.logical_indexes) {
    if (!r.Fits(pos, kLogicalIndexDef)) broken("truncated in the logical index definitions");
    const uint8_t* p = r.data() + pos;
    // The logical index number is taken from the stored bytes, not from the index's position.
    x.number = Le32(p + 4);
    x.real_index = Le32(p + 8);
    x.related_table_type = p[12];
    x.related_index = static_cast<int32_t>(Le32(p + 13));
    x.related_table_page = Le32(p + 17);
    x.cascade_updates = p[21];
    x.cascade_deletes = p[22];
    x.kind_raw = p[23];
    x.kind = p[23] == 1 ? LogicalIndexKind::kPrimaryKey
                        : p[23] == 2 ? LogicalIndexKind::kForeignKey : LogicalIndexKind::kNormal;
    // This check keeps a later real_indexes[x.real_index] in range.
    if (x.real_index >= n_real)
      broken("logical index " + std::to_string(x.number) + " refers to real index " +
             std::to_string(x.real_index) + " of " + std::to_string(n_real));
    pos += kLogicalIndexDef;
  }
  for (auto& x : d.logical_indexes) {
    if (!r.Fits(pos, 2)) broken("truncated in the index names");
    uint16_t len = r.U16(pos);
    pos += 2;
    if (!r.Fits(pos, len)) broken("an index name runs past the end");
    DecodeUtf16Le(r.Slice(pos, len), x.name);
    pos += len;
  }

  // Long-value column maps, terminated by FF FF. Older definitions may end
  // without them; stop quietly at the end of the buffer.
  while (r.Fits(pos, 2)) {
    // Each map entry is 10 bytes: a column number, then the owned and free row pointers.
    uint16_t col = r.U16(pos);
    if (col == kLongValueMapsEnd) break;
    if (!r.Fits(pos, 10)) broken("truncated in the long-value column maps");
    // An entry whose number matches no live column is skipped without error.
    for (auto& c : d.columns) {
      if (c.number == col) {
        c.lv_owned_map = DecodeRowPointer(r.data() + pos + 2);
        c.lv_free_map = DecodeRowPointer(r.data() + pos + 6);
      }
    }
    pos += 10;
  }
  // Descriptors (and names, and the maps above) come in stored order;
  // the columns are listed by column number.
  std::sort(d.columns.begin(), d.columns.end(),
            [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  return d;
}

TableDef ReadTableDef(PageFile& file, uint32_t tdef_page, std::string name) {
  PageRef first = file.ReadPageOfType(tdef_page, PageType::kTableDef, "table definition");
  // The whole first page, header included, is kept, so that buffer offsets match the page offsets
  // DecodeTableDef reads.
  std::string buf(reinterpret_cast<const char*>(first->bytes), kPageSize);
  std::vector<uint32_t> pages{tdef_page};
  uint32_t tdef_len = Le32(first->bytes + 8);
  uint32_t next = Le32(first->bytes + 4);
  std::set<uint32_t> seen{tdef_page};
  // Follow continuation pages while the declared length needs them.
  while (next != 0 && buf.size() < uint64_t(tdef_len) + 8) {
    // A page seen twice means the chain loops back on itself.
    if (!seen.insert(next).second) file.Corrupt(tdef_page, "table definition: the page chain loops");
    if (seen.size() > kMaxTdefPages) file.Corrupt(tdef_page, "table definition: too many continuation pages");
    PageRef p = file.ReadPageOfType(next, PageType::kTableDef, "table definition continuation");
    // The continuation's 8-byte header is dropped, so its data follows directly after the previous
    // page's data.
    buf.append(reinterpret_cast<const char*>(p->bytes) + 8, kPageSize - 8);
    pages.push_back(next);
    next = Le32(p->bytes + 4);
  }
  TableDef d = DecodeTableDef(buf, file.path(), tdef_page);
  d.name = std::move(name);
  d.tdef_pages = std::move(pages);
  return d;
}

}  // namespace vsu::jet
