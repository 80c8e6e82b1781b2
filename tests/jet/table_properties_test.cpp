// table_properties_test.cpp — the LvProp decoder on blobs built here (every
// field, then damage of each kind and every truncation) and the write rules
// taken from the properties of real tables.
#include "jet/table_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/jet_error.h"

using namespace vsu::jet;

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string Utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct Entry {
  uint8_t type;
  uint16_t name;
  std::string value;
  uint8_t ddl = 0;
};

std::string Chunk(uint16_t type, const std::string& body) {
  std::string s;
  Put32(s, static_cast<uint32_t>(body.size() + 6));
  Put16(s, type);
  return s + body;
}

std::string NamesChunk(const std::vector<std::string>& names) {
  std::string body;
  for (const auto& n : names) {
    Put16(body, static_cast<uint16_t>(n.size() * 2));
    body += Utf16(n);
  }
  return Chunk(kPropertyChunkNames, body);
}

std::string BlockChunk(uint16_t type, const std::string& name, const std::vector<Entry>& entries) {
  std::string body;
  Put32(body, static_cast<uint32_t>(6 + name.size() * 2));
  Put16(body, static_cast<uint16_t>(name.size() * 2));
  body += Utf16(name);
  for (const Entry& e : entries) {
    Put16(body, static_cast<uint16_t>(8 + e.value.size()));
    body.push_back(static_cast<char>(e.ddl));
    body.push_back(static_cast<char>(e.type));
    Put16(body, e.name);
    Put16(body, static_cast<uint16_t>(e.value.size()));
    body += e.value;
  }
  return Chunk(type, body);
}

const std::vector<std::string> kNames = {"DefaultValue",   "Required",        "AllowZeroLength",
                                         "ValidationRule", "ValidationText",  "ColumnWidth",
                                         "BackShade",      "CheckConstraints"};

std::string Int32(int32_t v) {
  std::string s;
  Put32(s, static_cast<uint32_t>(v));
  return s;
}

std::string SampleBlob() {
  std::string blob("MR2\0", 4);
  blob += NamesChunk(kNames);
  blob += BlockChunk(kPropertyChunkObject, "",
                     {{0x0A, 3, Utf16("[Lo]<=[Hi]")},
                      {0x0A, 4, Utf16("Lo must not pass Hi")},
                      {0x06, 6, std::string("\x00\x00\xC8\x42", 4)}});
  blob += BlockChunk(kPropertyChunkColumn, "Qty",
                     {{0x0A, 0, Utf16("1")},
                      {0x01, 1, std::string("\x01", 1), 1},
                      {0x01, 2, std::string("\x00\x00\x00\x00", 4)},
                      {0x0A, 3, Utf16(">0")},
                      {0x0A, 4, Utf16("Quantity must be greater than 0")},
                      {0x03, 5, Int32(-1)}});
  blob += BlockChunk(kPropertyChunkColumn, "Note", {{0x0C, 0, std::string("\xFF\xFEok", 4)}});
  return blob;
}

