// damaged_file_test.cpp — truncated and damaged files fail with a clear
// error naming the file, never a crash or a silent wrong read.
//
// Each case plants one flaw into an in-memory copy of a real fixture and
// then opens the image and reads every row of every table.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/long_value.h"

namespace fs = std::filesystem;
using namespace vsu::jet;

namespace {

using Image = std::vector<uint8_t>;

Image Slurp(const std::string& name) {
  std::ifstream in(fs::path(VSU_SHARED_DIR) / "fixtures" / "jet" / name, std::ios::binary);
  return Image(std::istreambuf_iterator<char>(in), {});
}

void Put16(Image& img, size_t at, uint16_t v) {
  img.at(at) = uint8_t(v);
  img.at(at + 1) = uint8_t(v >> 8);
}
void Put32(Image& img, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) img.at(at + i) = uint8_t(v >> (8 * i));
}
uint16_t Get16(const Image& img, size_t at) { return uint16_t(img.at(at) | img.at(at + 1) << 8); }

// Opens the image and reads every row of every table, long values included.
void ReadEverything(const std::string& name, Image img) {
  auto db = Database::Open(PageFile::FromBytes(name, std::move(img)), std::string("password"));
  for (const auto& t : db->TableNames(true)) {
    TableScan scan = db->Scan(db->GetTable(t));
    while (scan.Next()) {
    }
  }
}

// Where things are, found with the engine on the intact file.
struct Layout {
  uint32_t table_page = 0;  // tdef page of the user table
  RowId first_row;          // a row of it
  uint32_t row_start = 0;   // byte offset of that row in its page
  std::vector<uint32_t> lval_pages;
};

Layout Find(const std::string& fixture, const std::string& table) {
  auto db = Database::Open(PageFile::FromBytes(fixture, Slurp(fixture)), std::nullopt);
  Layout l;
  const TableDef& d = db->GetTable(table);
  l.table_page = d.tdef_page;
  TableScan scan = db->Scan(d);
  if (scan.Next()) {
    l.first_row = scan.CurrentRowId();
    PageRef p = db->pages().ReadPage(l.first_row.page);
    l.row_start = uint32_t(p->bytes[14 + 2 * l.first_row.row] | p->bytes[15 + 2 * l.first_row.row] << 8) & 0x1FFF;
  }
  for (uint32_t n = 1; n < db->pages().PageCount(); ++n) {
    PageRef p = db->pages().ReadPage(n);
    if (p->type() == 1 && std::memcmp(p->bytes + 4, "LVAL", 4) == 0) l.lval_pages.push_back(n);
  }
  return l;
}

struct Flaw {
  const char* name;
  const char* fixture;
  const char* table;
  std::function<void(Image&, const Layout&)> plant;
  const char* message;
};

class PlantedFlaw : public ::testing::TestWithParam<Flaw> {};

TEST_P(PlantedFlaw, FailsWithAClearError) {
  const Flaw& f = GetParam();
  Image img = Slurp(f.fixture);
  ASSERT_FALSE(img.empty());
  Layout l = Find(f.fixture, f.table);
  f.plant(img, l);
  const std::string name = std::string("damaged-") + f.name + ".mdb";
  try {
    ReadEverything(name, std::move(img));
    ADD_FAILURE() << "read without error; expected \"" << f.message << "\"";
  } catch (const JetError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find(name), std::string::npos) << what;
    EXPECT_NE(what.find(f.message), std::string::npos) << what;
  }
}

