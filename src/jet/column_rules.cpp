// column_rules.cpp — defaults and checks before a row is written (see
// column_rules.h).
#include "jet/column_rules.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/ascii.h"
#include "jet/expression.h"
#include "jet/jet_error.h"
#include "jet/sql_lexer.h"
#include "jet/sql_parser.h"
#include "jet/text_codec.h"
#include "jet/value_format.h"

namespace vsu::jet {

namespace {

using sql::ExprKind;
using sql::SqlError;
using sql::TokenKind;

// Wraps "table.column" in single quotes for messages, e.g. table Orders and column Qty give
// 'Orders.Qty'.
std::string Quoted(std::string_view table, std::string_view column) {
  return "'" + std::string(table) + "." + std::string(column) + "'";
}

// Every default failure goes through here, so each message carries the expression, the quoted
// column and the reason, and ends by saying the row is not written. It throws JetUsageError tagged
// with ctx.file and does not return.
[[noreturn]] void DefaultFails(const RuleContext& ctx, const std::string& table, const ColumnDef& c,
                               std::string_view expr, const std::string& why) {
  throw JetUsageError(ctx.file, "the default value \"" + std::string(expr) + "\" of column " +
                                    Quoted(table, c.name) + " cannot be evaluated: " + why +
                                    "; the row is not written");
}

// Whole numbers of the column types, and their bounds.
bool WholeRange(ColumnType t, double& lo, double& hi) {
  // Only Byte, Int16 and Int32 report bounds. Any other type returns false and leaves lo and hi
  // untouched, and Apply uses that result to choose which range check runs.
  switch (t) {
    case ColumnType::kByte:
      lo = 0, hi = 255;
      return true;
    case ColumnType::kInt16:
      lo = -32768, hi = 32767;
      return true;
    case ColumnType::kInt32:
      // The Int32 bounds are written as doubles so that -2147483648 is held exactly and
      // comparisons against a double d need no cast.
      lo = -2147483648.0, hi = 2147483647.0;
      return true;
    default:
      return false;
  }
}

// 100-01-01 and 9999-12-31, the first and last days Jet accepts.
constexpr double kFirstDate = -657434;
// Both days are serial day numbers on the same scale as RuleContext::now. Apply accepts d <
// kLastDate + 1, so any time of the last day passes, e.g. 2958465.99.
constexpr double kLastDate = 2958465;

// Currency holds a 64-bit count of ten-thousandths.
constexpr double kCurrencyLimit = 922337203685477.5807;

// The text must hold nothing but a number padded with spaces. from_chars must consume everything
// left, so " 12 " gives 12 but "12abc" fails. from_chars takes no leading '+', and isfinite
// refuses inf and nan.
bool ParseNumberText(std::string_view s, double& d) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  s = TrimTrailingSpaces(s);
  // All-space text is not a number, so it falls through to the type-mismatch message instead of
  // becoming 0.
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(d);
}

bool ParseGuidText(std::string_view s, GuidBytes& g) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; the first three groups are
  // stored little-endian.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  // Collects the 32 hex digits between the braces. Dashes must sit at positions 9, 14, 19 and 24
  // and nowhere else, so a dash missing or out of place fails the whole text.
  std::string hex;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    const bool dash_here = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash_here != (s[i] == '-')) return false;
    if (!dash_here) hex.push_back(s[i]);
  }
  uint8_t b[16];
  for (size_t i = 0; i < 16; ++i) {
    // Each byte comes from exactly two characters, in base 16 and either case. The parse must end
    // at the second character, so a sign or stray character refuses the GUID.
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, b[i], 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return false;
  }
  // Reverses the 4-byte group and each 2-byte group; the last eight bytes keep their text order.
  // E.g. text starting "{00112233-4455-6677-" stores 33 22 11 00 55 44 77 66.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < 16; ++i) g[i] = b[order[i]];
  return true;
}

