// table_writer_test.cpp — autonumbers and index upkeep through the table
// writer on tables that have indexes (rows inspected inside the
// transaction, which is then committed or rolled back).
#include <gtest/gtest.h>

#include "common/peer_tools.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "jet/catalog.h"
#include "jet/jet_error.h"
#include "jet/table_scan.h"
#include "jet/table_writer.h"
#include "jet/write_txn.h"
#include "mdbexport_testutil.h"
#include "mdbreader_testutil.h"
#include "write_testutil.h"
#include "jet/database.h"

using namespace vsu::jet;
using namespace vsu::jet::writetest;

namespace {

constexpr char kUnicode[] = "jet/jackcess__testUnicodeCompV2003.mdb";  // Table: ID autonumber, last 8
constexpr uint32_t kUnicodeTdef = 53;

std::vector<int64_t> Ids(PageFile& pages, const TableDef& def) {
  std::vector<int64_t> ids;
  TableScan scan(pages, def);
  while (scan.Next()) ids.push_back(scan.Row()[0].AsInt());
  return ids;
}

TEST(TableWriter, OmittedAutonumbersFollowTheLastOneAndExplicitOnesRaiseIt) {
  FixtureCopy copy(kUnicode);
  const auto before = FileBytes(copy.path());
  auto txn = WriteTxn::Begin(copy.path());
  TableWriter w(*txn, txn->pages(), kUnicodeTdef, "Table", copy.path());
  auto row = [](std::optional<int> id, const char* text) {
    return std::vector<std::optional<Value>>{
        id ? std::optional<Value>(Value::Int(ColumnType::kInt32, *id)) : std::nullopt,
        Value::Text(ColumnType::kText, text)};
  };
  w.Insert(row(std::nullopt, "nine"));
  w.Insert(row(20, "twenty"));
  w.Insert(row(std::nullopt, "twenty-one"));
  w.Insert(row(-5, "minus five: below the last one, which stays"));
  w.Insert(row(std::nullopt, "twenty-two"));
  const TableDef def = ReadTableDef(txn->pages(), kUnicodeTdef, "Table");
  const auto ids = Ids(txn->pages(), def);
  ASSERT_GE(ids.size(), 5u);
  EXPECT_EQ(std::vector<int64_t>(ids.end() - 5, ids.end()), (std::vector<int64_t>{9, 20, 21, -5, 22}));
  // The definition and the indexes are written; a rollback keeps none of it.
  w.Finish();
  const TableDef after = ReadTableDef(txn->pages(), kUnicodeTdef, "Table");
  EXPECT_EQ(after.last_autonumber, 22u);
  EXPECT_EQ(after.row_count, 8u + 5u);
  txn->Rollback();
  EXPECT_TRUE(FileBytes(copy.path()) == before);
}

TEST(TableWriter, TheAutonumberWrapsAsA32BitIntegerWithTheIncrement) {
  FixtureCopy copy(kUnicode);
  {
    // Last autonumber 0x7FFFFFFE, increment 1 (tdef offsets 20 and 24).
    auto bytes = FileBytes(copy.path());
    vsu::PutLe32(bytes.data() + kUnicodeTdef * 4096 + 20, 0x7FFFFFFE);
    std::ofstream(copy.path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  auto txn = WriteTxn::Begin(copy.path());
  TableWriter w(*txn, txn->pages(), kUnicodeTdef, "Table", copy.path());
  for (int i = 0; i < 2; ++i) w.Insert({std::nullopt, Value::Text(ColumnType::kText, "x")});
  const auto ids = Ids(txn->pages(), ReadTableDef(txn->pages(), kUnicodeTdef, "Table"));
  EXPECT_EQ(ids[ids.size() - 2], 0x7FFFFFFF);
  EXPECT_EQ(ids.back(), -2147483648LL);
}

TEST(TableWriter, AnOmittedGuidAutonumberGetsARandomVersion4Guid) {
  FixtureCopy copy("jet/jackcess__testV2000.mdb");  // Table4: name, data (GUID autonumber)
  auto txn = WriteTxn::Begin(copy.path());
  const Catalog catalog = Catalog::Read(txn->pages());
  const uint32_t tdef = catalog.Find("Table4")->tdef_page;
  TableWriter w(*txn, txn->pages(), tdef, "Table4", copy.path());
  w.Insert({Value::Text(ColumnType::kText, "a"), std::nullopt});
  w.Insert({Value::Text(ColumnType::kText, "b"), std::nullopt});
  const TableDef def = ReadTableDef(txn->pages(), tdef, "Table4");
  std::vector<GuidBytes> guids;
  TableScan scan(txn->pages(), def);
  while (scan.Next()) {
    ASSERT_FALSE(scan.Row()[1].is_null());
    guids.push_back(scan.Row()[1].AsGuid());
  }
  ASSERT_EQ(guids.size(), 2u);
  EXPECT_NE(guids[0], guids[1]);
  for (const GuidBytes& g : guids) {
    EXPECT_EQ(g[7] >> 4, 4);        // version 4 (Windows layout: the third group little-endian)
    EXPECT_EQ(g[8] & 0xC0, 0x80);  // RFC 4122 variant
  }
}

TEST(TableWriter, RowsOfEveryScalarTypeReadLikeMdbExportAndMdbReader) {
  // Rows of every scalar type (and text converted to each) in a table with a
  // primary key and a text index, shown to the two other readers; the
  // rebuilt indexes pass the check.
  FixtureCopy copy("jet/jackcess__testV2000.mdb");
  {
    auto txn = WriteTxn::Begin(copy.path());
    TableWriter w(*txn, txn->pages(), 24, "Table1", copy.path());
    w.Insert({Value::Text(ColumnType::kText, "compressed text"), Value::Text(ColumnType::kText, "中文 in a plain column"),
              Value::Int(ColumnType::kByte, 255), Value::Int(ColumnType::kInt16, -32768),
              Value::Int(ColumnType::kInt32, 2147483647), Value::Double(-1.25e-7), Value::DateTime(45123.5),
              Value::Currency(-922337203685477LL), Value::Bool(true)});
    w.Insert({Value::Text(ColumnType::kText, "nulls"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, Value::Bool(false)});
    w.Insert({Value::Text(ColumnType::kText, "from text"), Value::Text(ColumnType::kText, ""),
              Value::Text(ColumnType::kText, "7"), Value::Text(ColumnType::kText, "-12"),
              Value::Text(ColumnType::kText, "123456"), Value::Text(ColumnType::kText, "3.5"),
              Value::Text(ColumnType::kText, "2024-02-29 23:59:58"), Value::Text(ColumnType::kText, "12.3456"),
              Value::Text(ColumnType::kText, "yes")});
    w.Finish();  // row count stored and the table's indexes rebuilt
    txn->Commit();
  }
  const auto rows = ReadRows(copy.path(), "Table1");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2][1].AsString(), "中文 in a plain column");
  EXPECT_EQ(rows[2][7].AsCurrencyScaled(), -922337203685477LL);
  EXPECT_TRUE(rows[3][1].is_null());
  EXPECT_FALSE(rows[3][8].AsBool());
  EXPECT_EQ(rows[4][3].AsInt(), -12);
  EXPECT_EQ(rows[4][7].AsCurrencyScaled(), 123456);
  EXPECT_TRUE(rows[4][8].AsBool());
  ExpectCheckClean(copy.path());
  auto db = Database::Open(copy.path());
  mdbexport::ExpectTableReadsLikeMdbExport(copy.path(), *db, "Table1", true);
  std::string why;
  if (mdbreader::MdbReaderAvailable(&why)) {
    mdbreader::ExpectFileReadsLikeMdbReader(copy.path(), std::nullopt);
  } else if (vsu::testing::InCi()) {
    ADD_FAILURE() << "peer tool unavailable under CI: " << why;
  }
}

}  // namespace