const char kSmall[] = "jackcess__delColTestV2000.mdb";
const char kChain[] = "jackcess__test2V2000.mdb";  // 6-page OLE chain

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedFlaw,
    ::testing::Values(
        Flaw{"cut_mid_page", kSmall, "Table1", [](Image& i, const Layout&) { i.resize(i.size() - 100); },
             "not a whole number of 4096-byte pages"},
        Flaw{"cut_to_two_pages", kSmall, "Table1", [](Image& i, const Layout&) { i.resize(2 * 4096); },
             "truncated"},
        Flaw{"cut_before_header_end", kSmall, "Table1", [](Image& i, const Layout&) { i.resize(100); },
             "too small"},
        Flaw{"cut_before_table_pages", kSmall, "Table1",
             [](Image& i, const Layout& l) { i.resize(size_t(l.table_page) * 4096); }, "past the end of the file"},
        Flaw{"catalog_not_a_tdef", kSmall, "Table1", [](Image& i, const Layout&) { i[2 * 4096] = 0x01; },
             "expected a table definition page"},
        Flaw{"tdef_column_count_huge", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               Put16(i, l.table_page * 4096 + 41, 0xFFFF);
               Put16(i, l.table_page * 4096 + 45, 0xFFFF);
             },
             "column count does not fit"},
        Flaw{"tdef_index_count_huge", kSmall, "Table1",
             [](Image& i, const Layout& l) { Put32(i, l.table_page * 4096 + 51, 0x7FFFFFFF); },
             "real index count does not fit"},
        Flaw{"tdef_fewer_columns_than_live", kSmall, "Table1",
             [](Image& i, const Layout& l) { Put16(i, l.table_page * 4096 + 41, 1); },
             "more live columns than columns ever defined"},
        Flaw{"tdef_continuation_loops", kChain, "MSP_PROJECTS",
             [](Image& i, const Layout& l) {
               // The first tdef page links to itself and claims a long definition.
               Put32(i, l.table_page * 4096 + 4, l.table_page);
             },
             "table definition"},
        Flaw{"owned_map_unknown_kind", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               // The owned-pages map row: row (1) + page (3) at tdef offset 55.
               size_t t = l.table_page * 4096;
               uint8_t row = i[t + 55];
               uint32_t page = i[t + 56] | i[t + 57] << 8 | i[t + 58] << 16;
               uint16_t start = Get16(i, page * 4096 + 14 + 2 * row) & 0x1FFF;
               i[page * 4096 + start] = 7;
             },
             "usage map of unknown kind"},
        Flaw{"row_slot_past_page", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               Put16(i, l.first_row.page * 4096 + 14 + 2 * l.first_row.row, 0x1FFF);
             },
             "broken bounds"},
        Flaw{"row_slot_count_huge", kSmall, "Table1",
             [](Image& i, const Layout& l) { Put16(i, l.first_row.page * 4096 + 12, 0x7FFF); },
             "row count does not fit"},
        Flaw{"row_column_count_huge", kSmall, "Table1",
             [](Image& i, const Layout& l) { Put16(i, l.first_row.page * 4096 + l.row_start, 0xFFFF); },
             "null mask does not fit"},
        Flaw{"row_var_count_huge", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               // The var count sits just before the null mask (1 byte for 6 columns).
               size_t page = l.first_row.page * 4096;
               uint16_t end = l.first_row.row == 0 ? 4096 : Get16(i, page + 14 + 2 * (l.first_row.row - 1)) & 0x1FFF;
               Put16(i, page + end - 1 - 2, 0x7FFF);
             },
             "variable-column table does not fit"},
        Flaw{"row_var_offset_past_end", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               size_t page = l.first_row.page * 4096;
               uint16_t end = l.first_row.row == 0 ? 4096 : Get16(i, page + 14 + 2 * (l.first_row.row - 1)) & 0x1FFF;
               // var offset entry 1 (end of var 0 = column "data")
               Put16(i, page + end - 1 - 2 - 4, 0x0FFF);
             },
             "broken bounds"},
        Flaw{"overflow_pointer_loops", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               size_t page = l.first_row.page * 4096;
               size_t slot = page + 14 + 2 * l.first_row.row;
               Put16(i, slot, uint16_t(Get16(i, slot) | 0x4000));
               // pointer to itself: row (1) + page (3)
               i[page + l.row_start] = l.first_row.row;
               i[page + l.row_start + 1] = uint8_t(l.first_row.page);
               i[page + l.row_start + 2] = uint8_t(l.first_row.page >> 8);
               i[page + l.row_start + 3] = uint8_t(l.first_row.page >> 16);
             },
             "too many pages"},
        Flaw{"overflow_pointer_past_end", kSmall, "Table1",
             [](Image& i, const Layout& l) {
               size_t page = l.first_row.page * 4096;
               size_t slot = page + 14 + 2 * l.first_row.row;
               Put16(i, slot, uint16_t(Get16(i, slot) | 0x4000));
               i[page + l.row_start] = 0;
               i[page + l.row_start + 1] = 0xF0;
               i[page + l.row_start + 2] = 0xFF;
               i[page + l.row_start + 3] = 0x7F;
             },
             "past the end of the file"},
        Flaw{"lval_chain_loops", kChain, "MSP_PROJECTS",
             [](Image& i, const Layout& l) {
               for (uint32_t p : l.lval_pages) {
                 size_t page = size_t(p) * 4096;
                 uint16_t n = Get16(i, page + 12);
                 for (uint16_t r = 0; r < n; ++r) {
                   uint16_t start = Get16(i, page + 14 + 2 * r) & 0x1FFF;
                   i[page + start] = uint8_t(r);
                   i[page + start + 1] = uint8_t(p);
                   i[page + start + 2] = uint8_t(p >> 8);
                   i[page + start + 3] = uint8_t(p >> 16);
                 }
               }
             },
             "chain loops"},
        Flaw{"lval_chain_past_end", kChain, "MSP_PROJECTS",
             [](Image& i, const Layout& l) {
               for (uint32_t p : l.lval_pages) {
                 size_t page = size_t(p) * 4096;
                 uint16_t n = Get16(i, page + 12);
                 for (uint16_t r = 0; r < n; ++r) {
                   uint16_t start = Get16(i, page + 14 + 2 * r) & 0x1FFF;
                   i[page + start + 1] = 0xEE;
                   i[page + start + 2] = 0xEE;
                   i[page + start + 3] = 0x0E;
                 }
               }
             },
             "past the end of the file"},
        Flaw{"lval_page_not_data", kChain, "MSP_PROJECTS",
             [](Image& i, const Layout& l) {
               for (uint32_t p : l.lval_pages) i[size_t(p) * 4096] = 0x04;
             },
             "expected a data page"}),
    [](const ::testing::TestParamInfo<Flaw>& i) { return std::string(i.param.name); });

TEST(LongValue, HeaderClaimsMoreThanTheFile) {
  auto pf = PageFile::FromBytes("lv.mdb", Slurp(kSmall));
  std::string out;
  // kind 0x40 (one row) with a length larger than the whole file
  uint8_t field[12] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(ReadLongValue(*pf, std::string_view(reinterpret_cast<char*>(field), 12), out), JetCorruptError);
  // inline kind whose length runs past the field
  uint8_t inl[14] = {5, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
  EXPECT_THROW(ReadLongValue(*pf, std::string_view(reinterpret_cast<char*>(inl), 14), out), JetCorruptError);
  // a field shorter than its header
  EXPECT_THROW(ReadLongValue(*pf, "short", out), JetCorruptError);
  EXPECT_TRUE(out.empty());
}

}  // namespace
