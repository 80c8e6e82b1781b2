// query.cpp — planning and running SELECT over table scans; see query.h.
#include "jet/query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "jet/catalog.h"
#include "jet/collation.h"
#include "jet/database.h"
#include "jet/jet_error.h"
#include "jet/sql_lexer.h"
#include "jet/sql_parser.h"
#include "jet/table_scan.h"
#include "jet/text_codec.h"
#include "jet/value_format.h"

namespace vsu::jet {
namespace {

using sql::CompareOp;
using sql::ExprKind;
using sql::SqlError;

// ---------------------------------------------------------------------------
// Text collation

// Simple case folding for the scripts the updater's data uses; the fallback
// when the General sort keys do not cover a text.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x178) return 0xFF;  // Y with diaeresis
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 &&
      c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: even/odd, except 0x139..0x148 and 0x179..0x17E
    // which pair odd/even.
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';       // full width
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';
  return c;
}

std::u16string FoldedWithoutTrailingSpaces(std::string_view s) {
  std::u16string units = Utf8ToUtf16(s);
  while (!units.empty() && units.back() == u' ') units.pop_back();
  for (char16_t& c : units) c = static_cast<char16_t>(FoldCase(c));
  return units;
}

// A text's place in Jet's order: the General (legacy) key when our rules
// cover every character, else the folded code points after all keyed texts.
struct TextKey {
  bool uncovered = false;
  std::vector<uint8_t> bytes;
  bool long_text = false;  // longer than the keyed prefix
  auto operator<=>(const TextKey& o) const {
    if (uncovered != o.uncovered) return uncovered <=> o.uncovered;
    return bytes <=> o.bytes;
  }
};

TextKey MakeTextKey(std::string_view utf8) {
  TextKey key;
  const std::u16string units = Utf8ToUtf16(utf8);
  key.long_text = units.size() > kTextKeyMaxChars;
  if (appendGeneralLegacyTextKey(units, /*ascending=*/true, key.bytes)) return key;
  key.uncovered = true;
  key.bytes.clear();
  for (char16_t c : FoldedWithoutTrailingSpaces(utf8)) {
    key.bytes.push_back(static_cast<uint8_t>(c >> 8));
    key.bytes.push_back(static_cast<uint8_t>(c));
  }
  return key;
}

std::string_view TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------------------
// Types

enum class Family { kNull, kNumber, kText, kBinary, kGuid };

Family FamilyOf(ColumnType t) {
  switch (t) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
    case ColumnType::kCurrency:
    case ColumnType::kFloat:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kDecimal:
      return Family::kNumber;
    case ColumnType::kText:
    case ColumnType::kMemo:
      return Family::kText;
    case ColumnType::kBinary:
    case ColumnType::kOle:
      return Family::kBinary;
    case ColumnType::kGuid:
      return Family::kGuid;
    case ColumnType::kUnknown:
      break;
  }
  return Family::kNull;
}

[[noreturn]] void Mismatch(size_t offset) {
  throw SqlError("Data type mismatch in criteria expression", offset);
}

// Parses the text of a #date# literal: yyyy-mm-dd or m/d/yyyy, optionally
// followed by hh:mm[:ss].
bool ParseDateLiteral(std::string_view s, double& days) {
  int nums[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  char date_sep = 0;
  size_t i = 0;
  auto skip_blanks = [&] { while (i < s.size() && s[i] == ' ') ++i; };
  skip_blanks();
  for (int part = 0; part < 6 && i < s.size(); ++part) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (ec != std::errc()) return false;
    i = static_cast<size_t>(end - s.data());
    nums[count++] = v;
    if (i >= s.size()) break;
    const char sep = s[i];
    if (count < 3) {
      if (sep != '-' && sep != '/') return false;
      if (date_sep && sep != date_sep) return false;
      date_sep = sep;
      ++i;
    } else if (count == 3) {
      skip_blanks();
    } else {
      if (sep != ':') {
        skip_blanks();
        break;
      }
      ++i;
    }
  }
  skip_blanks();
  if (i != s.size() || count < 3 || count == 4) return false;
  DateTimeParts p;
  if (date_sep == '-' || nums[0] > 31) {
    p.year = nums[0], p.month = nums[1], p.day = nums[2];
  } else {
    p.month = nums[0], p.day = nums[1], p.year = nums[2];
  }
  p.hour = nums[3], p.minute = nums[4], p.second = nums[5];
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.year < 100 ||
      p.year > 9999 || p.hour > 23 || p.minute > 59 || p.second > 59)
    return false;
  days = JoinDateTime(p);
  return true;
}