TEST(PropertiesBlob, EveryFieldOfAWellFormedBlobDecodes) {
  const std::vector<PropertyBlock> blocks = DecodePropertiesBlob(SampleBlob(), "p.mdb", "table T");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].chunk_type, kPropertyChunkObject);
  EXPECT_EQ(blocks[0].name, "");
  ASSERT_NE(blocks[0].Find("backshade"), nullptr);
  EXPECT_EQ(blocks[0].Find("BackShade")->value.AsFloat(), 100.0f);
  EXPECT_EQ(blocks[1].name, "Qty");
  ASSERT_EQ(blocks[1].properties.size(), 6u);
  EXPECT_TRUE(blocks[1].properties[1].ddl);
  EXPECT_EQ(blocks[1].Find("ColumnWidth")->value.AsInt(), -1);        // an Integer in four bytes
  EXPECT_EQ(blocks[2].Find("DefaultValue")->value.AsString(), "ok");  // compressed text

  const TableProperties props = TablePropertiesFromBlocks("T", blocks, "p.mdb");
  EXPECT_EQ(props.validation_rule, "[Lo]<=[Hi]");
  EXPECT_EQ(props.validation_text, "Lo must not pass Hi");
  const ColumnProperties* qty = props.ForColumn("QTY");
  ASSERT_NE(qty, nullptr);
  EXPECT_EQ(qty->default_value, "1");
  EXPECT_TRUE(qty->required);
  EXPECT_FALSE(qty->allow_zero_length);
  EXPECT_EQ(qty->validation_rule, ">0");
  EXPECT_EQ(qty->validation_text, "Quantity must be greater than 0");
  const ColumnProperties* note = props.ForColumn("Note");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->required);
  EXPECT_TRUE(note->allow_zero_length);  // absent: allowed
  EXPECT_EQ(props.ForColumn("Other"), nullptr);
}

TEST(PropertiesBlob, AnEmptyBlobHasNoProperties) {
  EXPECT_TRUE(DecodePropertiesBlob("", "p.mdb", "table T").empty());
}

void ExpectCorrupt(const std::string& blob, const std::string& part) {
  try {
    DecodePropertiesBlob(blob, "p.mdb", "table T");
    ADD_FAILURE() << "accepted; expected \"" << part << "\"";
  } catch (const JetCorruptError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("p.mdb: properties of table T"), std::string::npos) << what;
    EXPECT_NE(what.find(part), std::string::npos) << what;
  }
}

