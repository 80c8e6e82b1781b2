// sql_parser.cpp — recursive-descent parser over the tokens of sql_lexer.h.
//
// Grammar (words case-insensitive):
//   statement  := select | create | drop | delete | insert   [";"]
//   select     := SELECT [ALL] ("*" | item {"," item}) [INTO table]
//                 FROM table [[AS] alias] [WHERE expr]
//                 [ORDER BY order {"," order}]
//   item       := column [AS name] | name "." "*"
//   order      := column [ASC | DESC]
//   create     := CREATE TABLE table "(" coldef {"," coldef} ")"
//   coldef     := name type ["(" int ["," int] ")"]
//                 {NOT NULL | NULL | PRIMARY KEY | WITH COMP[RESSION]}
//   drop       := DROP TABLE table
//   delete     := DELETE ["*"] FROM table [WHERE expr]
//   insert     := INSERT INTO table ["(" column {"," column} ")"] select
//   table      := [bracket "."] name       bracket = external database
//   column     := [name "."] name
//   expr       := and {OR and};  and := not {AND not};  not := NOT not | cmp
//   cmp        := operand [op operand | IS [NOT] NULL
//                 | [NOT] IN "(" operand {"," operand} ")"
//                 | [NOT] BETWEEN operand AND operand
//                 | [NOT] LIKE operand]
//   operand    := column | string | ["-"|"+"] number | date | ":" name | TRUE|FALSE|YES|NO | NULL
//                 | "(" expr ")"
//   A column rule (ParseColumnRule) may start a cmp at its operator; the
//   rule's column is then the left operand. A cmp there that is a bare
//   literal is an equality with the column. Rules (ParseColumnRule,
//   ParseTableRule) also know Now(), Date() and Time(), as parameters of
//   those names.
#include "jet/sql_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "base/ascii.h"

