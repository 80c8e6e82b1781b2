// expression.cpp — compiling and evaluating conditions (see expression.h).
#include "jet/expression.h"

#include <charconv>
#include <cstring>

#include "base/ascii.h"
#include "jet/sql_lexer.h"
#include "jet/value_format.h"

namespace vsu::jet {

using sql::CompareOp;
using sql::ExprKind;
using sql::SqlError;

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

int CompareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

namespace {

[[noreturn]] void Mismatch(size_t offset) {
  throw SqlError("Data type mismatch in criteria expression", offset);
}

}  // namespace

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

namespace {

Tri Not(Tri t) {
  return t == Tri::kTrue ? Tri::kFalse : t == Tri::kFalse ? Tri::kTrue : Tri::kUnknown;
}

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
    if (vsu::EqualsIgnoringAsciiCase(s, "true") || vsu::EqualsIgnoringAsciiCase(s, "yes") ||
        vsu::EqualsIgnoringAsciiCase(s, "on"))
      return Tri::kTrue;
    if (vsu::EqualsIgnoringAsciiCase(s, "false") || vsu::EqualsIgnoringAsciiCase(s, "no") ||
        vsu::EqualsIgnoringAsciiCase(s, "off"))
      return Tri::kFalse;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
      Mismatch(e.offset);
    return d != 0 ? Tri::kTrue : Tri::kFalse;
  }
  return v.ToDouble() != 0 ? Tri::kTrue : Tri::kFalse;
}

}  // namespace

void ConditionCompiler::CheckQualifier(const sql::ColumnName& c) const {
  if (c.qualifier.empty()) return;
  // With an alias, only the alias names the table (as in Jet).
  const bool ok = alias_.empty() ? NameEquals(c.qualifier, table_name_)
                                 : NameEquals(c.qualifier, alias_);
  if (!ok)
    throw SqlError("The table \"" + c.qualifier + "\" of column \"" + c.name +
                       "\" is not in the FROM clause",
                   c.offset);
}

int ConditionCompiler::ResolveColumn(const sql::ColumnName& c) const {
  CheckQualifier(c);
  const int idx = def_.ColumnIndex(c.name);
  if (idx < 0)
    throw SqlError("No value given for one or more required parameters: no "
                   "column named \"" + c.name + "\" in table \"" +
                       std::string(table_name_) + "\"",
                   c.offset);
  return idx;
}

std::unique_ptr<CompiledExpr> ConditionCompiler::Operand(const sql::Expr& e) {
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

std::unique_ptr<CompiledExpr> ConditionCompiler::Condition(const sql::Expr& e) {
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

}  // namespace vsu::jet