// A literal (or function result) as a value of column `c`; "" in `why`
// when it converts, else the reason.
Value LiteralForColumn(const ColumnDef& c, const Value& v, std::string& why) {
  // A null of any type becomes a null of the column's type, with why left empty.
  if (v.is_null()) return Value::Null(c.type);
  const Family from = FamilyOf(v.type());
  double d = 0;
  bool numeric = false;
  // Numbers convert directly. Text is parsed as a number only for columns that are not Text, Memo
  // or GUID, so "12" can fill an Int32 column but stays text for a Memo column.
  if (from == Family::kNumber) {
    d = v.ToDouble();
    numeric = true;
  } else if (from == Family::kText && c.type != ColumnType::kText && c.type != ColumnType::kMemo &&
             c.type != ColumnType::kGuid) {
    numeric = ParseNumberText(v.AsString(), d);
  }
  const std::string type_name = ColumnTypeName(c.type);
  double lo = 0, hi = 0;
  switch (c.type) {
    case ColumnType::kBoolean:
      if (numeric) return Value::Bool(d != 0);
      break;
    case ColumnType::kByte:
    case ColumnType::kInt16:
    case ColumnType::kInt32:
      if (numeric) {
        WholeRange(c.type, lo, hi);
        // The range check uses the rounded value. 255.4 rounds to 255 and fits Byte, while 255.5
        // rounds to 256 and is refused; 2.5 gives 2 and 3.5 gives 4.
        const double r = std::nearbyint(d);  // half to even
        if (r < lo || r > hi) {
          why = "it is out of the range of " + type_name;
          return {};
        }
        return Value::Int(c.type, static_cast<int64_t>(r));
      }
      break;
    case ColumnType::kCurrency:
      if (numeric) {
        // The magnitude is checked before scaling. The stored count is the value times 10000,
        // rounded, e.g. 1.23456 becomes 12346.
        if (std::fabs(d) > kCurrencyLimit) {
          why = "it is out of the range of Currency";
          return {};
        }
        return Value::Currency(static_cast<int64_t>(std::nearbyint(d * 10000.0)));
      }
      break;
    case ColumnType::kFloat:
      if (numeric) {
        // A double beyond the largest float in magnitude is refused here instead of becoming an
        // infinite Single.
        if (std::fabs(d) > FLT_MAX) {
          why = "it is out of the range of Single";
          return {};
        }
        return Value::Float(static_cast<float>(d));
      }
      break;
    case ColumnType::kDouble:
      if (numeric) return Value::Double(d);
      break;
    case ColumnType::kDateTime:
      // Only number-family values become dates; text, even a date string, falls through to the
      // mismatch message.
      if (from == Family::kNumber) return Value::DateTime(d);
      break;
    case ColumnType::kDecimal:
      if (numeric) {
        // Turns the magnitude into an integer count of 10^-scale units, e.g. 12.34 into Numeric(5,
        // 2) gives 1234. The sign is kept apart in dv.negative.
        const long double scaled =
            std::nearbyint(std::fabs(static_cast<long double>(d)) * std::pow(10.0L, c.scale));
        // Refuses a count with more digits than the precision, or one too large for the 64-bit low
        // word. E.g. 123.4 into Numeric(3, 1) scales to 1234, which is not below 1000.
        if (scaled >= std::pow(10.0L, c.precision) || scaled >= 18446744073709551615.0L) {
          why = "it does not fit Numeric(" + std::to_string(c.precision) + ", " +
                std::to_string(c.scale) + ")";
          return {};
        }
        DecimalValue dv;
        // A value that rounds to zero is stored as non-negative, so -0.001 into Numeric(5, 2)
        // gives 0 and not -0.
        dv.negative = d < 0 && scaled != 0;
        dv.lo = static_cast<uint64_t>(scaled);
        dv.precision = c.precision;
        dv.scale = c.scale;
        return Value::Decimal(dv);
      }
      break;
    case ColumnType::kText:
    case ColumnType::kMemo:
      if (from == Family::kText) return Value::Text(c.type, v.AsString());
      // Booleans become "True"/"False" and dates their FormatDateTime text. Any other number goes
      // through FormatDouble of the converted d.
      if (v.type() == ColumnType::kBoolean)
        return Value::Text(c.type, v.AsBool() ? "True" : "False");
      if (v.type() == ColumnType::kDateTime)
        return Value::Text(c.type, FormatDateTime(v.AsDateTime(), true));
      if (from == Family::kNumber) return Value::Text(c.type, FormatDouble(d));
      break;
    case ColumnType::kGuid: {
      // A GUID value passes through unchanged; only text in the braced form is parsed.
      if (v.type() == ColumnType::kGuid) return v;
      GuidBytes g;
      if (from == Family::kText && ParseGuidText(v.AsString(), g)) return Value::Guid(g);
      break;
    }
    default:
      break;
  }
  // Reached by every type pair that no case above accepts, e.g. text "abc" into Int32 or a boolean
  // into DateTime.
  why = std::string("a ") + ColumnTypeName(v.type()) + " value does not convert to " + type_name;
  return {};
}

