// mdb_reader_dump.mjs — dumps every table of a Jet file with mdb-reader (npm),
// a reader independent of ours and of mdbtools, for mdb_reader_test.cpp.
//
// Usage: node mdb_reader_dump.mjs FILE
// Output, one line each, fields separated by TAB:
//   T <table name hex>
//   H <column name hex>...            (the table's columns)
//   R <cell>...                       (one row)
//   E <table name hex> <message>      (mdb-reader cannot read the table)
// Cells: N null, 1/0 boolean, X<number or decimal text>, D<ISO date>,
// S<UTF-8 hex> text, B<hex> bytes, G<guid text>.
import MDBReader from "mdb-reader";
import { readFileSync } from "fs";

const hex = (s) => Buffer.from(s, "utf8").toString("hex");
const reader = new MDBReader(readFileSync(process.argv[2]));
const out = [];
for (const name of reader.getTableNames({ normalTables: true, systemTables: true, linkedTables: false })) {
  const table = reader.getTable(name);
  let columns, rows;
  try {
    columns = table.getColumns();
    rows = table.getData();
  } catch (e) {
    out.push("E\t" + hex(name) + "\t" + String(e.message).replace(/\s+/g, " "));
    continue;
  }
  out.push("T\t" + hex(name));
  out.push(["H", ...columns.map((c) => hex(c.name))].join("\t"));
  for (const row of rows) {
    const cells = columns.map((c) => {
      const v = row[c.name];
      if (v === null || v === undefined) return "N";
      if (typeof v === "boolean") return v ? "1" : "0";
      if (v instanceof Date) return "D" + v.toISOString();
      if (Buffer.isBuffer(v)) return "B" + v.toString("hex");
      if (c.type === "repid") return "G" + String(v);
      if (typeof v === "string" && (c.type === "text" || c.type === "memo")) return "S" + hex(v);
      return "X" + String(v);
    });
    out.push(["R", ...cells].join("\t"));
  }
}
process.stdout.write(out.join("\n") + "\n");