namespace vsu::jet::sql {
namespace {

constexpr std::string_view kReserved[] = {
    "select", "from", "where", "order", "by", "into", "and", "or", "not",
    "is", "null", "create", "drop", "delete", "insert", "table", "values",
    "asc", "desc", "true", "false", "yes", "no", "as", "in", "between", "like"};

bool IsReserved(std::string_view word) {
  for (std::string_view r : kReserved)
    if (vsu::EqualsIgnoringAsciiCase(word, r)) return true;
  return false;
}

// Up to 30 bytes of `rest` for an error message: cut at a line break and at
// a character boundary, and with any "PWD=" value of an external-database
// bracket masked, so that messages never show a password.
std::string Excerpt(std::string_view rest) {
  size_t len = std::min<size_t>(rest.size(), 30);
  const size_t line = rest.substr(0, len).find_first_of("\r\n");
  if (line != std::string_view::npos) len = line;
  while (len < rest.size() && len > 0 &&
         (static_cast<unsigned char>(rest[len]) & 0xC0) == 0x80)
    --len;
  std::string out(rest.substr(0, len));
  for (size_t i = 0; i + 4 <= out.size(); ++i) {
    if (vsu::EqualsIgnoringAsciiCase(std::string_view(out).substr(i, 4), "PWD=")) {
      size_t end = out.find(';', i + 4);
      if (end == std::string::npos) end = out.size();
      out.replace(i + 4, end - (i + 4), "***");
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), tokens_(Tokenize(text)) {}

  ExprPtr ParseWholeCondition() {
    ExprPtr e = ParseExpr();
    if (Peek().kind != TokenKind::kEnd) Fail(Peek(), "unexpected text after the condition");
    return e;
  }

  ColumnName ParseWholeSelectItem() {
    ColumnName c = ParseSelectItem();
    if (Peek().kind != TokenKind::kEnd) Fail(Peek(), "unexpected text after the column");
    return c;
  }

  Statement ParseAll() {
    Statement st = ParseOne();
    if (PeekSymbol(";")) Advance();
    if (Peek().kind != TokenKind::kEnd)
      Fail(Peek(), "unexpected text after the end of the statement");
    return st;
  }

 private:
  // --- token access -------------------------------------------------------
  const Token& Peek(size_t ahead = 0) const {
    size_t k = pos_ + ahead;
    return k < tokens_.size() ? tokens_[k] : tokens_.back();
  }
  const Token& Advance() {
    const Token& t = Peek();
    if (pos_ + 1 < tokens_.size()) ++pos_;
    return t;
  }
  bool PeekWord(std::string_view word, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::kWord && vsu::EqualsIgnoringAsciiCase(t.text, word);
  }
  bool PeekSymbol(std::string_view sym, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::kSymbol && t.text == sym;
  }
  bool AcceptWord(std::string_view word) {
    if (!PeekWord(word)) return false;
    Advance();
    return true;
  }
  void ExpectWord(std::string_view word) {
    if (!AcceptWord(word)) Fail(Peek(), "expected " + vsu::AsciiUpper(word));
  }
  void ExpectSymbol(std::string_view sym) {
    if (!PeekSymbol(sym)) Fail(Peek(), "expected \"" + std::string(sym) + "\"");
    Advance();
  }

  [[noreturn]] void Fail(const Token& at, const std::string& what) const {
    std::string near;
    if (at.kind == TokenKind::kEnd)
      near = " (at the end of the statement)";
    else
      near = " (near \"" + Excerpt(text_.substr(at.offset)) + "\")";
    throw SqlError("Syntax error at character " +
                       std::to_string(CharacterPosition(text_, at.offset)) +
                       ": " + what + near,
                   at.offset);
  }

  // --- names --------------------------------------------------------------
  // A bare word that is not a keyword, or a bracketed name.
  bool PeekName(size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == TokenKind::kBracketName ||
           (t.kind == TokenKind::kWord && !IsReserved(t.text));
  }
  std::string ExpectName(const char* what) {
    if (!PeekName()) Fail(Peek(), std::string("expected ") + what);
    return Advance().text;
  }

  TableName ParseTable() {
    TableName table;
    table.offset = Peek().offset;
    if (Peek().kind == TokenKind::kBracketName && PeekSymbol(".", 1)) {
      const Token& db = Advance();
      table.database = ParseExternalDatabase(db.text, db.offset);
      Advance();  // "."
      table.name = ExpectName("a table name after the database");
      return table;
    }
    table.name = ExpectName("a table name");
    return table;
  }

  ColumnName ParseColumn() {
    ColumnName col;
    col.offset = Peek().offset;
    col.name = ExpectName("a column name");
    if (PeekSymbol(".") && PeekName(1)) {
      Advance();
      col.qualifier = std::move(col.name);
      col.name = Advance().text;
    }
    return col;
  }

  // A select list item: col, col AS name, T.*
  ColumnName ParseSelectItem() {
    if (PeekName() && PeekSymbol(".", 1) && PeekSymbol("*", 2)) {
      ColumnName col;
      col.offset = Peek().offset;
      col.qualifier = Advance().text;
      Advance(), Advance();
      col.name = "*";
      return col;
    }
    ColumnName col = ParseColumn();
    if (AcceptWord("as")) col.alias = ExpectName("a name after AS");
    return col;
  }

  // --- statements ---------------------------------------------------------
  Statement ParseOne() {
    if (PeekWord("select")) return ParseSelect();
    if (PeekWord("create")) return ParseCreate();
    if (PeekWord("drop")) {
      Advance();
      ExpectWord("table");
      DropTableStatement st;
      st.table = ParseTable();
      return st;
    }
    if (PeekWord("delete")) {
      Advance();
      if (PeekSymbol("*")) Advance();
      ExpectWord("from");
      DeleteStatement st;
      st.table = ParseTable();
      if (AcceptWord("where")) st.where = ParseExpr();
      return st;
    }
    if (PeekWord("insert")) {
      Advance();
      ExpectWord("into");
      InsertSelectStatement st;
      st.table = ParseTable();
      if (PeekSymbol("(")) {
        Advance();
        st.columns.push_back(ParseColumn());
        while (PeekSymbol(",")) {
          Advance();
          st.columns.push_back(ParseColumn());
        }
        ExpectSymbol(")");
      }
      if (PeekWord("values")) {
        Advance();
        InsertValuesStatement values;
        values.table = std::move(st.table);
        values.columns = std::move(st.columns);
        ExpectSymbol("(");
        values.values.push_back(ParseValue());
        while (PeekSymbol(",")) {
          Advance();
          values.values.push_back(ParseValue());
        }
        ExpectSymbol(")");
        if (!values.columns.empty() && values.columns.size() != values.values.size())
          Fail(Peek(), "the number of values does not match the number of columns");
        return values;
      }
      if (!PeekWord("select"))
        Fail(Peek(), "expected SELECT or VALUES after INSERT INTO");
      st.source = ParseSelect();
      if (st.source.into)
        Fail(Peek(), "INSERT INTO ... SELECT cannot also have INTO");
      return st;
    }
    Fail(Peek(), "expected SELECT, CREATE, DROP, DELETE or INSERT");
  }

  SelectStatement ParseSelect() {
    ExpectWord("select");
    SelectStatement st;
    AcceptWord("all");
    if (PeekSymbol("*")) {
      Advance();
      st.all_columns = true;
    } else {
      st.all_columns = false;
      st.columns.push_back(ParseSelectItem());
      while (PeekSymbol(",")) {
        Advance();
        st.columns.push_back(ParseSelectItem());
      }
    }
    if (AcceptWord("into")) st.into = ParseTable();
    ExpectWord("from");
    st.from = ParseTable();
    if (AcceptWord("as"))
      st.from.alias = ExpectName("a name after AS");
    else if (PeekName())
      st.from.alias = Advance().text;
    if (AcceptWord("where")) st.where = ParseExpr();
    if (AcceptWord("order")) {
      ExpectWord("by");
      do {
        if (PeekSymbol(",")) Advance();
        OrderTerm term;
        term.column = ParseColumn();
        if (AcceptWord("desc"))
          term.descending = true;
        else
          AcceptWord("asc");
        st.order_by.push_back(std::move(term));
      } while (PeekSymbol(","));
    }
    return st;
  }

  static int ParseSmallInt(const Token& t) {
    int v = 0;
    auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    if (ec != std::errc() || end != t.text.data() + t.text.size() || v < 0)
      return -1;
    return v;
  }

  Statement ParseCreate() {
    ExpectWord("create");
    ExpectWord("table");
    CreateTableStatement st;
    st.table = ParseTable();
    ExpectSymbol("(");
    while (true) {
      ColumnDefinition col;
      col.offset = Peek().offset;
      col.name = ExpectName("a column name");
      if (Peek().kind != TokenKind::kWord) Fail(Peek(), "expected a data type");
      col.type_name = Advance().text;
      if (PeekSymbol("(")) {
        Advance();
        if (Peek().kind != TokenKind::kNumber || ParseSmallInt(Peek()) < 0)
          Fail(Peek(), "expected a size");
        col.size = ParseSmallInt(Advance());
        if (PeekSymbol(",")) {
          Advance();
          if (Peek().kind != TokenKind::kNumber || ParseSmallInt(Peek()) < 0)
            Fail(Peek(), "expected a scale");
          col.scale = ParseSmallInt(Advance());
        }
        ExpectSymbol(")");
      }
      while (true) {
        if (PeekWord("not") && PeekWord("null", 1)) {
          Advance(), Advance();
          col.not_null = true;
        } else if (PeekWord("null")) {
          Advance();
        } else if (PeekWord("primary") && PeekWord("key", 1)) {
          Advance(), Advance();
          col.primary_key = true;
        } else if (PeekWord("with") &&
                   (PeekWord("compression", 1) || PeekWord("comp", 1))) {
          Advance(), Advance();
          col.compressed = true;
        } else {
          break;
        }
      }
      st.columns.push_back(std::move(col));
      if (PeekSymbol(",")) {
        Advance();
        continue;
      }
      ExpectSymbol(")");
      break;
    }
    return st;
  }

  // --- expressions --------------------------------------------------------
  // Bounds the size of a condition: trees are walked recursively later, and
  // a long AND/OR chain is as deep as it is long.
  static constexpr int kMaxNodes = 1000;

  ExprPtr Make(ExprKind kind, size_t offset) {
    if (++nodes_ > kMaxNodes) {
      Token at;
      at.kind = TokenKind::kSymbol;
      at.offset = offset;
      Fail(at, "the condition is too long");
    }
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->offset = offset;
    return e;
  }

  // Bounds the recursion of nested "(" and NOT so that a hostile text cannot
  // exhaust the stack.
  static constexpr int kMaxDepth = 200;
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxDepth)
        p.Fail(p.Peek(), "the condition is nested too deeply");
    }
    ~DepthGuard() { --p.depth_; }
  };