// An empty name/value list, passed to the default's compiler where rules get their clock values.
const std::vector<std::pair<std::string, Value>> kNoParameters;

}  // namespace

Value EvaluateDefault(const ColumnDef& c, std::string_view expr, const std::string& table,
                      const RuleContext& ctx) {
  Value literal;
  try {
    const std::vector<sql::Token> toks = sql::Tokenize(expr);
    size_t first = 0;
    // A leading "=" is skipped, so "=Now()" and "Now()" name the same default.
    if (toks[0].kind == TokenKind::kSymbol && toks[0].text == "=") first = 1;
    const sql::Token& head = toks[first];
    // Nothing after the optional "=" (an empty expression or "=" alone) fails as empty.
    if (head.kind == TokenKind::kEnd) DefaultFails(ctx, table, c, expr, "it is empty");
    // A call is a word directly followed by "(". Only the form word ( ) with nothing after is
    // accepted below, so "Now(1)" and "Now() + 1" fail.
    const bool call = head.kind == TokenKind::kWord && toks[first + 1].kind == TokenKind::kSymbol &&
                      toks[first + 1].text == "(";
    const bool lone_word = head.kind == TokenKind::kWord && toks[first + 1].kind == TokenKind::kEnd;
    if (call) {
      const std::string name = head.text + "()";
      if (!(toks[first + 2].kind == TokenKind::kSymbol && toks[first + 2].text == ")" &&
            toks[first + 3].kind == TokenKind::kEnd))
        DefaultFails(ctx, table, c, expr, "only Now(), Date(), Time() and GenGUID() are evaluated");
      // Names compare ignoring ASCII case, so now(), NOW() and Now() agree.
      const bool now = EqualsIgnoringAsciiCase(head.text, "now");
      const bool date = EqualsIgnoringAsciiCase(head.text, "date");
      const bool time = EqualsIgnoringAsciiCase(head.text, "time");
      if (now || date || time) {
        if (!ctx.now) DefaultFails(ctx, table, c, expr, "no clock is given for " + name);
        // The clock is read once per default. Date() keeps the whole-day part and Time() the
        // fraction, e.g. t = 45000.75 gives Date 45000 and Time 0.75 (18:00).
        const double t = ctx.now();
        const double day = std::floor(t);
        literal = Value::DateTime(now ? t : date ? day : t - day);
      } else if (EqualsIgnoringAsciiCase(head.text, "genguid")) {
        if (!ctx.new_guid) DefaultFails(ctx, table, c, expr, "no GUID source is given for " + name);
        literal = Value::Guid(ctx.new_guid());
      } else {
        DefaultFails(
            ctx, table, c, expr,
            "the function " + name + " is not one the engine evaluates (Now, Date, Time, GenGUID)");
      }
    } else if (lone_word && (EqualsIgnoringAsciiCase(head.text, "on") ||
                             EqualsIgnoringAsciiCase(head.text, "off"))) {
      // A lone On or Off is turned into a boolean here, ahead of the parser; any other lone word
      // goes to the parser below.
      literal = Value::Bool(EqualsIgnoringAsciiCase(head.text, "on"));
    } else {
      // Parsing starts at the head token's offset, so the parser never sees a leading "=". The top
      // node must be a single literal, so "1+1" or a column name is refused.
      const sql::ExprPtr e = sql::ParseCondition(expr.substr(head.offset));
      switch (e->kind) {
        case ExprKind::kText:
        case ExprKind::kNumber:
        case ExprKind::kBoolean:
        case ExprKind::kNull:
        case ExprKind::kDate:
          break;
        default:
          DefaultFails(ctx, table, c, expr, "it is not a literal value or Now(), Date(), Time()");
      }
      // The literal node goes through the condition compiler against a table with no columns and
      // no bindings. The compiled node's literal becomes the value that is then converted.
      static const TableDef kNoColumns;
      ConditionCompiler compiler(kNoColumns, table, "", kNoParameters);
      literal = compiler.Condition(*e)->literal;
    }
  } catch (const SqlError& e) {
    DefaultFails(ctx, table, c, expr, e.what());
  }
  std::string why;
  // Every default, Now() and GenGUID() included, is converted to the column's type. Now() into a
  // Text column becomes its formatted date; GenGUID() into an Int32 column fails.
  Value out = LiteralForColumn(c, literal, why);
  if (!why.empty()) DefaultFails(ctx, table, c, expr, why);
  return out;
}