TEST(PropertiesBlob, EachKindOfDamageIsRefusedNamingTheFileAndObject) {
  const std::string magic("MR2\0", 4);
  const std::string names = NamesChunk(kNames);
  struct Damage {
    std::string what;
    std::string blob;
    std::string message;
  };
  std::string huge_chunk = magic;
  Put32(huge_chunk, 0xFFFFFFF0u);
  Put16(huge_chunk, kPropertyChunkNames);
  std::string short_chunk = magic;
  Put32(short_chunk, 3);
  Put16(short_chunk, kPropertyChunkNames);
  std::string odd_name = magic;
  {
    std::string body;
    Put16(body, 3);
    body += "abc";
    odd_name += Chunk(kPropertyChunkNames, body);
  }
  std::string long_name = magic;
  {
    std::string body;
    Put16(body, 400);
    body += Utf16("ab");
    long_name += Chunk(kPropertyChunkNames, body);
  }
  std::string big_header = magic + names;
  {
    std::string body;
    Put32(body, 5000);
    Put16(body, 0);
    big_header += Chunk(kPropertyChunkColumn, body);
  }
  std::string name_past_header = magic + names;
  {
    std::string body;
    Put32(body, 6);
    Put16(body, 8);
    body += Utf16("Qty");
    name_past_header += Chunk(kPropertyChunkColumn, body);
  }
  std::string entry_too_short = magic + names;
  {
    std::string body;
    Put32(body, 6);
    Put16(body, 0);
    Put16(body, 4);  // shorter than an entry header
    body += std::string(6, '\0');
    entry_too_short += Chunk(kPropertyChunkColumn, body);
  }
  std::string value_past_entry = magic + names;
  {
    std::string body;
    Put32(body, 6);
    Put16(body, 0);
    Put16(body, 10);
    body.push_back(0);
    body.push_back(0x0A);
    Put16(body, 0);
    Put16(body, 40);
    body += "xx";
    value_past_entry += Chunk(kPropertyChunkColumn, body);
  }
  const std::vector<Damage> cases = {
      {"Jet 3 signature", std::string("KKD\0", 4) + names, "Jet 3"},
      {"no signature", "XYZ\0" + names, "no MR2 signature"},
      {"shorter than the signature", "MR", "shorter than its 4-byte signature"},
      {"chunk header cut", magic + "\x10\x00", "chunk header runs past"},
      {"chunk longer than the blob", huge_chunk, "does not fit the blob"},
      {"chunk shorter than its header", short_chunk, "does not fit the blob"},
      {"odd name length", odd_name, "property name runs past"},
      {"name past its chunk", long_name, "property name runs past"},
      {"block header past its chunk", big_header, "block header length"},
      {"block name past its header", name_past_header, "block name runs past"},
      {"entry shorter than its header", entry_too_short, "does not fit its chunk"},
      {"value past its entry", value_past_entry, "value runs past its entry"},
      {"name index outside the pool",
       magic + names + BlockChunk(kPropertyChunkColumn, "Qty", {{0x0A, 8, Utf16("x")}}),
       "not in the name pool (8 names)"},
      {"entries before any name pool",
       magic + BlockChunk(kPropertyChunkColumn, "Qty", {{0x0A, 0, Utf16("x")}}),
       "not in the name pool (0 names)"},
      {"a Long in three bytes",
       magic + names + BlockChunk(kPropertyChunkColumn, "Qty", {{0x04, 5, "abc"}}),
       "has 3 bytes, not 1, 2 or 4"},
      {"a Double in four bytes",
       magic + names + BlockChunk(kPropertyChunkColumn, "Qty", {{0x07, 5, "abcd"}}),
       "has 4 bytes, not 8"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    ExpectCorrupt(d.blob, d.message);
  }
}

TEST(PropertiesBlob, EveryTruncationIsRefusedOrEndsOnAChunkBoundary) {
  const std::string blob = SampleBlob();
  std::vector<size_t> boundaries;
  for (size_t pos = 4; pos < blob.size();) {
    boundaries.push_back(pos);
    pos += static_cast<uint8_t>(blob[pos]) | static_cast<uint8_t>(blob[pos + 1]) << 8;
  }
  for (size_t n = 1; n < blob.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    const std::string cut = blob.substr(0, n);
    const bool on_boundary =
        n == 4 || std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
    if (on_boundary)
      EXPECT_NO_THROW(DecodePropertiesBlob(cut, "p.mdb", "table T"));
    else
      EXPECT_THROW(DecodePropertiesBlob(cut, "p.mdb", "table T"), JetCorruptError);
  }
}

TEST(PropertiesBlob, CheckConstraintsSplitIntoNamesAndExpressions) {
  std::string blob("MR2\0", 4);
  blob += NamesChunk(kNames);
  blob += BlockChunk(
      kPropertyChunkObject, "",
      {{0x0C, 7, Utf16(std::string("ck_qty\0[Qty]>0\0ck_b\0[B]<>1\0\0", 28))}});  // closing NUL
  const TableProperties p =
      TablePropertiesFromBlocks("T", DecodePropertiesBlob(blob, "p.mdb", "table T"), "p.mdb");
  ASSERT_EQ(p.check_constraints.size(), 2u);
  EXPECT_EQ(p.check_constraints[0].name, "ck_qty");
  EXPECT_EQ(p.check_constraints[0].expression, "[Qty]>0");
  EXPECT_EQ(p.check_constraints[1].name, "ck_b");
  EXPECT_EQ(p.check_constraints[1].expression, "[B]<>1");

  std::string odd("MR2\0", 4);
  odd += NamesChunk(kNames);
  odd +=
      BlockChunk(kPropertyChunkObject, "", {{0x0A, 7, Utf16(std::string("ck\0[a]>1\0ck2", 13))}});
  EXPECT_THROW(
      TablePropertiesFromBlocks("T", DecodePropertiesBlob(odd, "p.mdb", "table T"), "p.mdb"),
      JetCorruptError);
}

TEST(PropertiesBlob, ARuleOfTheWrongTypeIsDamage) {
  std::string blob("MR2\0", 4);
  blob += NamesChunk(kNames);
  blob += BlockChunk(kPropertyChunkColumn, "Qty", {{0x04, 0, Int32(5)}});
  const auto blocks = DecodePropertiesBlob(blob, "p.mdb", "table T");
  try {
    TablePropertiesFromBlocks("T", blocks, "p.mdb");
    ADD_FAILURE() << "accepted";
  } catch (const JetCorruptError& e) {
    EXPECT_NE(
        std::string(e.what()).find("column Qty: DefaultValue is of type Long Integer, not text"),
        std::string::npos)
        << e.what();
  }
  std::string required("MR2\0", 4);
  required += NamesChunk(kNames);
  required += BlockChunk(kPropertyChunkColumn, "Qty", {{0x0A, 1, Utf16("yes")}});
  EXPECT_THROW(
      TablePropertiesFromBlocks("T", DecodePropertiesBlob(required, "p.mdb", "table T"), "p.mdb"),
      JetCorruptError);
}

// --- real tables ------------------------------------------------------------------

std::string Fixture(const char* folder, const char* name) {
  return (std::filesystem::path(VSU_SHARED_DIR) / "fixtures" / folder / name).string();
}

TEST(TablePropertiesFixture, RulesOfRealTablesReadAsAccessStoredThem) {
  {
    auto db = Database::Open(Fixture("jet-cn", "zblogasp__data_prc2052.mdb"));
    const TableDef& def = db->GetTable("blog_Comment");
    const TableProperties p = ReadTableProperties(db->pages(), def.tdef_page, "blog_Comment");
    ASSERT_NE(p.ForColumn("comm_PostTime"), nullptr);
    EXPECT_EQ(p.ForColumn("comm_PostTime")->default_value, "now()");
    EXPECT_EQ(p.ForColumn("comm_IsCheck")->default_value, "FALSE");
    EXPECT_EQ(p.ForColumn("comm_Author")->default_value, "\"\"");
    EXPECT_EQ(p.ForColumn("log_ID")->default_value, "0");
    EXPECT_EQ(p.validation_rule, "");
    const TableDef& config = db->GetTable("blog_Config");
    const TableProperties c = ReadTableProperties(db->pages(), config.tdef_page, "blog_Config");
    EXPECT_TRUE(c.ForColumn("conf_Name")->required);
    EXPECT_FALSE(c.ForColumn("conf_Value")->required);
  }
  {
    auto db = Database::Open(Fixture("jet", "jackcess__testV2000.mdb"));
    const TableDef& def = db->GetTable("Table4");
    const TableProperties p = ReadTableProperties(db->pages(), def.tdef_page, "Table4");
    ASSERT_NE(p.ForColumn("data"), nullptr);
    EXPECT_EQ(p.ForColumn("data")->default_value, "GenGUID()");
    const TableDef& t1 = db->GetTable("Table1");
    const TableProperties p1 = ReadTableProperties(db->pages(), t1.tdef_page, "Table1");
    ASSERT_NE(p1.ForColumn("A"), nullptr);
    EXPECT_FALSE(p1.ForColumn("A")->allow_zero_length);
  }
  {
    // Required on every column of a table made by DDL (NOT NULL).
    auto db = Database::Open(Fixture("jet", "jackcess__fixedTextTestV2000.mdb"));
    const TableDef& def = db->GetTable("users");
    const TableProperties p = ReadTableProperties(db->pages(), def.tdef_page, "users");
    size_t required = 0;
    for (const ColumnProperties& c : p.columns) required += c.required ? 1 : 0;
    EXPECT_EQ(required, 10u);
  }
}

TEST(TablePropertiesFixture, ATableWithoutPropertiesHasNoRules) {
  auto db = Database::Open(Fixture("jet", "jackcess__testV2000.mdb"));
  const TableDef& def = db->GetTable("MSysObjects");
  const TableProperties p = ReadTableProperties(db->pages(), def.tdef_page, "MSysObjects");
  EXPECT_TRUE(p.blocks.empty());
  EXPECT_TRUE(p.columns.empty());
}

}  // namespace