  ExprPtr ParseExpr() {
    DepthGuard guard(*this);
    ExprPtr left = ParseAnd();
    while (PeekWord("or")) {
      const size_t off = Advance().offset;
      ExprPtr e = Make(ExprKind::kOr, off);
      e->left = std::move(left);
      e->right = ParseAnd();
      left = std::move(e);
    }
    return left;
  }

  ExprPtr ParseAnd() {
    ExprPtr left = ParseNot();
    while (PeekWord("and")) {
      const size_t off = Advance().offset;
      ExprPtr e = Make(ExprKind::kAnd, off);
      e->left = std::move(left);
      e->right = ParseNot();
      left = std::move(e);
    }
    return left;
  }

  ExprPtr ParseNot() {
    if (PeekWord("not")) {
      DepthGuard guard(*this);
      const size_t off = Advance().offset;
      ExprPtr e = Make(ExprKind::kNot, off);
      e->left = ParseNot();
      return e;
    }
    return ParseComparison();
  }

  // A column rule may leave out its column: ">0", "Is Not Null",
  // "Between 1 And 9", "Like \"A*\"", "In (1, 2)".
  bool StartsWithOperator() const {
    if (!implied_column_) return false;
    const Token& t = Peek();
    if (t.kind == TokenKind::kSymbol)
      return t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" ||
             t.text == "<=" || t.text == ">" || t.text == ">=";
    if (PeekWord("is") || PeekWord("like") || PeekWord("in") || PeekWord("between")) return true;
    return PeekWord("not") && (PeekWord("like", 1) || PeekWord("in", 1) || PeekWord("between", 1));
  }