// --- rules ------------------------------------------------------------------

struct ColumnRules::Compiled {
  // expr stays null when parsing or compiling threw, and error then holds the message; Apply
  // reports it on the first row.
  struct Rule {
    int column = -1;  // -1: the table's rule
    std::string text;
    std::string message;  // ValidationText
    std::unique_ptr<CompiledExpr> expr;
    std::string error;  // why it cannot be evaluated
    // Empty for column and table validation rules; set only for check constraints.
    std::string label;  // check constraints: what the messages call it
  };
  std::vector<Rule> rules;  // column rules in column order, then the table's
};

// Defined here, where Compiled is a complete type, so the unique_ptr<Compiled> member can be
// destroyed.
ColumnRules::~ColumnRules() = default;

ColumnRules::ColumnRules(const TableDef& def, const TableProperties& props, const RuleContext& ctx)
    : def_(def), props_(props), ctx_(ctx), compiled_(std::make_unique<Compiled>()) {
  // by_column_ matches def.columns by position; an entry is null when the column has no
  // properties.
  by_column_.resize(def.columns.size(), nullptr);
  for (size_t i = 0; i < def.columns.size(); ++i)
    by_column_[i] = props.ForColumn(def.columns[i].name);
  // Now(), Date() and Time() in rules: read once, for every row of the
  // statement.
  std::vector<std::pair<std::string, Value>> clock;
  // Without a clock, no Now(), Date() or Time() values are bound for the rules.
  if (ctx.now) {
    const double t = ctx.now();
    const double day = std::floor(t);
    clock = {{"Now()", Value::DateTime(t)},
             {"Date()", Value::DateTime(day)},
             {"Time()", Value::DateTime(t - day)}};
  }
  auto compile = [&](int column, const std::string& text, const std::string& message) {
    Compiled::Rule r;
    r.column = column;
    r.text = text;
    r.message = message;
    try {
      // A column rule is parsed with its column's name, so ">0" reads as a comparison with that
      // column. A table rule must name its columns.
      sql::ExprPtr e = column >= 0 ? sql::ParseColumnRule(text, def.columns[column].name)
                                   : sql::ParseTableRule(text);
      ConditionCompiler compiler(def, props.table, "", clock);
      r.expr = compiler.Condition(*e);
    } catch (const SqlError& e) {
      r.error = e.what();
    }
    // The push order fixes the order Apply checks in: column rules by position, then the table
    // rule, then check constraints.
    compiled_->rules.push_back(std::move(r));
  };
  for (size_t i = 0; i < def.columns.size(); ++i)
    if (by_column_[i] && !by_column_[i]->validation_rule.empty())
      compile(static_cast<int>(i), by_column_[i]->validation_rule, by_column_[i]->validation_text);
  if (!props.validation_rule.empty()) compile(-1, props.validation_rule, props.validation_text);
  for (const auto& check : props.check_constraints) {
    // Check constraints have no ValidationText, so a violation uses the generic message, named by
    // the label set next.
    compile(-1, check.expression, "");
    // back() is the rule just pushed, whether or not it compiled.
    compiled_->rules.back().label = "the check constraint \"" + check.name + "\"";
  }
}

