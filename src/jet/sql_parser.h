// sql_parser.h — statement text to the statement tree of sql_ast.h.
//
// Owns the grammar of the accepted statements (listed in sql_ast.h).  Words
// are matched case-insensitively; a bracketed name is never a keyword.
// Trailing blanks, CR/LF and one ";" at the end are allowed.  Anything else
// left over, and every other fault, raises SqlError naming the character
// position and what was expected.
//
// Statements are only ever parsed from their text; callers that need a value
// inside a statement pass it as a literal token of the text they were given,
// never by gluing outside input into new statement text.
#pragma once

#include <string_view>

#include "jet/sql_ast.h"
#include "jet/sql_lexer.h"

namespace vsu::jet::sql {

Statement ParseStatement(std::string_view text);

// Parses a condition alone ("(((T.a)>\"x\"))"), as stored queries keep
// their WHERE clause; LIKE patterns in it use Access's wildcards * ? #
// (statements use % and _).  Throws SqlError.
ExprPtr ParseCondition(std::string_view text);
// Parses a column's validation rule, which may leave out the column where
// it is the left side of a comparison (">0", "Is Not Null", "Between 1 And
// 9", "Not In (1, 2)", "Like \"A*\""): `column` is taken there; a bare
// literal is an equality with it ("\"M\" Or \"F\""). LIKE patterns use
// Access's wildcards. Now(), Date() and Time() read as the parameters
// named "Now()", "Date()" and "Time()" (bound when the rule is compiled).
// Throws SqlError.
ExprPtr ParseColumnRule(std::string_view text, std::string_view column);
// A table's validation rule: a condition over its columns, with the
// functions and wildcards of ParseColumnRule and no implied column.
ExprPtr ParseTableRule(std::string_view text);
// Parses one select list item alone ("T.a", "[T].[a]", "T.*").
ColumnName ParseSelectItemText(std::string_view text);

// Parses the body of an external-database bracket
// ("MS Access;PWD=pw;DATABASE=path;"); throws SqlError when the database
// type is not "MS Access" or no DATABASE is given.  `offset` is used in
// error messages.
ExternalDatabase ParseExternalDatabase(std::string_view body, size_t offset = 0);

// A short name for a statement's kind, for messages: "SELECT", "CREATE TABLE".
const char* StatementKindName(const Statement& statement);

}  // namespace vsu::jet::sql
