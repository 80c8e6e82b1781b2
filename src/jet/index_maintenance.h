// index_maintenance.h — the hook through which row changes keep a table's
// indexes right.
//
// The table writer calls RebuildIndexes() after it has changed the rows of
// a table that has real indexes, inside the same write transaction, before
// anything is committed: the function must leave every real index of `def`
// holding exactly the entries derived from the table's rows as they now
// stand (and the index statistics and usage maps to match), or throw — in
// which case the transaction is rolled back and the file stays as it was.
// Each index is rebuilt whole from the rows (index_builder.h): simple and
// exact, at a cost that grows with the table rather than with the change.
#pragma once

#include "jet/page_writer.h"
#include "jet/table_def.h"

namespace vsu::jet {

class PageFile;

// `pages` reads the transaction's current state (the write transaction's
// page file); `file` names the database in messages.
void RebuildIndexes(PageWriter& w, PageFile& pages, const TableDef& def, const std::string& file);

}  // namespace vsu::jet