void ColumnRules::Apply(std::vector<std::optional<Value>>& row) const {
  // Messages use the properties' table name when set, else the TableDef's name.
  const std::string& table = props_.table.empty() ? def_.name : props_.table;
  if (row.size() != def_.columns.size())
    throw JetUsageError(ctx_.file, "a row for table '" + table + "' has " +
                                       std::to_string(row.size()) + " values for " +
                                       std::to_string(def_.columns.size()) + " columns");
  // Each refusal throws, so the first failed check stops Apply; the defaults already filled stay
  // in row.
  auto refuse = [&](const std::string& detail) { throw JetUsageError(ctx_.file, detail); };

  // 1. Defaults.
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnDef& c = def_.columns[i];
    const ColumnProperties* p = by_column_[i];
    // Only left-out columns (nullopt) get defaults. An explicit Null is kept, and autonumber
    // columns are left to the writer.
    if (row[i] || c.is_autonumber() || !p || !p->default_value) continue;
    row[i] = EvaluateDefault(c, *p->default_value, table, ctx_);
  }

  // 2. Per-column checks.
  std::vector<Value> values(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    const ColumnDef& c = def_.columns[i];
    const ColumnProperties* p = by_column_[i];
    const std::string name = Quoted(table, c.name);
    if (!row[i] || row[i]->is_null()) {
      // A yes/no column is never null: the writer stores No.
      values[i] = c.type == ColumnType::kBoolean ? Value::Bool(false) : Value::Null(c.type);
      // Yes/no columns, and autonumber columns left out, pass Required because the writer fills
      // them. An explicit Null in an autonumber column does not pass.
      const bool writer_fills = c.type == ColumnType::kBoolean || (!row[i] && c.is_autonumber());
      if (p && p->required && !writer_fills)
        refuse("the field " + name +
               " cannot contain a Null value because the Required property for this field is "
               "set to True; enter a value in this field");
      continue;
    }
    const Value& v = *row[i];
    values[i] = v;
    // Values are compared by family, not exact type, so an Int16 value for an Int32 column gets
    // past this check into the range check.
    if (FamilyOf(v.type()) != FamilyOf(c.type))
      refuse("a " + std::string(ColumnTypeName(v.type())) + " value is given for the " +
             ColumnTypeName(c.type) + " field " + name + " (data type mismatch)");
    if (IsTextType(c.type)) {
      // Empty text is refused only when the column has properties that disallow it; a column with
      // no properties takes "".
      if (v.AsString().empty() && p && !p->allow_zero_length)
        refuse("the field " + name + " cannot be a zero-length string");
      // Length is counted in UTF-16 units, so a character outside the BMP counts as two. The limit
      // applies to Text; Memo has none here.
      const size_t units = Utf8ToUtf16(v.AsString()).size();
      if (c.type == ColumnType::kText && units > c.max_chars())
        refuse("the text for the field " + name + " is " + std::to_string(units) +
               " characters long; the field holds " + std::to_string(c.max_chars()));
      continue;
    }
    // Binary length is counted in bytes against the column's length.
    if (c.type == ColumnType::kBinary && v.AsString().size() > c.length)
      refuse("the value for the field " + name + " is " + std::to_string(v.AsString().size()) +
             " bytes long; the field holds " + std::to_string(c.length));
    // Any column outside the number family, other than Text, Memo or Binary handled above, gets no
    // range check.
    if (FamilyOf(c.type) != Family::kNumber) continue;
    std::string range;
    double lo = 0, hi = 0;
    const double d = v.ToDouble();
    if (WholeRange(c.type, lo, hi)) {
      // Must be whole and within bounds. The negated test also refuses NaN. Unlike a default, 3.5
      // for an Int16 column is refused, not rounded.
      if (!(d >= lo && d <= hi) || d != std::trunc(d))
        range = std::string(ColumnTypeName(c.type)) + " holds whole numbers from " +
                FormatDouble(lo) + " to " + FormatDouble(hi);
    } else if (c.type == ColumnType::kDateTime) {
      if (!(d >= kFirstDate && d < kLastDate + 1)) range = "DateTime holds the years 100 to 9999";
    } else if (c.type == ColumnType::kFloat) {
      // A Float value is accepted as is; any other value must not exceed FLT_MAX in magnitude, and
      // NaN fails too.
      if (v.type() != ColumnType::kFloat && !(std::fabs(d) <= FLT_MAX))
        range = "Single holds numbers up to about 3.4E+38";
    } else if (c.type == ColumnType::kCurrency) {
      // A Currency value is accepted as is; any other value is checked against the limit, and NaN
      // fails too.
      if (v.type() != ColumnType::kCurrency && !(std::fabs(d) <= kCurrencyLimit))
        range = "Currency holds numbers from -922337203685477.5808 to 922337203685477.5807";
    } else if (c.type == ColumnType::kDecimal) {
      // The whole-number digits must fit precision - scale; extra decimal
      // places are rounded by the conversion, as Jet does.
      const int whole_allowed = c.precision - c.scale;
      int whole_digits = 0;
      // Formats the unscaled magnitude and takes digits minus scale. E.g. 12345 at scale 2
      // (123.45) gives 5 - 2 = 3 whole digits; 5 at scale 2 (0.05) gives -1, and zero gives 0.
      if (v.type() == ColumnType::kDecimal) {
        DecimalValue m = v.AsDecimal();
        const int scale = m.scale;
        m.negative = false;
        m.scale = 0;
        const int digits = static_cast<int>(FormatDecimal(m).size());
        whole_digits = (m.hi == 0 && m.lo == 0) ? 0 : digits - scale;
      } else if (std::fabs(d) >= 1) {
        // For other values: 999.9 gives 3 whole digits, 1000 gives 4, and magnitudes below 1 keep
        // 0.
        whole_digits = static_cast<int>(std::floor(std::log10(std::fabs(d)))) + 1;
      }
      if (whole_digits > whole_allowed)
        range = "Numeric(" + std::to_string(c.precision) + ", " + std::to_string(c.scale) +
                ") holds at most " + std::to_string(whole_allowed) + " digits before the point";
    }
    if (!range.empty())
      refuse("the value " + FormatForExport(v) + " is out of the range of the field " + name +
             ": " + range);
  }

  // 3. Validation rules.
  for (const Compiled::Rule& r : compiled_->rules) {
    // Names the field for column rules and the table for the table rule and check constraints.
    const std::string where = r.column >= 0
                                  ? "the field " + Quoted(table, def_.columns[r.column].name)
                                  : "the table '" + table + "'";
    const std::string rule = r.label.empty() ? "the validation rule \"" + r.text + "\""
                                             : r.label + " \"" + r.text + "\"";
    // A rule that did not compile fails every row that reaches it.
    if (!r.expr)
      refuse(rule + " of " + where + " cannot be evaluated: " + r.error +
             "; the row is not written");
    Tri t;
    try {
      // Rules see values: explicit nulls stay typed nulls and yes/no columns read False when null.
      t = Evaluate(*r.expr, values);
    } catch (const SqlError& e) {
      refuse(rule + " of " + where + " cannot be evaluated: " + e.what() +
             "; the row is not written");
    }
    // Only kFalse fails; true and unknown (a null comparison) pass.
    if (t != Tri::kFalse) continue;
    // ValidationText replaces the generic message entirely.
    if (!r.message.empty()) refuse(r.message);
    refuse("one or more values are prohibited by " + rule + " set for " + where);
  }
}

void ApplyColumnRules(const TableDef& def, const TableProperties& props,
                      std::vector<std::optional<Value>>& row, const RuleContext& ctx) {
  // The rules are compiled for this one row and discarded; a statement writing many rows can keep
  // one ColumnRules instead.
  ColumnRules(def, props, ctx).Apply(row);
}

}  // namespace vsu::jet