enum class Tri { kFalse, kTrue, kUnknown };

Tri Not(Tri t) {
  return t == Tri::kTrue ? Tri::kFalse : t == Tri::kFalse ? Tri::kTrue : Tri::kUnknown;
}

int CompareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// LIKE

namespace {

struct PatternItem {
  enum Kind { kAnyRun, kAnyOne, kDigit, kClass, kChar } kind = kChar;
  char16_t c = 0;
  bool negated = false;
  std::vector<std::pair<char16_t, char16_t>> ranges;  // kClass, folded

  bool Matches(char16_t x) const {
    switch (kind) {
      case kAnyOne: return true;
      case kDigit: return x >= u'0' && x <= u'9';
      case kChar: return x == c;
      case kClass: {
        bool in = false;
        for (const auto& [lo, hi] : ranges)
          if (x >= lo && x <= hi) in = true;
        return in != negated;
      }
      case kAnyRun: break;
    }
    return false;
  }
};

// The "]" that closes the class opened at `open`; a "]" right after the
// "[" (or after "[!") is a member.  npos when there is none: the "[" is
// then an ordinary character.
size_t ClassEnd(const std::u16string& p, size_t open) {
  size_t k = open + 1;
  if (k < p.size() && (p[k] == u'!' || p[k] == u'^')) ++k;
  if (k < p.size() && p[k] == u']') ++k;
  return k < p.size() ? p.find(u']', k) : std::u16string::npos;
}

std::vector<PatternItem> CompilePattern(const std::u16string& p, bool access) {
  std::vector<PatternItem> items;
  for (size_t i = 0; i < p.size(); ++i) {
    PatternItem it;
    const char16_t c = p[i];
    if (c == (access ? u'*' : u'%')) {
      it.kind = PatternItem::kAnyRun;
    } else if (c == (access ? u'?' : u'_')) {
      it.kind = PatternItem::kAnyOne;
    } else if (access && c == u'#') {
      it.kind = PatternItem::kDigit;
    } else if (c == u'[' && ClassEnd(p, i) != std::u16string::npos) {
      const size_t close = ClassEnd(p, i);
      size_t k = i + 1;
      it.kind = PatternItem::kClass;
      if (k < close && (p[k] == u'!' || p[k] == u'^') && k + 1 < close) {
        it.negated = true;
        ++k;
      }
      for (; k < close; ++k) {
        char16_t lo = static_cast<char16_t>(FoldCase(p[k])), hi = lo;
        if (k + 2 < close && p[k + 1] == u'-') {
          hi = static_cast<char16_t>(FoldCase(p[k + 2]));
          k += 2;
        }
        if (lo > hi) std::swap(lo, hi);
        it.ranges.emplace_back(lo, hi);
      }
      i = close;
    } else {
      it.c = static_cast<char16_t>(FoldCase(c));
    }
    items.push_back(std::move(it));
  }
  return items;
}

}  // namespace

bool LikeMatch(std::string_view text, std::string_view pattern, bool access_wildcards) {
  std::u16string t = Utf8ToUtf16(text);
  for (char16_t& c : t) c = static_cast<char16_t>(FoldCase(c));
  const std::vector<PatternItem> p = CompilePattern(Utf8ToUtf16(pattern), access_wildcards);
  // Greedy matching with one remembered run to fall back to.
  size_t ti = 0, pi = 0;
  size_t star = std::string::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi].kind == PatternItem::kAnyRun) {
      star = pi++;
      star_t = ti;
    } else if (pi < p.size() && p[pi].Matches(t[ti])) {
      ++pi, ++ti;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ti = ++star_t;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == PatternItem::kAnyRun) ++pi;
  return pi == p.size();
}

// ---------------------------------------------------------------------------
// Public text rules