  ExprPtr ImpliedColumn(size_t offset) {
    ExprPtr e = Make(ExprKind::kColumn, offset);
    e->column = *implied_column_;
    e->column.offset = offset;
    return e;
  }

  // A copy of an operand (a leaf: column, literal or parameter), for the
  // forms that use their left side more than once.
  ExprPtr CloneLeaf(const Expr& e) {
    ExprPtr c = Make(e.kind, e.offset);
    c->column = e.column;
    c->text = e.text;
    c->number = e.number;
    c->boolean = e.boolean;
    return c;
  }

  ExprPtr Combine(ExprKind kind, ExprPtr a, ExprPtr b, size_t offset) {
    ExprPtr e = Make(kind, offset);
    e->left = std::move(a);
    e->right = std::move(b);
    return e;
  }

  ExprPtr Compare(CompareOp op, const Expr& left, ExprPtr right, size_t offset) {
    ExprPtr e = Make(ExprKind::kCompare, offset);
    e->op = op;
    e->left = CloneLeaf(left);
    e->right = std::move(right);
    return e;
  }

  ExprPtr ParseComparison() {
    ExprPtr left = StartsWithOperator() ? ImpliedColumn(Peek().offset) : ParseOperand();
    // x [NOT] IN (a, b, ...)  is  x = a OR x = b ...
    // x [NOT] BETWEEN a AND b  is  x >= a AND x <= b
    const bool negated_form =
        PeekWord("not") && (PeekWord("in", 1) || PeekWord("between", 1));
    if (negated_form || PeekWord("in") || PeekWord("between")) {
      if (left->kind == ExprKind::kCompare || left->left)
        Fail(Peek(), "IN and BETWEEN need a column or a value on their left");
      const size_t off = Peek().offset;
      if (negated_form) Advance();
      ExprPtr result;
      if (AcceptWord("in")) {
        ExpectSymbol("(");
        do {
          if (PeekSymbol(",")) Advance();
          ExprPtr eq = Compare(CompareOp::kEqual, *left, ParseOperand(), off);
          result = result ? Combine(ExprKind::kOr, std::move(result), std::move(eq), off)
                          : std::move(eq);
        } while (PeekSymbol(","));
        ExpectSymbol(")");
      } else {
        ExpectWord("between");
        ExprPtr low = Compare(CompareOp::kGreaterEqual, *left, ParseOperand(), off);
        ExpectWord("and");
        ExprPtr high = Compare(CompareOp::kLessEqual, *left, ParseOperand(), off);
        result = Combine(ExprKind::kAnd, std::move(low), std::move(high), off);
      }
      if (negated_form) {
        ExprPtr n = Make(ExprKind::kNot, off);
        n->left = std::move(result);
        result = std::move(n);
      }
      return result;
    }
    if ((PeekWord("not") && PeekWord("like", 1)) || PeekWord("like")) {
      const size_t off = Peek().offset;
      ExprPtr e = Make(ExprKind::kLike, off);
      e->negated = AcceptWord("not");
      ExpectWord("like");
      e->access_wildcards = access_wildcards_;
      e->left = std::move(left);
      e->right = ParseOperand();
      return e;
    }
    if (PeekWord("is")) {
      const size_t off = Advance().offset;
      ExprPtr e = Make(ExprKind::kIsNull, off);
      e->negated = AcceptWord("not");
      ExpectWord("null");
      e->left = std::move(left);
      return e;
    }
    const Token& t = Peek();
    if (t.kind == TokenKind::kSymbol) {
      static const struct {
        std::string_view sym;
        CompareOp op;
      } kOps[] = {{"=", CompareOp::kEqual},      {"<>", CompareOp::kNotEqual},
                  {"!=", CompareOp::kNotEqual},  {"<", CompareOp::kLess},
                  {"<=", CompareOp::kLessEqual}, {">", CompareOp::kGreater},
                  {">=", CompareOp::kGreaterEqual}};
      for (const auto& o : kOps) {
        if (t.text == o.sym) {
          const size_t off = Advance().offset;
          ExprPtr e = Make(ExprKind::kCompare, off);
          e->op = o.op;
          e->left = std::move(left);
          e->right = ParseOperand();
          return e;
        }
      }
    }
    // In a column rule a bare value (a literal or a function) is compared
    // with the column: "M" Or "F" is [col] = "M" Or [col] = "F".
    if (implied_column_ && (left->kind == ExprKind::kText || left->kind == ExprKind::kNumber ||
                            left->kind == ExprKind::kDate || left->kind == ExprKind::kBoolean ||
                            left->kind == ExprKind::kParameter)) {
      const size_t off = left->offset;
      ExprPtr e = Make(ExprKind::kCompare, off);
      e->op = CompareOp::kEqual;
      e->left = ImpliedColumn(off);
      e->right = std::move(left);
      return e;
    }
    return left;
  }

