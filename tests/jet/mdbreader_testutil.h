// mdbreader_testutil.h — comparing every table of a file as we read it with
// mdb-reader (npm), a second reader independent of mdbtools, through
// tests/jet/mdb_reader_dump.mjs.
//
// mdb-reader is an optional peer: installed by scripts/setup.d/mdb-reader.sh
// into the project's (ignored) node_modules/; without node or the module
// the callers skip with a message.
//
// Conventions of mdb-reader's values, normalised here:
//  - dates are JavaScript Dates (milliseconds); compared with our stored
//    double within one millisecond;
//  - floating-point numbers are JavaScript numbers; compared exactly after
//    parsing (float columns as the float widened to double);
//  - currency and decimal come as decimal text ("3.5000"); compared as exact
//    decimals without trailing fractional zeros;
//  - GUIDs come as lower-case text without braces;
//  - row order: overflow rows may come in another order; rows are matched
//    as a multiset.
#pragma once

#include <optional>
#include <string>

namespace vsu::jet::mdbreader {

// Whether node and mdb-reader are installed; otherwise the reason in *why.
bool MdbReaderAvailable(std::string* why);

// Expects every table mdb-reader lists in `file` to read exactly as we read
// it (gtest failures otherwise).
void ExpectFileReadsLikeMdbReader(const std::string& file, const std::optional<std::string>& password);

}  // namespace vsu::jet::mdbreader
