// The statement forms the updater sends, and the faults a statement text can
// carry: each must parse to the intended tree or fail naming its position.
#include "jet/sql_parser.h"

#include <gtest/gtest.h>

namespace vsu::jet::sql {
namespace {

const std::string kPassword = "◆◇◇◆λ.カ楓翠雲◆◇◆◣◥.瑛.◤◢";

SelectStatement AsSelect(Statement st) {
  return std::move(std::get<SelectStatement>(st));
}

TEST(SqlLexerTest, TokenForms) {
  const auto t = Tokenize("select [a b].x,'it''s',\"q\"\"\", 1.5e3 #2020-01-02# <> <= ;");
  std::vector<std::pair<TokenKind, std::string>> got;
  for (const Token& tok : t) got.emplace_back(tok.kind, tok.text);
  const std::vector<std::pair<TokenKind, std::string>> want = {
      {TokenKind::kWord, "select"},  {TokenKind::kBracketName, "a b"},
      {TokenKind::kSymbol, "."},     {TokenKind::kWord, "x"},
      {TokenKind::kSymbol, ","},     {TokenKind::kString, "it's"},
      {TokenKind::kSymbol, ","},     {TokenKind::kString, "q\""},
      {TokenKind::kSymbol, ","},     {TokenKind::kNumber, "1.5e3"},
      {TokenKind::kDate, "2020-01-02"}, {TokenKind::kSymbol, "<>"},
      {TokenKind::kSymbol, "<="},    {TokenKind::kSymbol, ";"},
      {TokenKind::kEnd, ""}};
  EXPECT_EQ(got, want);
}

TEST(SqlLexerTest, ChineseWordsAreNames) {
  const auto t = Tokenize("select * from 明细表");
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[3].kind, TokenKind::kWord);
  EXPECT_EQ(t[3].text, "明细表");
}

TEST(SqlLexerTest, UnclosedFormsNameTheirPosition) {
  const struct {
    const char* text;
    size_t position;
  } cases[] = {
      {"select * from T where a='abc", 25},
      {"select * from [T", 15},
      {"select * from T where d=#2020", 25},
      {"select * from T where a ? 1", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Tokenize(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Offset() + 1, c.position);
      EXPECT_NE(std::string(e.what()).find("character " + std::to_string(c.position)),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(SqlLexerTest, PositionCountsCharactersNotBytes) {
  try {
    ParseStatement("select * from 明细表 where");
    ADD_FAILURE();
  } catch (const SqlError& e) {
    // "select * from 明细表 where" is 23 characters; the error is at its end.
    EXPECT_NE(std::string(e.what()).find("character 24"), std::string::npos) << e.what();
  }
}

TEST(SqlParserTest, TheUpdatersReadStatements) {
  // The catalogue's command text ends in CR LF.
  {
    const auto s = AsSelect(ParseStatement("select * from systemFiles order by autoId\r\n"));
    EXPECT_TRUE(s.all_columns);
    EXPECT_EQ(s.from.name, "systemFiles");
    ASSERT_EQ(s.order_by.size(), 1u);
    EXPECT_EQ(s.order_by[0].column.name, "autoId");
    EXPECT_FALSE(s.order_by[0].descending);
    EXPECT_EQ(s.where, nullptr);
  }
  {
    // A bare yes/no column, with a trailing blank.
    const auto s = AsSelect(ParseStatement("select * from LocalFiles where downLoadRight "));
    ASSERT_NE(s.where, nullptr);
    EXPECT_EQ(s.where->kind, ExprKind::kColumn);
    EXPECT_EQ(s.where->column.name, "downLoadRight");
  }
  {
    const auto& s =
        AsSelect(ParseStatement("select * from PingpaiList where tablename='P_abc'"));
    ASSERT_NE(s.where, nullptr);
    EXPECT_EQ(s.where->kind, ExprKind::kCompare);
    EXPECT_EQ(s.where->op, CompareOp::kEqual);
    EXPECT_EQ(s.where->left->column.name, "tablename");
    EXPECT_EQ(s.where->right->kind, ExprKind::kText);
    EXPECT_EQ(s.where->right->text, "P_abc");
  }
  {
    const auto s = AsSelect(ParseStatement("select * from PingpaiList"));
    EXPECT_EQ(s.from.name, "PingpaiList");
  }
}

TEST(SqlParserTest, KeywordsAndNamesAreCaseInsensitiveAndBracketsAllowed) {
  const auto s = AsSelect(
      ParseStatement("SeLeCt * FROM [Pingpai List] WHERE [table name]='x' ORDER BY [a b] DESC;"));
  EXPECT_EQ(s.from.name, "Pingpai List");
  EXPECT_EQ(s.where->left->column.name, "table name");
  EXPECT_TRUE(s.order_by[0].descending);
  // A bracketed keyword is a name.
  const auto t = AsSelect(ParseStatement("select [select] from [from] where [where]"));
  EXPECT_FALSE(t.all_columns);
  EXPECT_EQ(t.columns[0].name, "select");
  EXPECT_EQ(t.from.name, "from");
  EXPECT_EQ(t.where->column.name, "where");
}

TEST(SqlParserTest, NamedParameters) {
  const auto s = AsSelect(ParseStatement("select * from T where a = :Name and b <> 'x:y'"));
  ASSERT_EQ(s.where->kind, ExprKind::kAnd);
  EXPECT_EQ(s.where->left->right->kind, ExprKind::kParameter);
  EXPECT_EQ(s.where->left->right->text, "Name");
  EXPECT_EQ(s.where->right->right->text, "x:y");  // a colon inside a literal is text
  EXPECT_THROW(ParseStatement("select * from T where a = : x"), SqlError);
}

TEST(SqlParserTest, StoredQueryParts) {
  const ExprPtr c = ParseCondition("(((Table1.col1)>\"blah\"))");
  ASSERT_EQ(c->kind, ExprKind::kCompare);
  EXPECT_EQ(c->left->column.qualifier, "Table1");
  EXPECT_EQ(c->right->text, "blah");
  EXPECT_EQ(ParseSelectItemText("[Table1].[col 2]").name, "col 2");
  EXPECT_EQ(ParseSelectItemText("Table1.*").name, "*");
  EXPECT_THROW(ParseSelectItemText("Max(Table2.col1)"), SqlError);
  EXPECT_THROW(ParseCondition("a = 1 junk"), SqlError);
  // Stored queries use Access's wildcards; statements use ANSI ones.
  EXPECT_TRUE(ParseCondition("a Like \"x*\"")->access_wildcards);
  const auto st = AsSelect(ParseStatement("select * from T where a not like 'x%'"));
  EXPECT_EQ(st.where->kind, ExprKind::kLike);
  EXPECT_TRUE(st.where->negated);
  EXPECT_FALSE(st.where->access_wildcards);
}

// A condition tree as text: columns bare, texts quoted, forms in brackets.
std::string Show(const Expr& e) {
  static const char* kOps[] = {"=", "<>", "<", "<=", ">", ">="};
  switch (e.kind) {
    case ExprKind::kColumn: return e.column.name;
    case ExprKind::kText: return "'" + e.text + "'";
    case ExprKind::kNumber: return e.text;
    case ExprKind::kDate: return "#" + e.text + "#";
    case ExprKind::kBoolean: return e.boolean ? "True" : "False";
    case ExprKind::kNull: return "Null";
    case ExprKind::kParameter: return ":" + e.text;
    case ExprKind::kCompare:
      return "(" + Show(*e.left) + " " + kOps[static_cast<int>(e.op)] + " " + Show(*e.right) + ")";
    case ExprKind::kIsNull: return "(" + Show(*e.left) + (e.negated ? " is not null)" : " is null)");
    case ExprKind::kLike:
      return "(" + Show(*e.left) + (e.negated ? " not like " : " like ") + Show(*e.right) + ")";
    case ExprKind::kNot: return "(not " + Show(*e.left) + ")";
    case ExprKind::kAnd: return "(" + Show(*e.left) + " and " + Show(*e.right) + ")";
    case ExprKind::kOr: return "(" + Show(*e.left) + " or " + Show(*e.right) + ")";
  }
  return "?";
}

TEST(SqlParserTest, AColumnRuleTakesItsColumnWhereAComparisonLeavesItOut) {
  const struct {
    const char* rule;
    const char* tree;
  } cases[] = {
      {">0", "(Qty > 0)"},
      {"<> 0", "(Qty <> 0)"},
      {"=-1", "(Qty = -1)"},
      {"Is Not Null", "(Qty is not null)"},
      {"Between 1 And 9", "((Qty >= 1) and (Qty <= 9))"},
      {"Not Between 1 And 9", "(not ((Qty >= 1) and (Qty <= 9)))"},
      {"In (1, 2)", "((Qty = 1) or (Qty = 2))"},
      {"Not In (1)", "(not (Qty = 1))"},
      {"Like \"A*\"", "(Qty like 'A*')"},
      {"Not Like \"A*\"", "(not (Qty like 'A*'))"},  // NOT read first, as in Jet
      {">0 And <100", "((Qty > 0) and (Qty < 100))"},
      {"Not >5", "(not (Qty > 5))"},
      {"\"M\" Or \"F\"", "((Qty = 'M') or (Qty = 'F'))"},
      {"#1/1/2000#", "(Qty = #1/1/2000#)"},
      {"[Other] > 1 Or >3", "((Other > 1) or (Qty > 3))"},
      {"([Qty] Is Null)", "(Qty is null)"},
      {"<=Date()", "(Qty <= :Date())"},
      {"Between now( ) And [Until]", "((Qty >= :Now()) and (Qty <= Until))"},
      {"time() Or Null", "((Qty = :Time()) or Null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(Show(*ParseColumnRule(c.rule, "Qty")), c.tree);
  }
  EXPECT_TRUE(ParseColumnRule("Like \"A*\"", "Qty")->access_wildcards);
  // Outside column rules nothing is implied.
  EXPECT_THROW(ParseCondition(">0"), SqlError);
  EXPECT_EQ(Show(*ParseCondition("\"M\"")), "'M'");
  EXPECT_EQ(Show(*ParseTableRule("[A] < Now()")), "(A < :Now())");
  EXPECT_THROW(ParseTableRule(">0"), SqlError);
  // Statements know no functions.
  EXPECT_THROW(ParseCondition("a < Now()"), SqlError);
  for (const char* bad : {">", "Between 1", "In ()", ">0 And", "Len([Qty])>0", "Date(1)", "Now("}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseColumnRule(bad, "Qty"), SqlError);
  }
}

TEST(SqlParserTest, QuoteInsideLiteral) {
  const auto s = AsSelect(ParseStatement("select * from T where a='O''Brien'"));
  EXPECT_EQ(s.where->right->text, "O'Brien");
}

TEST(SqlParserTest, ConditionsNest) {
  const auto s = AsSelect(ParseStatement(
      "select a, T.b from T where not a = 1 and (b <> 'x' or c is not null) order by a asc, b desc"));
  ASSERT_EQ(s.columns.size(), 2u);
  EXPECT_EQ(s.columns[1].qualifier, "T");
  EXPECT_EQ(s.columns[1].name, "b");
  const Expr& w = *s.where;
  ASSERT_EQ(w.kind, ExprKind::kAnd);
  EXPECT_EQ(w.left->kind, ExprKind::kNot);
  EXPECT_EQ(w.left->left->kind, ExprKind::kCompare);
  EXPECT_EQ(w.right->kind, ExprKind::kOr);
  EXPECT_EQ(w.right->right->kind, ExprKind::kIsNull);
  EXPECT_TRUE(w.right->right->negated);
  ASSERT_EQ(s.order_by.size(), 2u);
  EXPECT_TRUE(s.order_by[1].descending);
}

TEST(SqlParserTest, WriteForms) {
  {
    const auto st = ParseStatement(
        "create table P_x (pname VarChar(200),spec VarChar(250),outprice Float)");
    const auto& c = std::get<CreateTableStatement>(st);
    EXPECT_EQ(c.table.name, "P_x");
    ASSERT_EQ(c.columns.size(), 3u);
    EXPECT_EQ(c.columns[0].type_name, "VarChar");
    EXPECT_EQ(c.columns[0].size, 200);
    EXPECT_EQ(c.columns[2].type_name, "Float");
    EXPECT_FALSE(c.columns[2].size.has_value());
  }
  {
    const auto st = ParseStatement(
        "create table F (pro_id VarChar(20),Pname VarChar(50), Spec VarChar(100), unit "
        "VarChar(8),inprice Float,Outprice Float, Retailprice Float,ImageID  VarChar(200), "
        "PingPai VarChar(20), Product_Add VarChar(20),pro_Type VarChar(50), stock_price Float, "
        "stock_Num  Float,stockname VarChar(15),pro_color VarChar(15),Pro_memo  VarChar(255), "
        "right_conn bit, indate  date)");
    EXPECT_EQ(std::get<CreateTableStatement>(st).columns.size(), 18u);
  }
  EXPECT_EQ(std::get<DropTableStatement>(ParseStatement("drop table P_old")).table.name, "P_old");
  EXPECT_EQ(std::get<DeleteStatement>(ParseStatement("delete from stock")).table.name, "stock");
  {
    const std::string text = "insert into goods (id,name,[memo])  select id,name,[memo] from "
                             "[MS Access;PWD=" + kPassword +
                             ";DATABASE=C:\\old dir\\users.mdb;].goods";
    const auto parsed = ParseStatement(text);
    const auto& ins = std::get<InsertSelectStatement>(parsed);
    EXPECT_EQ(ins.table.name, "goods");
    ASSERT_EQ(ins.columns.size(), 3u);
    EXPECT_EQ(ins.columns[2].name, "memo");
    ASSERT_TRUE(ins.source.from.database.has_value());
    EXPECT_EQ(ins.source.from.database->password, kPassword);
    EXPECT_EQ(ins.source.from.database->path, "C:\\old dir\\users.mdb");
    EXPECT_EQ(ins.source.from.name, "goods");
  }
  {
    const std::string text = "select * into [MS Access;PWD=" + kPassword +
                             ";DATABASE=/app/data/D12.dll;].P_new from P_new";
    const auto s = AsSelect(ParseStatement(text));
    ASSERT_TRUE(s.into.has_value());
    EXPECT_EQ(s.into->name, "P_new");
    EXPECT_EQ(s.into->database->path, "/app/data/D12.dll");
    EXPECT_EQ(s.from.name, "P_new");
    EXPECT_FALSE(s.from.database.has_value());
  }
}

TEST(SqlParserTest, InsertValues) {
  const auto parsed = ParseStatement("insert into [Table 1] (a, [b c], d, e) values ('x''y', -2.5, :p, Null)");
  const auto& ins = std::get<InsertValuesStatement>(parsed);
  EXPECT_EQ(ins.table.name, "Table 1");
  ASSERT_EQ(ins.columns.size(), 4u);
  EXPECT_EQ(ins.columns[1].name, "b c");
  ASSERT_EQ(ins.values.size(), 4u);
  EXPECT_EQ(ins.values[0]->kind, ExprKind::kText);
  EXPECT_EQ(ins.values[0]->text, "x'y");
  EXPECT_EQ(ins.values[1]->number, -2.5);
  EXPECT_EQ(ins.values[2]->kind, ExprKind::kParameter);
  EXPECT_EQ(ins.values[2]->text, "p");
  EXPECT_EQ(ins.values[3]->kind, ExprKind::kNull);
  EXPECT_STREQ(StatementKindName(parsed), "INSERT INTO");
  EXPECT_EQ(std::get<InsertValuesStatement>(ParseStatement("insert into T values (#2024-01-02#)")).values[0]->kind,
            ExprKind::kDate);
  EXPECT_THROW(ParseStatement("insert into T (a, b) values (1)"), SqlError);
}

TEST(SqlParserTest, ExternalDatabaseForms) {
  EXPECT_EQ(ParseExternalDatabase("MS Access;PWD=;DATABASE=a.mdb;").password, "");
  EXPECT_EQ(ParseExternalDatabase("MS Access;DATABASE=a.mdb").path, "a.mdb");
  EXPECT_EQ(ParseExternalDatabase("c:\\x\\b.mdb").path, "c:\\x\\b.mdb");
  EXPECT_THROW(ParseExternalDatabase("Excel 8.0;DATABASE=a.xls;"), SqlError);
  EXPECT_THROW(ParseExternalDatabase("MS Access;PWD=x;"), SqlError);
}

TEST(SqlParserTest, FaultsNameTheirPosition) {
  const struct {
    const char* text;
    size_t position;
  } cases[] = {
      {"", 1},
      {"select", 7},
      {"select * form T", 10},
      {"select * from", 14},
      {"select * from T where", 22},
      {"select * from T where a=", 25},
      {"select * from T order a", 23},
      {"select * from T alias extra", 23},
      {"select * from T;;", 17},
      {"update T set a=1", 1},
      {"select * from select", 15},
      {"select * from T where (a='x'", 29},
      {"create table T (a VarChar(x))", 27},
      {"insert into T select", 21},
      {"insert into T values (a)", 23},
      {"insert into T values (1,", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseStatement(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Offset() + 1, c.position) << e.what();
      EXPECT_NE(std::string(e.what()).find("character " + std::to_string(c.position)),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(SqlParserTest, TrailingSeparatorsAreTolerated) {
  for (const char* text : {"select * from T;", "select * from T ;\r\n", "select * from T\r\n",
                           "  select * from T\t"}) {
    SCOPED_TRACE(text);
    EXPECT_NO_THROW(ParseStatement(text));
  }
}

}  // namespace
}  // namespace vsu::jet::sql

namespace vsu::jet::sql {
namespace {

TEST(SqlParserTest, ErrorMessagesNeverShowThePassword) {
  const std::string text = "select * frm [MS Access;PWD=s3cret;DATABASE=x.mdb;].T";
  try {
    ParseStatement(text);
    ADD_FAILURE();
  } catch (const SqlError& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.find("s3cret"), std::string::npos) << msg;
    EXPECT_NE(msg.find("PWD=***"), std::string::npos) << msg;
  }
  try {
    ParseExternalDatabase("MS Access;PWD=s3cret;stray;DATABASE=x");
    ADD_FAILURE();
  } catch (const SqlError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vsu::jet::sql

namespace vsu::jet::sql {
namespace {

TEST(SqlParserTest, DeepNestingIsRefusedNotOverflowingTheStack) {
  std::string deep = "select * from T where " + std::string(100000, '(') + "a";
  EXPECT_THROW(ParseStatement(deep), SqlError);
  std::string nots = "select * from T where ";
  for (int i = 0; i < 100000; ++i) nots += "not ";
  nots += "a";
  EXPECT_THROW(ParseStatement(nots), SqlError);
  std::string chain = "select * from T where a=1";
  for (int i = 0; i < 100000; ++i) chain += " and a=1";
  EXPECT_THROW(ParseStatement(chain), SqlError);
  // Ordinary nesting is fine.
  EXPECT_NO_THROW(ParseStatement("select * from T where ((((a))))"));
}

}  // namespace
}  // namespace vsu::jet::sql