  // A value of INSERT ... VALUES: a literal, Null or a parameter.
  ExprPtr ParseValue() {
    const Token& t = Peek();
    ExprPtr e = ParseOperand();
    if (e->kind == ExprKind::kColumn) Fail(t, "expected a value (a literal, Null or a :parameter)");
    return e;
  }

  ExprPtr ParseOperand() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::kString: {
        ExprPtr e = Make(ExprKind::kText, t.offset);
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kNumber: {
        ExprPtr e = Make(ExprKind::kNumber, t.offset);
        e->text = t.text;
        e->number = std::strtod(t.text.c_str(), nullptr);
        Advance();
        return e;
      }
      case TokenKind::kParameter: {
        ExprPtr e = Make(ExprKind::kParameter, t.offset);
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kDate: {
        ExprPtr e = Make(ExprKind::kDate, t.offset);
        e->text = Advance().text;
        return e;
      }
      case TokenKind::kSymbol:
        if ((t.text == "-" || t.text == "+") && Peek(1).kind == TokenKind::kNumber) {
          const bool minus = t.text == "-";
          ExprPtr e = Make(ExprKind::kNumber, t.offset);
          Advance();
          e->text = (minus ? "-" : "") + Peek().text;
          e->number = std::strtod(Peek().text.c_str(), nullptr);
          if (minus) e->number = -e->number;
          Advance();
          return e;
        }
        if (t.text == "(") {
          Advance();
          ExprPtr inner = ParseExpr();
          ExpectSymbol(")");
          return inner;
        }
        Fail(t, "expected a column, a value or \"(\"");
      case TokenKind::kWord:
        if (rule_functions_ && Peek(1).kind == TokenKind::kSymbol && Peek(1).text == "(" &&
            Peek(2).kind == TokenKind::kSymbol && Peek(2).text == ")") {
          for (const char* f : {"Now", "Date", "Time"}) {
            if (!vsu::EqualsIgnoringAsciiCase(t.text, f)) continue;
            ExprPtr e = Make(ExprKind::kParameter, t.offset);
            e->text = std::string(f) + "()";
            Advance();
            Advance();
            Advance();
            return e;
          }
        }
        if (vsu::EqualsIgnoringAsciiCase(t.text, "true") || vsu::EqualsIgnoringAsciiCase(t.text, "yes") ||
            vsu::EqualsIgnoringAsciiCase(t.text, "false") || vsu::EqualsIgnoringAsciiCase(t.text, "no")) {
          ExprPtr e = Make(ExprKind::kBoolean, t.offset);
          e->boolean = vsu::EqualsIgnoringAsciiCase(t.text, "true") || vsu::EqualsIgnoringAsciiCase(t.text, "yes");
          Advance();
          return e;
        }
        if (vsu::EqualsIgnoringAsciiCase(t.text, "null")) {
          ExprPtr e = Make(ExprKind::kNull, t.offset);
          Advance();
          return e;
        }
        [[fallthrough]];
      case TokenKind::kBracketName: {
        ExprPtr e = Make(ExprKind::kColumn, t.offset);
        e->column = ParseColumn();
        return e;
      }
      case TokenKind::kEnd:
        break;
    }
    Fail(t, "expected a column or a value");
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
  int nodes_ = 0;

 public:
  bool access_wildcards_ = false;  // LIKE patterns use * ? # (stored queries)
  // Column rules: the column a comparison without a left side is about.
  std::optional<ColumnName> implied_column_;
  // Validation rules: Now(), Date() and Time() read as the parameters
  // named "Now()", "Date()" and "Time()".
  bool rule_functions_ = false;
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

}  // namespace

ExternalDatabase ParseExternalDatabase(std::string_view body, size_t offset) {
  ExternalDatabase db;
  if (body.find(';') == std::string_view::npos &&
      body.find('=') == std::string_view::npos) {
    // "[C:\path\file.mdb].Table": an Access file given by its path alone.
    db.isam = "MS Access";
    db.path = std::string(TrimBlanks(body));
    return db;
  }
  bool have_path = false;
  bool first = true;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t semi = body.find(';', pos);
    if (semi == std::string_view::npos) semi = body.size();
    std::string_view item = body.substr(pos, semi - pos);
    pos = semi + 1;
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (TrimBlanks(item).empty()) continue;
      if (!first)
        throw SqlError("Invalid external database: an item without \"=\"", offset);
      db.isam = std::string(TrimBlanks(item));
    } else {
      std::string_view key = TrimBlanks(item.substr(0, eq));
      std::string_view value = item.substr(eq + 1);
      if (vsu::EqualsIgnoringAsciiCase(key, "PWD")) {
        db.password = std::string(value);
      } else if (vsu::EqualsIgnoringAsciiCase(key, "DATABASE")) {
        db.path = std::string(TrimBlanks(value));
        have_path = true;
      }
    }
    first = false;
  }
  if (db.isam.empty()) db.isam = "MS Access";
  if (!vsu::EqualsIgnoringAsciiCase(db.isam, "MS Access"))
    throw SqlError("Could not find installable ISAM \"" + db.isam +
                       "\": only Access databases (MS Access) can be named",
                   offset);
  if (!have_path || db.path.empty())
    throw SqlError("Invalid external database: no DATABASE= path given", offset);
  return db;
}