namespace {

// TextEqual with the key of `b` already made (a literal compared with every
// row).
bool TextEqualKeyed(std::string_view a, std::string_view b, const TextKey& kb) {
  a = TrimTrailingSpaces(a);
  b = TrimTrailingSpaces(b);
  if (a == b) return true;
  const TextKey ka = MakeTextKey(a);
  if (!ka.uncovered && !kb.uncovered && !ka.long_text && !kb.long_text)
    return ka.bytes == kb.bytes;
  return FoldedWithoutTrailingSpaces(a) == FoldedWithoutTrailingSpaces(b);
}

}  // namespace

bool TextEqual(std::string_view a, std::string_view b) {
  return TextEqualKeyed(a, b, MakeTextKey(TrimTrailingSpaces(b)));
}

int TextCompare(std::string_view a, std::string_view b) {
  const TextKey ka = MakeTextKey(a), kb = MakeTextKey(b);
  const auto c = ka <=> kb;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

sql::SelectStatement SelectAllFrom(std::string_view table_name) {
  sql::SelectStatement st;
  st.all_columns = true;
  st.from.name = std::string(table_name);
  return st;
}

// ---------------------------------------------------------------------------
// Plan

struct CompiledExpr {
  ExprKind kind = ExprKind::kNull;
  size_t offset = 0;
  int column = -1;  // kColumn: position in the table's columns
  Value literal;    // kText, kNumber, kBoolean, kDate, kNull
  std::optional<TextKey> literal_key;  // text literals: made once
  Family family = Family::kNull;
  CompareOp op = CompareOp::kEqual;
  bool negated = false;
  bool access_wildcards = false;  // kLike
  std::unique_ptr<CompiledExpr> left, right;
};

struct Query::Plan {
  std::unique_ptr<CompiledExpr> where;
  std::vector<int> projection;  // table column positions; empty = all
  struct Order {
    int column;
    bool descending;
    Family family;
  };
  std::vector<Order> order;
  std::vector<bool> wanted;  // columns to decode; empty = all
  std::vector<bool> where_columns;
};

namespace {

class Compiler {
 public:
  Compiler(const TableDef& def, std::string_view table_name, std::string_view alias,
           const std::vector<std::pair<std::string, Value>>& parameters)
      : def_(def), table_name_(table_name), alias_(alias), parameters_(parameters) {}

  void CheckQualifier(const sql::ColumnName& c) const {
    if (c.qualifier.empty()) return;
    // With an alias, only the alias names the table (as in Jet).
    const bool ok = alias_.empty() ? NameEquals(c.qualifier, table_name_)
                                   : NameEquals(c.qualifier, alias_);
    if (!ok)
      throw SqlError("The table \"" + c.qualifier + "\" of column \"" + c.name +
                         "\" is not in the FROM clause",
                     c.offset);
  }

  int ResolveColumn(const sql::ColumnName& c) const {
    CheckQualifier(c);
    const int idx = def_.ColumnIndex(c.name);
    if (idx < 0)
      throw SqlError("No value given for one or more required parameters: no "
                     "column named \"" + c.name + "\" in table \"" +
                         std::string(table_name_) + "\"",
                     c.offset);
    return idx;
  }

  std::unique_ptr<CompiledExpr> Operand(const sql::Expr& e) {
    auto out = std::make_unique<CompiledExpr>();
    out->kind = e.kind;
    out->offset = e.offset;
    switch (e.kind) {
      case ExprKind::kColumn:
        out->column = ResolveColumn(e.column);
        out->family = FamilyOf(def_.columns[out->column].type);
        used_.push_back(out->column);
        return out;
      case ExprKind::kText:
        out->literal = Value::Text(ColumnType::kText, e.text);
        out->family = Family::kText;
        out->literal_key = MakeTextKey(TrimTrailingSpaces(e.text));
        return out;
      case ExprKind::kNumber:
        out->literal = Value::Double(e.number);
        out->family = Family::kNumber;
        return out;
      case ExprKind::kBoolean:
        out->literal = Value::Bool(e.boolean);
        out->family = Family::kNumber;
        return out;
      case ExprKind::kNull:
        out->literal = Value::Null(ColumnType::kUnknown);
        out->family = Family::kNull;
        return out;
      case ExprKind::kParameter: {
        for (const auto& [name, value] : parameters_) {
          if (NameEquals(name, e.text)) {
            out->literal = value;
            out->family = value.is_null() ? Family::kNull : FamilyOf(value.type());
            if (out->family == Family::kText)
              out->literal_key = MakeTextKey(TrimTrailingSpaces(value.AsString()));
            return out;
          }
        }
        throw SqlError("No value given for the parameter :" + e.text, e.offset);
      }
      case ExprKind::kDate: {
        double days = 0;
        if (!ParseDateLiteral(e.text, days))
          throw SqlError("Syntax error in date in query expression \"#" + e.text + "#\"",
                         e.offset);
        out->literal = Value::DateTime(days);
        out->family = Family::kNumber;
        return out;
      }
      default:
        throw SqlError("A condition cannot be used as a value here", e.offset);
    }
  }

  std::unique_ptr<CompiledExpr> Condition(const sql::Expr& e) {
    switch (e.kind) {
      case ExprKind::kAnd:
      case ExprKind::kOr: {
        auto out = std::make_unique<CompiledExpr>();
        out->kind = e.kind;
        out->offset = e.offset;
        out->left = Condition(*e.left);
        out->right = Condition(*e.right);
        return out;
      }
      case ExprKind::kNot: {
        auto out = std::make_unique<CompiledExpr>();
        out->kind = e.kind;
        out->offset = e.offset;
        out->left = Condition(*e.left);
        return out;
      }
      case ExprKind::kIsNull: {
        auto out = std::make_unique<CompiledExpr>();
        out->kind = e.kind;
        out->offset = e.offset;
        out->negated = e.negated;
        out->left = Operand(*e.left);
        return out;
      }
      case ExprKind::kLike: {
        auto out = std::make_unique<CompiledExpr>();
        out->kind = e.kind;
        out->offset = e.offset;
        out->negated = e.negated;
        out->access_wildcards = e.access_wildcards;
        out->left = Operand(*e.left);
        out->right = Operand(*e.right);
        for (const CompiledExpr* side : {out->left.get(), out->right.get()})
          if (side->family != Family::kText && side->family != Family::kNull) Mismatch(e.offset);
        return out;
      }
      case ExprKind::kCompare: {
        auto out = std::make_unique<CompiledExpr>();
        out->kind = e.kind;
        out->offset = e.offset;
        out->op = e.op;
        out->left = Operand(*e.left);
        out->right = Operand(*e.right);
        const Family a = out->left->family, b = out->right->family;
        if (a != Family::kNull && b != Family::kNull && a != b) Mismatch(e.offset);
        if (a == Family::kBinary || a == Family::kGuid) {
          if (e.op != CompareOp::kEqual && e.op != CompareOp::kNotEqual)
            Mismatch(e.offset);
        }
        return out;
      }
      default: {
        // A bare value used as a condition: a yes/no test.
        auto out = Operand(e);
        if (out->family == Family::kBinary || out->family == Family::kGuid)
          Mismatch(e.offset);
        return out;
      }
    }
  }

  const std::vector<int>& used() const { return used_; }

 private:
  const TableDef& def_;
  std::string_view table_name_;
  std::string_view alias_;
  const std::vector<std::pair<std::string, Value>>& parameters_;
  std::vector<int> used_;
};

const Value& OperandValue(const CompiledExpr& e, const std::vector<Value>& row) {
  return e.kind == ExprKind::kColumn ? row[static_cast<size_t>(e.column)] : e.literal;
}

int CompareValues(const Value& a, const Value& b, Family family) {
  switch (family) {
    case Family::kText:
      if (TextEqual(a.AsString(), b.AsString())) return 0;
      return TextCompare(a.AsString(), b.AsString());
    case Family::kBinary:
      return a.AsString() < b.AsString() ? -1 : a.AsString() > b.AsString() ? 1 : 0;
    case Family::kGuid: {
      const GuidBytes x = a.AsGuid(), y = b.AsGuid();
      return std::memcmp(x.data(), y.data(), x.size()) < 0 ? -1 : x == y ? 0 : 1;
    }
    default:
      return CompareNumbers(a.ToDouble(), b.ToDouble());
  }
}

Tri Truth(const CompiledExpr& e, const Value& v) {
  if (v.is_null()) return Tri::kUnknown;
  if (FamilyOf(v.type()) == Family::kText) {
    std::string_view s = TrimTrailingSpaces(v.AsString());
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (sql::EqualsIgnoreCase(s, "true") || sql::EqualsIgnoreCase(s, "yes") ||
        sql::EqualsIgnoreCase(s, "on"))
      return Tri::kTrue;
    if (sql::EqualsIgnoreCase(s, "false") || sql::EqualsIgnoreCase(s, "no") ||
        sql::EqualsIgnoreCase(s, "off"))
      return Tri::kFalse;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
      Mismatch(e.offset);
    return d != 0 ? Tri::kTrue : Tri::kFalse;
  }
  return v.ToDouble() != 0 ? Tri::kTrue : Tri::kFalse;
}

Tri Evaluate(const CompiledExpr& e, const std::vector<Value>& row) {
  switch (e.kind) {
    case ExprKind::kAnd: {
      const Tri a = Evaluate(*e.left, row);
      if (a == Tri::kFalse) return Tri::kFalse;
      const Tri b = Evaluate(*e.right, row);
      if (b == Tri::kFalse) return Tri::kFalse;
      return (a == Tri::kTrue && b == Tri::kTrue) ? Tri::kTrue : Tri::kUnknown;
    }
    case ExprKind::kOr: {
      const Tri a = Evaluate(*e.left, row);
      if (a == Tri::kTrue) return Tri::kTrue;
      const Tri b = Evaluate(*e.right, row);
      if (b == Tri::kTrue) return Tri::kTrue;
      return (a == Tri::kFalse && b == Tri::kFalse) ? Tri::kFalse : Tri::kUnknown;
    }
    case ExprKind::kNot:
      return Not(Evaluate(*e.left, row));
    case ExprKind::kIsNull: {
      const bool is_null = OperandValue(*e.left, row).is_null();
      return (is_null != e.negated) ? Tri::kTrue : Tri::kFalse;
    }
    case ExprKind::kLike: {
      const Value& a = OperandValue(*e.left, row);
      const Value& b = OperandValue(*e.right, row);
      if (a.is_null() || b.is_null()) return Tri::kUnknown;
      const bool m = LikeMatch(a.AsString(), b.AsString(), e.access_wildcards);
      return (m != e.negated) ? Tri::kTrue : Tri::kFalse;
    }
    case ExprKind::kCompare: {
      const Value& a = OperandValue(*e.left, row);
      const Value& b = OperandValue(*e.right, row);
      if (a.is_null() || b.is_null()) return Tri::kUnknown;
      const Family family = e.left->family != Family::kNull ? e.left->family : e.right->family;
      int c;
      if (family == Family::kText &&
          (e.op == CompareOp::kEqual || e.op == CompareOp::kNotEqual))
        c = (e.right->literal_key
                 ? TextEqualKeyed(a.AsString(), b.AsString(), *e.right->literal_key)
                 : e.left->literal_key
                       ? TextEqualKeyed(b.AsString(), a.AsString(), *e.left->literal_key)
                       : TextEqual(a.AsString(), b.AsString()))
                ? 0
                : 1;
      else
        c = CompareValues(a, b, family);
      bool r = false;
      switch (e.op) {
        case CompareOp::kEqual: r = c == 0; break;
        case CompareOp::kNotEqual: r = c != 0; break;
        case CompareOp::kLess: r = c < 0; break;
        case CompareOp::kLessEqual: r = c <= 0; break;
        case CompareOp::kGreater: r = c > 0; break;
        case CompareOp::kGreaterEqual: r = c >= 0; break;
      }
      return r ? Tri::kTrue : Tri::kFalse;
    }
    default:
      return Truth(e, OperandValue(e, row));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Query

namespace {

[[noreturn]] void ViewUnsupported(const Database& db, const CatalogObject& view,
                                  const std::string& what) {
  throw JetUsageError(db.path(), "the stored query '" + view.name + "' cannot be opened: " +
                                     what + " in stored queries is not supported yet");
}

}  // namespace

sql::SelectStatement ReadStoredSelect(Database& db, const CatalogObject& view) {
  const TableDef* qdef = db.FindTable("MSysQueries");
  if (qdef == nullptr) ViewUnsupported(db, view, "a database without MSysQueries");
  const int c_obj = qdef->ColumnIndex("ObjectId");
  const int c_attr = qdef->ColumnIndex("Attribute");
  const int c_expr = qdef->ColumnIndex("Expression");
  const int c_flag = qdef->ColumnIndex("Flag");
  const int c_name1 = qdef->ColumnIndex("Name1");
  const int c_name2 = qdef->ColumnIndex("Name2");
  if (c_obj < 0 || c_attr < 0 || c_expr < 0 || c_flag < 0 || c_name1 < 0 || c_name2 < 0)
    throw JetCorruptError(db.path(), "MSysQueries lacks one of its columns");

  auto text = [](const Value& v) { return v.is_null() ? std::string() : v.AsString(); };
  sql::SelectStatement st;
  st.all_columns = false;
  int sources = 0;
  bool star_flag = false;
  std::vector<sql::ExprPtr> conditions;
  TableScan scan = db.Scan(*qdef);
  while (scan.Next()) {
    const auto& r = scan.Row();
    const Value& obj = r[static_cast<size_t>(c_obj)];
    if (obj.is_null() || obj.AsInt() != view.id) continue;
    const Value& attr_v = r[static_cast<size_t>(c_attr)];
    const int64_t attr = attr_v.is_null() ? -1 : attr_v.AsInt();
    const std::string expr = text(r[static_cast<size_t>(c_expr)]);
    const std::string name1 = text(r[static_cast<size_t>(c_name1)]);
    const std::string name2 = text(r[static_cast<size_t>(c_name2)]);
    const Value& flag_v = r[static_cast<size_t>(c_flag)];
    const int64_t flag = flag_v.is_null() ? 0 : flag_v.AsInt();
    try {
      switch (attr) {
        case 0:
        case 1:
        case 255:
          break;
        case 2:
          ViewUnsupported(db, view, "a parameter");
        case 3:
          if (flag & 0x02) ViewUnsupported(db, view, "DISTINCT");
          if (flag & 0x30) ViewUnsupported(db, view, "TOP");
          star_flag = (flag & 0x01) != 0;
          break;
        case 4:
          ViewUnsupported(db, view, "a table of another database");
        case 5:
          if (!expr.empty()) ViewUnsupported(db, view, "a subquery");
          ++sources;
          st.from.name = name1;
          st.from.alias = name2;
          break;
        case 6: {
          sql::ColumnName c = sql::ParseSelectItemText(expr);
          if (!name1.empty()) c.alias = name1;
          st.columns.push_back(std::move(c));
          break;
        }
        case 7:
          ViewUnsupported(db, view, "a join");
        case 8:
          conditions.push_back(sql::ParseCondition(expr));
          break;
        case 9:
        case 10:
          ViewUnsupported(db, view, "grouping");
        case 11: {
          sql::OrderTerm t;
          t.column = sql::ParseSelectItemText(expr);
          t.descending = sql::EqualsIgnoreCase(name1, "D");
          st.order_by.push_back(std::move(t));
          break;
        }
        default:
          ViewUnsupported(db, view, "part " + std::to_string(attr));
      }
    } catch (const SqlError& e) {
      ViewUnsupported(db, view, "the expression \"" + expr + "\" (" + e.what() + ")");
    }
  }
  if (sources != 1)
    ViewUnsupported(db, view, sources == 0 ? "a query without a table" : "reading several tables");
  if (st.columns.empty()) {
    if (!star_flag) ViewUnsupported(db, view, "a query without output columns");
    st.all_columns = true;
  }
  for (auto& c : conditions) {
    if (!st.where) {
      st.where = std::move(c);
    } else {
      auto both = std::make_unique<sql::Expr>();
      both->kind = ExprKind::kAnd;
      both->left = std::move(st.where);
      both->right = std::move(c);
      st.where = std::move(both);
    }
  }
  return st;
}

Query::Query(Database& db, const sql::SelectStatement& outer, QueryOptions options)
    : db_(&db), plan_(std::make_unique<Plan>()) {
  if (outer.into)
    throw SqlError("SELECT ... INTO writes a table; it cannot be opened as a query",
                   outer.into->offset);
  Database* source = db_;
  if (outer.from.database) {
    if (!options.open_external)
      throw SqlError("Tables of another database cannot be read here",
                     outer.from.offset);
    external_ = options.open_external(*outer.from.database);
    if (!external_) throw SqlError("Could not open the external database", outer.from.offset);
    source = external_.get();
  }
  const sql::SelectStatement* statement = &outer;
  sql::SelectStatement stored;
  def_ = source->FindTable(outer.from.name);
  if (def_ == nullptr) {
    const CatalogObject* obj = source->catalog().Find(outer.from.name);
    if (obj != nullptr && obj->kind == ObjectKind::kQuery) {
      if (!obj->is_view)
        throw JetUsageError(source->path(),
                            "the stored query '" + obj->name + "' is a " +
                                QueryKindName(obj->query_kind) +
                                (obj->has_parameters ? " query with parameters" : " query") +
                                " and returns no rows that can be opened");
      if (!outer.all_columns || outer.where || !outer.order_by.empty())
        ViewUnsupported(*source, *obj, "selecting columns, conditions or order over it");
      stored = ReadStoredSelect(*source, *obj);
      def_ = source->FindTable(stored.from.name);
      if (def_ == nullptr)
        ViewUnsupported(*source, *obj, "reading '" + stored.from.name + "', which is not a local table,");
      statement = &stored;
    } else if (obj != nullptr &&
               (obj->kind == ObjectKind::kLinkedTable || obj->kind == ObjectKind::kLinkedOdbc)) {
      throw JetUsageError(source->path(), "the linked table '" + obj->name +
                                               "' cannot be opened: reading linked "
                                               "tables is not supported yet");
    } else {
      throw JetNotFoundError(source->path(),
                             "cannot find the input table or query '" + outer.from.name +
                                 "'. Make sure it exists and that its name is spelled "
                                 "correctly");
    }
  }
  const sql::SelectStatement& select = *statement;

  Compiler compiler(*def_, select.from.name, select.from.alias, options.parameters);
  if (select.where) plan_->where = compiler.Condition(*select.where);
  std::vector<bool> where_cols(def_->columns.size(), false);
  for (int c : compiler.used()) where_cols[static_cast<size_t>(c)] = true;
  plan_->where_columns = where_cols;

  std::vector<std::string> names;
  if (!select.all_columns) {
    for (const sql::ColumnName& c : select.columns) {
      if (c.name == "*") {
        compiler.CheckQualifier(c);
        for (size_t i = 0; i < def_->columns.size(); ++i) {
          plan_->projection.push_back(static_cast<int>(i));
          names.push_back(def_->columns[i].name);
        }
        continue;
      }
      const int col = compiler.ResolveColumn(c);
      plan_->projection.push_back(col);
      names.push_back(c.alias.empty() ? def_->columns[static_cast<size_t>(col)].name : c.alias);
    }
  }
  for (const sql::OrderTerm& t : select.order_by) {
    const int col = compiler.ResolveColumn(t.column);
    const Family f = FamilyOf(def_->columns[static_cast<size_t>(col)].type);
    if (f == Family::kBinary && def_->columns[static_cast<size_t>(col)].type == ColumnType::kOle)
      throw SqlError("Cannot sort on an OLE Object field \"" + t.column.name + "\"",
                     t.column.offset);
    plan_->order.push_back({col, t.descending, f});
  }

  if (select.all_columns) {
    for (const ColumnDef& c : def_->columns) columns_.push_back({c.name, c.type, &c});
  } else {
    std::vector<bool> wanted = where_cols;
    for (size_t i = 0; i < plan_->projection.size(); ++i) {
      const int c = plan_->projection[i];
      const ColumnDef& d = def_->columns[static_cast<size_t>(c)];
      columns_.push_back({names[i], d.type, &d});
      wanted[static_cast<size_t>(c)] = true;
    }
    for (const auto& o : plan_->order) wanted[static_cast<size_t>(o.column)] = true;
    plan_->wanted = std::move(wanted);
  }
}

Query::~Query() = default;

void Query::Restart() {
  scan_.reset();
  next_row_ = 0;
  current_ = nullptr;
}

bool Query::NextStreaming() {
  Database& source = external_ ? *external_ : *db_;
  if (!scan_) {
    scan_ = source.NewScan(*def_);
    if (!plan_->wanted.empty()) scan_->SelectColumns(plan_->wanted);
  }
  while (scan_->Next()) {
    const std::vector<Value>& row = scan_->Row();
    if (plan_->where && Evaluate(*plan_->where, row) != Tri::kTrue) continue;
    if (plan_->projection.empty()) {
      current_ = &row;
    } else {
      projected_.resize(plan_->projection.size());
      for (size_t i = 0; i < plan_->projection.size(); ++i)
        projected_[i] = row[static_cast<size_t>(plan_->projection[i])];
      current_ = &projected_;
    }
    return true;
  }
  current_ = nullptr;
  return false;
}

void Query::Materialize() {
  Database& source = external_ ? *external_ : *db_;
  auto scan = source.NewScan(*def_);
  if (!plan_->wanted.empty()) scan->SelectColumns(plan_->wanted);
  std::vector<std::vector<Value>> rows;
  while (scan->Next()) {
    const std::vector<Value>& row = scan->Row();
    if (plan_->where && Evaluate(*plan_->where, row) != Tri::kTrue) continue;
    rows.push_back(row);
  }
  // Sort keys computed once per row.
  struct Key {
    bool null;
    double number;
    TextKey text;
    std::string bytes;
  };
  const size_t terms = plan_->order.size();
  std::vector<Key> keys(rows.size() * terms);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t t = 0; t < terms; ++t) {
      const auto& o = plan_->order[t];
      const Value& v = rows[r][static_cast<size_t>(o.column)];
      Key& k = keys[r * terms + t];
      k.null = v.is_null();
      if (k.null) continue;
      switch (o.family) {
        case Family::kText: k.text = MakeTextKey(v.AsString()); break;
        case Family::kBinary: k.bytes = v.AsString(); break;
        case Family::kGuid: {
          const GuidBytes g = v.AsGuid();
          k.bytes.assign(g.begin(), g.end());
          break;
        }
        default: k.number = v.ToDouble(); break;
      }
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    for (size_t t = 0; t < terms; ++t) {
      const auto& o = plan_->order[t];
      const Key& a = keys[x * terms + t];
      const Key& b = keys[y * terms + t];
      int c;
      if (a.null || b.null) {
        c = a.null == b.null ? 0 : a.null ? -1 : 1;
      } else {
        switch (o.family) {
          case Family::kText: {
            const auto r = a.text <=> b.text;
            c = r < 0 ? -1 : r > 0 ? 1 : 0;
            break;
          }
          case Family::kBinary:
          case Family::kGuid: c = a.bytes < b.bytes ? -1 : a.bytes > b.bytes ? 1 : 0; break;
          default: c = CompareNumbers(a.number, b.number); break;
        }
      }
      if (c != 0) return o.descending ? c > 0 : c < 0;
    }
    return false;
  });
  rows_.clear();
  rows_.reserve(rows.size());
  for (size_t i : order) {
    if (plan_->projection.empty()) {
      rows_.push_back(std::move(rows[i]));
    } else {
      std::vector<Value> p;
      p.reserve(plan_->projection.size());
      for (int c : plan_->projection) p.push_back(std::move(rows[i][static_cast<size_t>(c)]));
      rows_.push_back(std::move(p));
    }
  }
  materialized_ = true;
  count_ = rows_.size();
}

bool Query::Next() {
  if (plan_->order.empty()) return NextStreaming();
  if (!materialized_) Materialize();
  if (next_row_ >= rows_.size()) {
    current_ = nullptr;
    return false;
  }
  current_ = &rows_[next_row_++];
  return true;
}

const std::vector<Value>& Query::Row() const {
  static const std::vector<Value> kEmpty;
  return current_ ? *current_ : kEmpty;
}

uint64_t Query::Count() {
  if (count_) return *count_;
  if (!plan_->order.empty()) {
    Materialize();
    return *count_;
  }
  Database& source = external_ ? *external_ : *db_;
  auto scan = source.NewScan(*def_);
  scan->SelectColumns(plan_->where_columns);
  uint64_t n = 0;
  while (scan->Next())
    if (!plan_->where || Evaluate(*plan_->where, scan->Row()) == Tri::kTrue) ++n;
  count_ = n;
  return n;
}

}  // namespace vsu::jet
