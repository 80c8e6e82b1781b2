// cmd_schema.cpp — `vsu-jet schema FILE TABLE`: a table's definition.
//
// Prints the table line, one line per column (display order) with every
// descriptor field, then the indexes: logical ones with the real index that
// backs them, its columns and flags.
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/database.h"

namespace vsu::jettool {

namespace {

std::string TypeText(const vsu::jet::ColumnDef& c) {
  using vsu::jet::ColumnType;
  std::string t = vsu::jet::ColumnTypeName(c.type);
  if (c.type == ColumnType::kText) t += "(" + std::to_string(c.max_chars()) + ")";
  if (c.type == ColumnType::kBinary) t += "(" + std::to_string(c.length) + ")";
  if (c.type == ColumnType::kDecimal)
    t += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  if (c.type == ColumnType::kUnknown) t += "(type 0x" + std::to_string(c.type_code) + ")";
  return t;
}

}  // namespace

int RunSchema(const Args& a) {
  if (a.args.size() != 2) {
    std::fputs("usage: vsu-jet schema FILE TABLE\n", stderr);
    return 2;
  }
  auto db = vsu::jet::Database::Open(a.args[0], a.password);
  const vsu::jet::TableDef& d = db->GetTable(a.args[1]);
  std::printf("table %s: tdef page %u (%zu page%s), %u rows, last autonumber %u, type 0x%02X\n",
              d.name.c_str(), d.tdef_page, d.tdef_pages.size(), d.tdef_pages.size() == 1 ? "" : "s",
              d.row_count, d.last_autonumber, d.table_type);
  std::printf("columns: %u live, %u ever defined, %u variable\n", d.column_count, d.max_cols,
              d.var_column_count);
  for (const auto& c : d.columns) {
    std::printf("  %-24s %-16s number %u", c.name.c_str(), TypeText(c).c_str(), c.number);
    if (c.is_fixed()) std::printf(", fixed at %u", c.fixed_offset);
    else std::printf(", var %u", c.var_index);
    std::printf(", length %u, flags 0x%02X", c.length, c.flags);
    if (c.is_autonumber()) std::printf(" autonumber");
    if (c.is_hyperlink()) std::printf(" hyperlink");
    if (c.is_compressed()) std::printf(", compressed unicode");
    if (vsu::jet::IsTextType(c.type)) std::printf(", sort %u/%u", c.sort_lcid, c.sort_version);
    std::printf("\n");
  }
  for (const auto& li : d.logical_indexes) {
    const auto& ri = d.real_indexes.at(li.real_index);
    const char* kind = li.kind == vsu::jet::LogicalIndexKind::kPrimaryKey ? " primary key"
                       : li.kind == vsu::jet::LogicalIndexKind::kForeignKey ? " foreign key" : "";
    std::printf("index %s:%s%s%s%s on (", li.name.c_str(), kind, ri.unique() ? " unique" : "",
                ri.ignore_nulls() ? " ignore-nulls" : "", ri.required() ? " required" : "");
    for (size_t i = 0; i < ri.columns.size(); ++i) {
      const auto* c = d.ColumnByNumber(ri.columns[i].column_number);
      std::printf("%s%s %s", i ? ", " : "",
                  c ? c->name.c_str() : ("#" + std::to_string(ri.columns[i].column_number)).c_str(),
                  ri.columns[i].ascending ? "asc" : "desc");
    }
    std::printf("), real index %u, root page %u, flags 0x%02X\n", li.real_index, ri.root_page, ri.flags);
  }
  return 0;
}

}  // namespace vsu::jettool
