// stored_query.h — the select part of a stored query, rebuilt from its rows
// in MSysQueries.
//
// A stored query is not kept as text: each of its parts is a row of
// MSysQueries (see the kQueryAttr* codes in catalog.h). ReadStoredSelect
// gathers the rows of one query and rebuilds a statement tree from them:
// its one source table (attribute 5), output columns (6), conditions (8,
// joined with AND) and order (11). Expressions are parsed with the
// statement parser, in Access's wildcard dialect.
//
// Anything beyond that (joins, several sources, grouping, DISTINCT, TOP,
// parameters, a table of another database, expressions the parser does not
// know) raises JetUsageError naming the query and what is not supported:
// a stored query is either read exactly or refused, never approximated.
#pragma once

#include <string>

#include "jet/sql_ast.h"

namespace vsu::jet {

class Database;
struct CatalogObject;

sql::SelectStatement ReadStoredSelect(Database& db, const CatalogObject& query);

// Throws JetUsageError "the stored query 'Q' cannot be opened: WHAT in
// stored queries is not supported yet".
[[noreturn]] void StoredQueryUnsupported(const Database& db, const CatalogObject& query,
                                         const std::string& what);

}  // namespace vsu::jet