Statement ParseStatement(std::string_view text) { return Parser(text).ParseAll(); }

ExprPtr ParseCondition(std::string_view text) {
  Parser parser(text);
  parser.access_wildcards_ = true;
  return parser.ParseWholeCondition();
}

ExprPtr ParseColumnRule(std::string_view text, std::string_view column) {
  Parser parser(text);
  parser.access_wildcards_ = true;
  ColumnName c;
  c.name = std::string(column);
  parser.implied_column_ = std::move(c);
  parser.rule_functions_ = true;
  return parser.ParseWholeCondition();
}

ExprPtr ParseTableRule(std::string_view text) {
  Parser parser(text);
  parser.access_wildcards_ = true;
  parser.rule_functions_ = true;
  return parser.ParseWholeCondition();
}

ColumnName ParseSelectItemText(std::string_view text) {
  return Parser(text).ParseWholeSelectItem();
}

const char* StatementKindName(const Statement& statement) {
  switch (statement.index()) {
    case 0:
      return std::get<SelectStatement>(statement).into ? "SELECT INTO" : "SELECT";
    case 1:
      return "CREATE TABLE";
    case 2:
      return "DROP TABLE";
    case 3:
      return "DELETE";
    case 4:
    case 5:
      return "INSERT INTO";
  }
  return "statement";
}

}  // namespace vsu::jet::sql
