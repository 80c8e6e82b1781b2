// mdbexport_testutil.h — comparing a table as we read it with mdbtools'
// mdb-export (1.0.0, as Debian ships it), for the fixture tests and for the
// files the writer tests produce.
//
// mdb-export runs as `mdb-export -D FMT -T FMT -b hex FILE TABLE` with
// FMT = "%Y-%m-%d %H:%M:%S". Its output is compared with our decoded Values
// through these normalisations, each for a documented convention (or
// defect) of mdb-export, never loosening a comparison beyond it:
//  1. Columns: our table definition lists them in mdb-export's header order
//     (both by column number, whatever order the descriptors are stored
//     in); values are then matched by header name.
//  2. Rows are compared as sorted lists: mdb-export emits an overflow row
//     where its moved copy sits, we where the row's id is (its original
//     slot), so the order of moved rows differs. The counts must match.
//  3. Null is an unquoted empty field in mdb-export. mdb-export decides
//     null by a value's length, not by the row's null mask, so it prints a
//     zero-length text or memo (present in the null mask, no bytes; a
//     program writing "" makes them) as null too: ours is compared as null
//     then. mdb-reader (mdb_reader_test.cpp) reads them as "", as we do.
//  4. Text and memo: mdb-export handles C strings, so a value ends at its
//     first U+0000; ours is cut there before comparing.
//  5. Binary columns: with -b hex mdb-export also stops at the first 0x00
//     byte (and prints a null field when that is the first byte); ours is
//     cut at the first zero byte. OLE values are compared in full.
//  6. GUID: with -b hex mdb-export hex-encodes its own text form, which
//     lacks the dash between the fourth and fifth groups; the hex is
//     decoded and dashes are ignored on both sides.
//  7. Currency: mdb-export always prints four decimals ("3.5000"); we print
//     the same exact value formatted that way.
//  8. Single/Double: mdb-export prints printf("%.*g") with FLT_DIG (6) /
//     DBL_DIG (15) significant digits; ours is formatted the same way for
//     the comparison (vsu-jet itself prints the shortest exact form).
//  9. Date/Time: mdb-export cannot convert dates outside its calendar range
//     (before 1900 or in year 9999) and prints day 0 ("1900-01-00 ...");
//     such cells are skipped here — their values are checked in
//     row_test.cpp against the fixture's own labels.
// 10. Decimal: trailing fractional zeros are dropped on both sides.
#pragma once

#include <string>

namespace vsu::jet {
class Database;
}

namespace vsu::jet::mdbexport {

// Runs a shell command; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& cmd, int* status);
// `s` quoted for the shell.
std::string ShellQuote(const std::string& s);

// Expects table `name` of `db` (opened from `file`) to read exactly as
// mdb-export reads it (gtest failures otherwise). With `check_row_count`,
// the row count recorded in the definition must match too.
void ExpectTableReadsLikeMdbExport(const std::string& file, Database& db, const std::string& name,
                                   bool check_row_count);

}  // namespace vsu::jet::mdbexport
