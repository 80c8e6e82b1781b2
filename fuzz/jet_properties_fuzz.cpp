// jet_properties_fuzz.cpp — libFuzzer target over MSysObjects.LvProp blobs
// and the rules they carry.
//
// Input: one properties blob. It is decoded; when accepted, the rules are
// taken from it and applied to a fixed row of a small table (a Long "Qty",
// a Text(10) "Name", a DateTime "When", a Numeric(5,2) "Price"): defaults,
// checks and validation rule texts all come from the input. Damage and
// refused rows must end in a JetError (the blob's own damage in
// JetCorruptError).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "jet/column_rules.h"
#include "jet/jet_error.h"
#include "jet/table_properties.h"

namespace {

vsu::jet::TableDef SmallTable() {
  using namespace vsu::jet;
  TableDef def;
  def.name = "T";
  auto add = [&](const char* name, ColumnType t, uint16_t length, uint8_t p, uint8_t s) {
    ColumnDef c;
    c.name = name;
    c.type = t;
    c.length = length;
    c.precision = p;
    c.scale = s;
    def.columns.push_back(c);
  };
  add("Qty", ColumnType::kInt32, 4, 0, 0);
  add("Name", ColumnType::kText, 20, 0, 0);
  add("When", ColumnType::kDateTime, 8, 0, 0);
  add("Price", ColumnType::kDecimal, 17, 5, 2);
  return def;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vsu::jet;
  const std::string_view blob(reinterpret_cast<const char*>(data), size);
  static const TableDef def = SmallTable();
  TableProperties props;
  try {
    props = TablePropertiesFromBlocks("T", DecodePropertiesBlob(blob, "fuzz.mdb", "table T"),
                                      "fuzz.mdb");
  } catch (const JetCorruptError&) {
    return 0;
  }
  RuleContext ctx;
  ctx.file = "fuzz.mdb";
  ctx.now = [] { return 45000.25; };
  ctx.new_guid = [] { return GuidBytes{}; };
  try {
    ColumnRules rules(def, props, ctx);
    std::vector<std::optional<Value>> row = {std::nullopt, Value::Text(ColumnType::kText, "ab"),
                                             std::nullopt, std::nullopt};
    rules.Apply(row);
  } catch (const JetError&) {
  }
  return 0;
}
