// column_rules_test.cpp — defaults, Required, AllowZeroLength, sizes,
// ranges and validation rules applied to a row before it is written, on a
// table defined here and on real tables of the Chinese fixture.
#include "jet/column_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/expression.h"
#include "jet/jet_error.h"
#include "jet/table_properties.h"
#include "jet/value_format.h"
#include "jet_fixtures_testutil.h"

using namespace vsu::jet;

namespace {

// 2024-05-06 07:08:09 as a Jet date.
double FixedNow() {
  // Builds the fixed moment from its parts, so every clock-dependent default and rule sees one
  // instant. The cases below follow from it: Date() keeps 2024-05-06 at midnight, and Time() keeps
  // 07:08:09 on the zero date 1899-12-30.
  DateTimeParts p;
  p.year = 2024, p.month = 5, p.day = 6, p.hour = 7, p.minute = 8, p.second = 9;
  return JoinDateTime(p);
}

// Fixed result of the GUID source, so GenGUID() is predictable. A later case expects the braced
// text {04030201-0605-0807-090A-0B0C0D0E0F10} to give these same sixteen bytes, so the first three
// groups of the text hold their bytes in reverse order and the last two in order.
const GuidBytes kGuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Default context for the tests. The file name must open every refusal message, which
// ExpectRefused checks, and the clock and GUID source are the fixed ones above. Tests that need a
// missing clock or GUID source build their own context without them.
RuleContext Context() {
  RuleContext ctx;
  ctx.file = "rules.mdb";
  ctx.now = FixedNow;
  ctx.new_guid = [] { return kGuid; };
  return ctx;
}

// For Text the length argument is in characters and is stored doubled, as two bytes per UTF-16
// unit. So Col("s", kText, 5) stores 10, yet the size refusals below still say 'the field holds
// 5'. Every other type keeps the length as given, so Binary 4 means four bytes.
ColumnDef Col(std::string name, ColumnType type, uint16_t length = 0, uint8_t precision = 0,
              uint8_t scale = 0) {
  ColumnDef c;
  c.name = std::move(name);
  c.type = type;
  c.length = type == ColumnType::kText ? static_cast<uint16_t>(length * 2) : length;
  c.precision = precision;
  c.scale = scale;
  return c;
}

// A table named T with a single column, so every message names that column as 'T.<name>' and a row
// for it has exactly one slot.
TableDef OneColumn(const ColumnDef& c) {
  TableDef def;
  def.name = "T";
  def.columns.push_back(c);
  return def;
}

// Sets the column name on the copied properties, so callers can build a ColumnProperties without
// naming the column; the table is always T to match OneColumn.
TableProperties PropsFor(const std::string& column, ColumnProperties p) {
  TableProperties props;
  props.table = "T";
  p.column = column;
  props.columns.push_back(std::move(p));
  return props;
}

// The text of a value as the export prints it, "(null)" for null.
std::string Shown(const Value& v) { return v.is_null() ? "(null)" : FormatForExport(v); }

// Runs `f`, expecting a JetUsageError whose message holds every one of
// `parts`.
template <typename F>
void ExpectRefused(F f, const std::vector<std::string>& parts) {
  // If f returns normally, the failure message quotes only the first expected part. Any exception
  // other than JetUsageError is not caught here and fails the test on its own.
  try {
    f();
    ADD_FAILURE() << "not refused; expected a message with \"" << parts.front() << "\"";
  } catch (const JetUsageError& e) {
    const std::string what = e.what();
    // rfind starting at position 0 can only match at the start, so this checks that the message
    // begins with the context's file name and a colon.
    EXPECT_EQ(what.rfind("rules.mdb: ", 0), 0u) << what;
    for (const auto& p : parts)
      EXPECT_NE(what.find(p), std::string::npos) << what << "\n lacks: " << p;
  }
}

// --- defaults -----------------------------------------------------------------

struct DefaultCase {
  // The column the default is converted to; the result's type and text are then checked against
  // type and shown.
  ColumnDef column;
  std::string expr;
  ColumnType type;    // of the result
  std::string shown;  // FormatForExport of the result
};

// Covers the literal forms the default evaluator accepts: quoted text with doubled single quotes,
// an optional leading '=', numbers into Text, Boolean words in any case, and # dates in ISO or
// month/day order. It also covers the clock and GUID functions. Values are rounded to the column:
// 2.5 becomes 2 in an Integer (half to even), and 3.14159 becomes 3.14 at scale 2.
TEST(ColumnRulesDefault, LiteralsAndFunctionsOfEveryKindConvertToTheColumnType) {
  // Formatted once from the fixed clock, so Now() into a DateTime column and Now() into a
  // 30-character Text column must both show exactly this text.
  const std::string now_text = FormatDateTime(FixedNow());
  const std::vector<DefaultCase> cases = {
      {Col("s", ColumnType::kText, 10), "\"abc\"", ColumnType::kText, "abc"},
      {Col("s", ColumnType::kText, 10), "\"\"", ColumnType::kText, ""},
      {Col("s", ColumnType::kText, 10), "'it''s'", ColumnType::kText, "it's"},
      {Col("s", ColumnType::kText, 10), "=\"x\"", ColumnType::kText, "x"},
      {Col("m", ColumnType::kMemo), "\"long\"", ColumnType::kMemo, "long"},
      {Col("s", ColumnType::kText, 10), "12", ColumnType::kText, "12"},
      {Col("n", ColumnType::kInt32), "0", ColumnType::kInt32, "0"},
      {Col("n", ColumnType::kInt32), "=5", ColumnType::kInt32, "5"},
      {Col("n", ColumnType::kInt32), "\"42\"", ColumnType::kInt32, "42"},
      {Col("n", ColumnType::kInt16), "-3", ColumnType::kInt16, "-3"},
      {Col("n", ColumnType::kInt16), "2.5", ColumnType::kInt16, "2"},  // half to even
      {Col("n", ColumnType::kByte), "255", ColumnType::kByte, "255"},
      {Col("n", ColumnType::kDouble), "1.5", ColumnType::kDouble, "1.5"},
      {Col("n", ColumnType::kFloat), "2.25", ColumnType::kFloat, "2.25"},
      {Col("n", ColumnType::kCurrency), "12.34", ColumnType::kCurrency, "12.34"},
      {Col("n", ColumnType::kDecimal, 0, 10, 2), "3.14159", ColumnType::kDecimal, "3.14"},
      {Col("n", ColumnType::kDecimal, 0, 10, 2), "-7", ColumnType::kDecimal, "-7"},
      {Col("b", ColumnType::kBoolean), "True", ColumnType::kBoolean, "1"},
      {Col("b", ColumnType::kBoolean), "Yes", ColumnType::kBoolean, "1"},
      {Col("b", ColumnType::kBoolean), "No", ColumnType::kBoolean, "0"},
      {Col("b", ColumnType::kBoolean), "FALSE", ColumnType::kBoolean, "0"},
      {Col("b", ColumnType::kBoolean), "On", ColumnType::kBoolean, "1"},
      {Col("b", ColumnType::kBoolean), "off", ColumnType::kBoolean, "0"},
      {Col("b", ColumnType::kBoolean), "-1", ColumnType::kBoolean, "1"},
      {Col("b", ColumnType::kBoolean), "0", ColumnType::kBoolean, "0"},
      {Col("d", ColumnType::kDateTime), "#2001-02-03#", ColumnType::kDateTime,
       "2001-02-03 00:00:00"},
      {Col("d", ColumnType::kDateTime), "#2/3/2001 10:30#", ColumnType::kDateTime,
       "2001-02-03 10:30:00"},
      {Col("d", ColumnType::kDateTime), "Now()", ColumnType::kDateTime, now_text},
      {Col("d", ColumnType::kDateTime), "now()", ColumnType::kDateTime, now_text},
      {Col("d", ColumnType::kDateTime), "=Now( )", ColumnType::kDateTime, now_text},
      {Col("d", ColumnType::kDateTime), "Date()", ColumnType::kDateTime, "2024-05-06 00:00:00"},
      {Col("d", ColumnType::kDateTime), "Time()", ColumnType::kDateTime, "1899-12-30 07:08:09"},
      {Col("s", ColumnType::kText, 30), "Now()", ColumnType::kText, now_text},
      {Col("g", ColumnType::kGuid), "GenGUID()", ColumnType::kGuid, FormatGuid(kGuid)},
      {Col("g", ColumnType::kGuid), "\"{04030201-0605-0807-090A-0B0C0D0E0F10}\"", ColumnType::kGuid,
       FormatGuid(kGuid)},
      {Col("n", ColumnType::kInt32), "Null", ColumnType::kInt32, "(null)"},
  };
  // One context serves all cases; EvaluateDefault also takes the table name "T", which its error
  // messages use.
  const RuleContext ctx = Context();
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(std::string(ColumnTypeName(c.column.type)) + " default " + c.expr);
    // The result is typed as the column, not as the literal. "12" into Text stays text, the quoted
    // "42" into Long Integer becomes the number 42, and Null yields a null of the column's type.
    const Value v = EvaluateDefault(c.column, c.expr, "T", ctx);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(Shown(v), c.shown);
  }
}

// Every refusal must quote the column as 'T.name', repeat the expression in double quotes and give
// a reason. Operators, column references and comparisons are not literals. A range error names the
// type. 123.4 fails Numeric(4, 2) because precision 4 minus scale 2 leaves only two digits before
// the point, and it needs three. An empty text or a bare '=' is reported as empty.
TEST(ColumnRulesDefault, AnExpressionTheEngineCannotEvaluateFailsNamingColumnAndExpression) {
  struct Bad {
    ColumnDef column;
    std::string expr;
    std::string reason;
  };
  const std::vector<Bad> cases = {
      {Col("n", ColumnType::kInt32), "1+2", "cannot be evaluated"},
      {Col("s", ColumnType::kText, 10), "\"a\" & \"b\"", "cannot be evaluated"},
      {Col("d", ColumnType::kDateTime), "DateAdd(\"d\",1,Date())", "Now(), Date(), Time()"},
      {Col("s", ColumnType::kText, 10), "UserName()", "UserName()"},
      {Col("n", ColumnType::kInt32), "[other]", "not a literal"},
      {Col("n", ColumnType::kInt32), "5 > 3", "not a literal"},
      {Col("n", ColumnType::kByte), "256", "out of the range of Byte"},
      {Col("n", ColumnType::kByte), "-1", "out of the range of Byte"},
      {Col("n", ColumnType::kInt16), "40000", "out of the range of Integer"},
      {Col("n", ColumnType::kDecimal, 0, 4, 2), "123.4", "does not fit Numeric(4, 2)"},
      {Col("n", ColumnType::kInt32), "\"abc\"", "does not convert to Long Integer"},
      {Col("d", ColumnType::kDateTime), "\"tomorrow\"", "does not convert to DateTime"},
      {Col("d", ColumnType::kDateTime), "#13/45/2001#", "date"},
      {Col("o", ColumnType::kOle), "\"x\"", "does not convert to OLE"},
      {Col("s", ColumnType::kText, 10), "", "empty"},
      {Col("s", ColumnType::kText, 10), "=", "empty"},
  };
  const RuleContext ctx = Context();
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.expr);
    // The lambda captures the loop case by reference; it runs inside ExpectRefused before the next
    // iteration, so the reference stays valid.
    ExpectRefused([&] { EvaluateDefault(c.column, c.expr, "T", ctx); },
                  {"'T." + c.column.name + "'", "\"" + c.expr + "\"", c.reason});
  }
}

// This context sets only the file, leaving both now and new_guid unset. Date() must then refuse
// with 'no clock' and GenGUID() with 'no GUID source', each naming its column.
TEST(ColumnRulesDefault, ClockAndGuidFunctionsWithoutTheirSourceFail) {
  RuleContext ctx;
  ctx.file = "rules.mdb";
  ExpectRefused([&] { EvaluateDefault(Col("d", ColumnType::kDateTime), "Date()", "T", ctx); },
                {"'T.d'", "no clock"});
  ExpectRefused([&] { EvaluateDefault(Col("g", ColumnType::kGuid), "GenGUID()", "T", ctx); },
                {"'T.g'", "no GUID source"});
}

// All four columns default to 7, but only a, which is left out and is not an autonumber, takes it.
// The autonumber id stays unset for the writer. The explicit null in b stays null, and c keeps its
// 3. So nullopt means left out, while a Value holding null means given as null.
TEST(ColumnRulesDefault, OnlyLeftOutColumnsTakeTheirDefaultAndAutonumbersAreLeftToTheWriter) {
  TableDef def;
  def.name = "T";
  ColumnDef id = Col("id", ColumnType::kInt32);
  id.flags = kColAutoNumber;
  def.columns = {id, Col("a", ColumnType::kInt32), Col("b", ColumnType::kInt32),
                 Col("c", ColumnType::kInt32)};
  TableProperties props;
  props.table = "T";
  for (const char* n : {"id", "a", "b", "c"}) {
    ColumnProperties p;
    p.column = n;
    p.default_value = "7";
    props.columns.push_back(p);
  }
  std::vector<std::optional<Value>> row = {std::nullopt, std::nullopt,
                                           Value::Null(ColumnType::kInt32),
                                           Value::Int(ColumnType::kInt32, 3)};
  // ApplyColumnRules changes the row in place, replacing nullopt slots with defaults; it does not
  // return a new row.
  ApplyColumnRules(def, props, row, Context());
  EXPECT_FALSE(row[0].has_value());
  ASSERT_TRUE(row[1].has_value());
  EXPECT_EQ(Shown(*row[1]), "7");
  EXPECT_TRUE(row[2]->is_null());
  EXPECT_EQ(Shown(*row[3]), "3");
}

// A default is evaluated only for a left-out column, and an unevaluable default refuses the whole
// row. Once the column is given a value, Rnd() is never evaluated, so the same properties pass.
TEST(ColumnRulesDefault, AnUnevaluableDefaultFailsTheRowEvenWhenOtherColumnsAreFine) {
  const TableDef def = OneColumn(Col("n", ColumnType::kInt32));
  ColumnProperties p;
  p.default_value = "Rnd()";
  const TableProperties props = PropsFor("n", p);
  std::vector<std::optional<Value>> row = {std::nullopt};
  ExpectRefused([&] { ApplyColumnRules(def, props, row, Context()); }, {"'T.n'", "Rnd()"});
  // Given a value, the default is never evaluated.
  row = {Value::Int(ColumnType::kInt32, 1)};
  // Reuses the same properties; only the row changed, which shows evaluation depends on the slot
  // being left out.
  EXPECT_NO_THROW(ApplyColumnRules(def, props, row, Context()));
}

// --- per-column checks ----------------------------------------------------------

struct CheckCase {
  // Label for SCOPED_TRACE. The refusal field is an expected substring of the message, with an
  // empty string meaning the row must be accepted.
  std::string what;
  ColumnDef column;
  ColumnProperties props;
  std::optional<Value> value;
  std::string refusal;  // "" = accepted
};

// Properties with only Required set; every other property keeps its default, which leaves
// zero-length strings allowed.
ColumnProperties Required() {
  ColumnProperties p;
  p.required = true;
  return p;
}
// Properties with only zero-length strings forbidden; as the test below shows, leaving this at its
// default allows them.
ColumnProperties NoZeroLength() {
  ColumnProperties p;
  p.allow_zero_length = false;
  return p;
}

// Only the low 64-bit word of the magnitude is set, so Dec(99999, 2) is 999.99 and Dec(1234567, 4)
// is 123.4567. The sign is kept apart from the magnitude.
DecimalValue Dec(uint64_t magnitude, uint8_t scale, bool negative = false) {
  DecimalValue d;
  d.lo = magnitude;
  d.scale = scale;
  d.negative = negative;
  return d;
}

// Each case gets its own one-column table and a one-slot row. A refusal must name 'T.<column>' and
// contain the expected text; acceptance only requires that nothing is thrown.
void RunChecks(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TableDef def = OneColumn(c.column);
    const TableProperties props = PropsFor(c.column.name, c.props);
    std::vector<std::optional<Value>> row = {c.value};
    if (c.refusal.empty())
      EXPECT_NO_THROW(ApplyColumnRules(def, props, row, Context()));
    else
      ExpectRefused([&] { ApplyColumnRules(def, props, row, Context()); },
                    {"'T." + c.column.name + "'", c.refusal});
  }
}

// Left out and explicit null are worded differently: left out reports Required, explicit null
// 'cannot contain a Null value'. Empty text is not null. A left-out autonumber passes because the
// writer fills it, but an explicit null there is refused. A left-out Yes/No column passes too.
TEST(ColumnRulesCheck, RequiredRefusesNullButNotTheColumnsTheWriterFills) {
  ColumnDef counter = Col("id", ColumnType::kInt32);
  counter.flags = kColAutoNumber;
  RunChecks({
      {"left out", Col("s", ColumnType::kText, 5), Required(), std::nullopt, "Required"},
      {"explicit null", Col("s", ColumnType::kText, 5), Required(), Value::Null(ColumnType::kText),
       "cannot contain a Null value"},
      {"a value", Col("s", ColumnType::kText, 5), Required(), Value::Text(ColumnType::kText, "x"),
       ""},
      {"empty text is not null", Col("s", ColumnType::kText, 5), Required(),
       Value::Text(ColumnType::kText, ""), ""},
      {"not required", Col("s", ColumnType::kText, 5), {}, std::nullopt, ""},
      {"left-out autonumber", counter, Required(), std::nullopt, ""},
      {"explicit null autonumber", counter, Required(), Value::Null(ColumnType::kInt32),
       "Required"},
      {"yes/no is never null", Col("b", ColumnType::kBoolean), Required(), std::nullopt, ""},
  });
}

// Only a string of length zero is refused: a single blank passes, a null passes, and Memo is
// checked like Text. Leaving the property at its default allows the empty string.
TEST(ColumnRulesCheck, AllowZeroLengthNoRefusesEmptyTextOnly) {
  RunChecks({
      {"empty text", Col("s", ColumnType::kText, 5), NoZeroLength(),
       Value::Text(ColumnType::kText, ""), "zero-length string"},
      {"empty memo", Col("m", ColumnType::kMemo), NoZeroLength(),
       Value::Text(ColumnType::kMemo, ""), "zero-length string"},
      {"a blank is not empty", Col("s", ColumnType::kText, 5), NoZeroLength(),
       Value::Text(ColumnType::kText, " "), ""},
      {"null passes", Col("s", ColumnType::kText, 5), NoZeroLength(),
       Value::Null(ColumnType::kText), ""},
      {"allowed by default",
       Col("s", ColumnType::kText, 5),
       {},
       Value::Text(ColumnType::kText, ""),
       ""},
  });
}

// Text length is counted in UTF-16 units against the stored length halved. Five CJK characters fit
// a 5-character column although they take 15 bytes in UTF-8, and six are refused. The four-byte
// UTF-8 value counts as 2 units against a limit of 1. Memo has no limit, while Binary counts bytes
// against 4.
TEST(ColumnRulesCheck, TextLongerThanTheColumnInUtf16UnitsIsRefused) {
  RunChecks({
      {"fits", Col("s", ColumnType::kText, 5), {}, Value::Text(ColumnType::kText, "hello"), ""},
      {"one over",
       Col("s", ColumnType::kText, 5),
       {},
       Value::Text(ColumnType::kText, "hello!"),
       "6 characters long; the field holds 5"},
      {"CJK counted as characters, not bytes",
       Col("s", ColumnType::kText, 5),
       {},
       Value::Text(ColumnType::kText, "漢字仮名交"),
       ""},
      {"CJK one over",
       Col("s", ColumnType::kText, 5),
       {},
       Value::Text(ColumnType::kText, "漢字仮名交じ"),
       "6 characters"},
      {"a surrogate pair is two units",
       Col("s", ColumnType::kText, 1),
       {},
       Value::Text(ColumnType::kText, "\xF0\x9F\x98\x80"),
       "2 characters"},
      {"memo has no limit",
       Col("m", ColumnType::kMemo),
       {},
       Value::Text(ColumnType::kMemo, std::string(70000, 'x')),
       ""},
      {"binary over",
       Col("bin", ColumnType::kBinary, 4),
       {},
       Value::Bytes(ColumnType::kBinary, "12345"),
       "5 bytes long"},
      {"binary fits",
       Col("bin", ColumnType::kBinary, 4),
       {},
       Value::Bytes(ColumnType::kBinary, "1234"),
       ""},
  });
}

// Ranges are checked on the value as it would land in the column, whatever type carries it. A
// Double 300 is out of Byte, a Double 1.5 is refused for Integer as not whole, 1e39 overflows
// Single and 1e15 overflows Currency, while -922337203685477 fits. Decimal(5, 2) allows three
// digits before the point, so 999.99 and Double 999.5 pass while 1000 fails. Places beyond the
// scale pass, since rounding them is left to the conversion.
TEST(ColumnRulesCheck, NumbersOutsideTheColumnTypeAreRefused) {
  const ColumnDef byte = Col("n", ColumnType::kByte), i16 = Col("n", ColumnType::kInt16),
                  i32 = Col("n", ColumnType::kInt32), f = Col("n", ColumnType::kFloat),
                  cur = Col("n", ColumnType::kCurrency),
                  dec = Col("n", ColumnType::kDecimal, 0, 5, 2);
  // The value carries its own type, which may differ from the column's, so Int(kByte, 256) can
  // hold a number the Byte column must refuse.
  auto Int = [](ColumnType t, int64_t i) { return Value::Int(t, i); };
  RunChecks({
      {"byte 0", byte, {}, Int(ColumnType::kByte, 0), ""},
      {"byte 255", byte, {}, Int(ColumnType::kByte, 255), ""},
      {"byte 256", byte, {}, Int(ColumnType::kByte, 256), "from 0 to 255"},
      {"byte -1", byte, {}, Int(ColumnType::kByte, -1), "out of the range"},
      {"byte given as a double", byte, {}, Value::Double(300), "out of the range"},
      {"integer min", i16, {}, Int(ColumnType::kInt16, -32768), ""},
      {"integer max+1", i16, {}, Int(ColumnType::kInt16, 32768), "from -32768 to 32767"},
      {"integer fraction", i16, {}, Value::Double(1.5), "whole numbers"},
      {"long max", i32, {}, Int(ColumnType::kInt32, 2147483647), ""},
      {"long max+1", i32, {}, Int(ColumnType::kInt32, 2147483648LL), "2147483647"},
      {"long min-1", i32, {}, Int(ColumnType::kInt32, -2147483649LL), "out of the range"},
      {"single", f, {}, Value::Float(3.0e38f), ""},
      {"single from a double too big", f, {}, Value::Double(1e39), "Single"},
      {"currency scaled", cur, {}, Value::Currency(INT64_MAX), ""},
      {"currency from a double too big", cur, {}, Value::Double(1e15), "Currency"},
      {"currency from a double", cur, {}, Value::Double(-922337203685477.0), ""},
      {"decimal 999.99", dec, {}, Value::Decimal(Dec(99999, 2)), ""},
      {"decimal -999.99", dec, {}, Value::Decimal(Dec(99999, 2, true)), ""},
      {"decimal 1000.00", dec, {}, Value::Decimal(Dec(100000, 2)), "at most 3 digits"},
      {"decimal 1000 at scale 0", dec, {}, Value::Decimal(Dec(1000, 0)), "Numeric(5, 2)"},
      {"decimal extra places are the conversion's", dec, {}, Value::Decimal(Dec(1234567, 4)), ""},
      {"decimal zero", dec, {}, Value::Decimal(Dec(0, 9)), ""},
      {"decimal from a double", dec, {}, Value::Double(999.5), ""},
      {"decimal from a double too big", dec, {}, Value::Double(1000), "Numeric(5, 2)"},
      {"wrong family", i32, {}, Value::Text(ColumnType::kText, "5"), "data type mismatch"},
      {"date 100-01-01", Col("d", ColumnType::kDateTime), {}, Value::DateTime(-657434), ""},
      {"date 9999-12-31 23:59:59",
       Col("d", ColumnType::kDateTime),
       {},
       Value::DateTime(2958465.99998),
       ""},
      {"date before the year 100",
       Col("d", ColumnType::kDateTime),
       {},
       Value::DateTime(-657435),
       "years 100 to 9999"},
      {"date after the year 9999",
       Col("d", ColumnType::kDateTime),
       {},
       Value::DateTime(2958466),
       "years 100 to 9999"},
  });
}

// --- validation rules -------------------------------------------------------------

struct RuleCase {
  // Whether the rule must let the value through; when false, the refusal must quote the rule and
  // name the column.
  ColumnDef column;
  std::string rule;
  Value value;
  bool passes;
};

// A column rule may leave out the column: '>0' compares the value itself, a bare literal such as
// "M" means equality, and And, Or and Not combine forms. Null passes comparisons but fails Is Not
// Null. Like ignores case and supports *, ?, # and [A-C], and In matches GREEN to green. A time
// 0.001 day (86.4 s) after the fixed clock fails '<=Now()', and that day's midnight fails
// '<Date()'.
TEST(ColumnRulesValidation, EveryCommonFormWithTheColumnImplied) {
  const ColumnDef n = Col("Qty", ColumnType::kInt32), s = Col("Name", ColumnType::kText, 20),
                  d = Col("When", ColumnType::kDateTime), b = Col("Flag", ColumnType::kBoolean);
  auto I = [](int64_t i) { return Value::Int(ColumnType::kInt32, i); };
  auto S = [](std::string t) { return Value::Text(ColumnType::kText, std::move(t)); };
  // Date only, so JoinDateTime gives midnight of 2000-01-01; one less is the day before, which
  // fails '>=#2000-01-01#'.
  DateTimeParts y2k;
  y2k.year = 2000, y2k.month = 1, y2k.day = 1;
  const std::vector<RuleCase> cases = {
      {n, ">0", I(5), true},
      {n, ">0", I(0), false},
      {n, ">0", Value::Null(ColumnType::kInt32), true},  // null passes, as in Access
      {n, ">=0", I(0), true},
      {n, ">=0", I(-1), false},
      {n, "<10", I(10), false},
      {n, "<=10", I(10), true},
      {n, "=3", I(3), true},
      {n, "=3", I(4), false},
      {n, "<>0", I(0), false},
      {n, "<> 0", I(2), true},
      {n, ">-1", I(-1), false},
      {n, "Is Not Null", Value::Null(ColumnType::kInt32), false},
      {n, "is not null", I(0), true},
      {n, "Is Null", I(1), false},
      {n, "Between 1 And 10", I(10), true},
      {n, "Between 1 And 10", I(0), false},
      {n, "Not Between 1 And 10", I(0), true},
      {n, "In (1, 2, 3)", I(2), true},
      {n, "In (1, 2, 3)", I(4), false},
      {n, "Not In (1, 2)", I(1), false},
      {n, ">0 And <100", I(100), false},
      {n, ">0 And <100", I(99), true},
      {n, "<0 Or >10", I(5), false},
      {n, "<0 Or >10", I(11), true},
      {n, "Not >5", I(6), false},
      {n, "([Qty] > 0)", I(1), true},
      {n, "[Qty]>0 And [Qty]<>7", I(7), false},
      {s, "Like \"A*\"", S("apple"), true},  // case-insensitive
      {s, "Like \"A*\"", S("Banana"), false},
      {s, "Not Like \"*x*\"", S("box"), false},
      {s, "Like \"##-??\"", S("12-ab"), true},
      {s, "Like \"[A-C]*\"", S("Delta"), false},
      {s, "<>\"\"", S(""), false},
      {s, "In (\"red\", \"green\")", S("GREEN"), true},
      {s, "=\"x\" Or =\"y\"", S("z"), false},
      {s, "\"M\" Or \"F\"", S("f"), true},  // a bare literal is an equality
      {s, "\"M\" Or \"F\"", S("X"), false},
      {n, "1 Or 2 Or >10", I(11), true},
      {n, "1 Or 2 Or >10", I(3), false},
      {d, "#2000-01-01#", Value::DateTime(JoinDateTime(y2k)), true},
      {d, ">=#2000-01-01#", Value::DateTime(JoinDateTime(y2k) - 1), false},
      {d, ">=#1/1/2000#", Value::DateTime(JoinDateTime(y2k)), true},
      {d, "<=Now()", Value::DateTime(FixedNow()), true},
      {d, "<=Now()", Value::DateTime(FixedNow() + 0.001), false},
      {d, "<Date()", Value::DateTime(std::floor(FixedNow())), false},
      {d, "Between #2024-01-01# And Date()", Value::DateTime(std::floor(FixedNow()) - 1), true},
      {b, "=True", Value::Bool(false), false},
      {b, "Yes", Value::Bool(true), true},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.column.name + " rule " + c.rule + " value " + Shown(c.value));
    const TableDef def = OneColumn(c.column);
    ColumnProperties p;
    p.validation_rule = c.rule;
    const TableProperties props = PropsFor(c.column.name, p);
    std::vector<std::optional<Value>> row = {c.value};
    // A failing rule must be refused with the rule quoted exactly as stored and the column named
    // as 'T.<name>'.
    if (c.passes)
      EXPECT_NO_THROW(ApplyColumnRules(def, props, row, Context()));
    else
      ExpectRefused([&] { ApplyColumnRules(def, props, row, Context()); },
                    {"validation rule \"" + c.rule + "\"", "'T." + c.column.name + "'"});
  }
}

TEST(ColumnRulesValidation, AViolatedRuleSaysItsValidationTextWhenItHasOne) {
  // Double column with a rule and its own message; 1.5 lies outside Between 0 And 1.
  const TableDef def = OneColumn(Col("Discount", ColumnType::kDouble));
  ColumnProperties p;
  p.validation_rule = "Between 0 And 1";
  p.validation_text = "You must enter a value with a percent sign.";
  const TableProperties props = PropsFor("Discount", p);
  std::vector<std::optional<Value>> row = {Value::Double(1.5)};
  try {
    ApplyColumnRules(def, props, row, Context());
    ADD_FAILURE() << "not refused";
  } catch (const JetUsageError& e) {
    // With validation text set, detail() holds that text alone, in place of the generated rule
    // description, while file() still reports the context's file.
    EXPECT_EQ(e.detail(), "You must enter a value with a percent sign.");
    EXPECT_EQ(e.file(), "rules.mdb");
  }
}

// A table-level rule sees every column by its bracketed name. With End left out and no default the
// row passes. A refusal names 'the table 'T'' instead of a column, and once validation text is
// set, detail() carries that text.
TEST(ColumnRulesValidation, TheTableRuleComparesColumnsOfTheRow) {
  TableDef def;
  def.name = "T";
  def.columns = {Col("Start", ColumnType::kDateTime), Col("End", ColumnType::kDateTime)};
  TableProperties props;
  props.table = "T";
  props.validation_rule = "[Start]<=[End] Or [End] Is Null";
  std::vector<std::optional<Value>> ok = {Value::DateTime(10), Value::DateTime(12)};
  EXPECT_NO_THROW(ApplyColumnRules(def, props, ok, Context()));
  std::vector<std::optional<Value>> open = {Value::DateTime(10), std::nullopt};
  EXPECT_NO_THROW(ApplyColumnRules(def, props, open, Context()));
  std::vector<std::optional<Value>> bad = {Value::DateTime(12), Value::DateTime(10)};
  ExpectRefused([&] { ApplyColumnRules(def, props, bad, Context()); },
                {"validation rule \"[Start]<=[End] Or [End] Is Null\"", "the table 'T'"});
  props.validation_text = "Start must not be after End";
  try {
    ApplyColumnRules(def, props, bad, Context());
    ADD_FAILURE() << "not refused";
  } catch (const JetUsageError& e) {
    EXPECT_EQ(e.detail(), "Start must not be after End");
  }
}

// Named check constraints are applied like the table rule and refused under their own name. A
// constraint with a subquery cannot be evaluated, so it refuses even a row whose values are
// acceptable.
TEST(ColumnRulesValidation, CheckConstraintsHoldLikeTableRules) {
  TableDef def;
  def.name = "T";
  def.columns = {Col("Qty", ColumnType::kInt32), Col("Name", ColumnType::kText, 10)};
  TableProperties props;
  props.table = "T";
  props.check_constraints = {{"ck_qty", "[Qty] Between 1 And 9"},
                             {"ck_name", "[Name] Like \"?*\""}};
  std::vector<std::optional<Value>> ok = {Value::Int(ColumnType::kInt32, 3),
                                          Value::Text(ColumnType::kText, "ab")};
  EXPECT_NO_THROW(ApplyColumnRules(def, props, ok, Context()));
  std::vector<std::optional<Value>> bad = {Value::Int(ColumnType::kInt32, 30),
                                           Value::Text(ColumnType::kText, "ab")};
  ExpectRefused([&] { ApplyColumnRules(def, props, bad, Context()); },
                {"the check constraint \"ck_qty\"", "the table 'T'"});
  // Replaces the whole list, so only the subquery constraint is left; the row ok is reused to show
  // the refusal does not depend on the values.
  props.check_constraints = {{"ck_sub", "[Qty] In (SELECT Qty FROM Other)"}};
  ExpectRefused([&] { ApplyColumnRules(def, props, ok, Context()); },
                {"the check constraint \"ck_sub\"", "cannot be evaluated"});
}

// Functions other than the clock ones, incomplete expressions, a number compared with text, an
// unknown column and Like against a number all construct without error. They fail only when Apply
// runs on a row.
TEST(ColumnRulesValidation, ARuleTheEngineCannotEvaluateFailsTheWriteNamingTheRule) {
  const TableDef def = OneColumn(Col("Qty", ColumnType::kInt32));
  for (const std::string rule : {"Len([Qty])>0", ">DateAdd(\"d\", 1, Date())", ">", "> \"abc\"",
                                 "[Missing]>0", ">0 And", "Like 5"}) {
    SCOPED_TRACE(rule);
    ColumnProperties p;
    p.validation_rule = rule;
    const TableProperties props = PropsFor("Qty", p);
    // Reading the rules never fails: a statement that writes no row is fine.
    ColumnRules rules(def, props, Context());
    std::vector<std::optional<Value>> row = {Value::Int(ColumnType::kInt32, 1)};
    // The rules were read once above; the failure appears only here, when a row is checked, and
    // names the rule, the column and the reason.
    ExpectRefused([&] { rules.Apply(row); },
                  {"validation rule \"" + rule + "\"", "'T.Qty'", "cannot be evaluated"});
  }
  {
    // Date() in a rule needs the clock.
    ColumnProperties p;
    // Date() in a rule, with a context that has the file but no clock, is reported as not
    // evaluable and names Date().
    p.validation_rule = ">Date()";
    const TableProperties props = PropsFor("Qty", p);
    RuleContext no_clock;
    no_clock.file = "rules.mdb";
    std::vector<std::optional<Value>> row = {Value::Int(ColumnType::kInt32, 1)};
    ExpectRefused([&] { ApplyColumnRules(def, props, row, no_clock); },
                  {"validation rule \">Date()\"", "cannot be evaluated", "Date()"});
  }
  // A table rule calling DLookUp is refused naming the function and the table, not a column.
  TableProperties table_rule;
  table_rule.table = "T";
  table_rule.validation_rule = "DLookUp(\"x\",\"y\")";
  std::vector<std::optional<Value>> row = {Value::Int(ColumnType::kInt32, 1)};
  ExpectRefused([&] { ApplyColumnRules(def, table_rule, row, Context()); },
                {"DLookUp", "the table 'T'", "cannot be evaluated"});
}

// The left-out column first takes its default 0, and only then does the rule '>0' see it. So the
// row is refused with the validation text instead of passing as a null would.
TEST(ColumnRulesValidation, DefaultsAreFilledBeforeTheChecksSee) {
  const TableDef def = OneColumn(Col("Qty", ColumnType::kInt16));
  ColumnProperties p;
  p.default_value = "0";
  p.validation_rule = ">0";
  p.validation_text = "Quantity must be greater than 0";
  const TableProperties props = PropsFor("Qty", p);
  std::vector<std::optional<Value>> row = {std::nullopt};
  ExpectRefused([&] { ApplyColumnRules(def, props, row, Context()); },
                {"Quantity must be greater than 0"});
}

// The row width must equal the column count; an empty row for one column is refused before any
// default or check runs.
TEST(ColumnRulesApply, ARowOfTheWrongWidthIsRefused) {
  const TableDef def = OneColumn(Col("Qty", ColumnType::kInt16));
  std::vector<std::optional<Value>> row;
  ExpectRefused([&] { ApplyColumnRules(def, TableProperties{}, row, Context()); },
                {"0 values for 1 columns"});
}

// --- real tables ------------------------------------------------------------------

std::string ChineseFixture() {
  // Path under the shared fixtures folder; the fixture is read from there at test time, not copied
  // into the tests.
  return (std::filesystem::path(VSU_SHARED_DIR) / "fixtures" / "jet-cn" /
          "zblogasp__data_prc2052.mdb")
      .string();
}

// Reads the stored properties from the table's definition page and applies them to a row of all
// left-out columns. The autonumber stays unset. log_ID becomes 0 as Long Integer, the author empty
// Text and the content Memo. The post time takes the fixed clock, and the Yes/No column becomes 0.
TEST(ColumnRulesFixture, ALeftOutRowOfBlogCommentTakesAccesssDefaults) {
  auto db = Database::Open(ChineseFixture());
  const TableDef& def = db->GetTable("blog_Comment");
  const TableProperties props = ReadTableProperties(db->pages(), def.tdef_page, "blog_Comment");
  std::vector<std::optional<Value>> row(def.columns.size());
  RuleContext ctx = Context();
  ApplyColumnRules(def, props, row, ctx);
  // Returns a reference into the row by column name; ColumnIndex is cast to size_t, so the name
  // must exist in the table.
  auto at = [&](const char* name) -> const std::optional<Value>& {
    return row[static_cast<size_t>(def.ColumnIndex(name))];
  };
  EXPECT_FALSE(at("comm_ID").has_value());  // the autonumber is the writer's
  EXPECT_EQ(Shown(*at("log_ID")), "0");
  EXPECT_EQ(at("log_ID")->type(), ColumnType::kInt32);
  EXPECT_EQ(Shown(*at("comm_Author")), "");
  EXPECT_EQ(at("comm_Author")->type(), ColumnType::kText);
  EXPECT_EQ(at("comm_Content")->type(), ColumnType::kMemo);
  EXPECT_EQ(Shown(*at("comm_PostTime")), FormatDateTime(FixedNow()));
  EXPECT_EQ(Shown(*at("comm_IsCheck")), "0");
}

// conf_Name is Required, yet a fully left-out row passes because its default fills it. An explicit
// null skips the default and is refused, with the message naming the real table.
TEST(ColumnRulesFixture, BlogConfigNameIsRequiredButItsDefaultFillsIt) {
  auto db = Database::Open(ChineseFixture());
  const TableDef& def = db->GetTable("blog_Config");
  const TableProperties props = ReadTableProperties(db->pages(), def.tdef_page, "blog_Config");
  const ColumnProperties* name = props.ForColumn("conf_Name");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->required);
  std::vector<std::optional<Value>> row(def.columns.size());
  EXPECT_NO_THROW(ApplyColumnRules(def, props, row, Context()));
  std::vector<std::optional<Value>> null_name(def.columns.size());
  null_name[static_cast<size_t>(def.ColumnIndex("conf_Name"))] = Value::Null(ColumnType::kText);
  ExpectRefused([&] { ApplyColumnRules(def, props, null_name, Context()); },
                {"'blog_Config.conf_Name'", "Required"});
}

// Every table of every fixture: a row that leaves out every column takes
// the table's defaults (all of which the engine evaluates) and is refused
// exactly when a Required column has no default.
class EveryFixtureTable : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(EveryFixtureTable, AnEmptyRowTakesTheDefaultsOrIsRefusedForARequiredColumn) {
  // The same password argument is passed to Open for every fixture.
  auto db = Database::Open(GetParam().string(), std::string("password"));
  size_t defaults = 0;
  for (const std::string& name : db->TableNames(false)) {
    SCOPED_TRACE("table " + name);
    const TableDef& def = db->GetTable(name);
    const TableProperties props = ReadTableProperties(db->pages(), def.tdef_page, name);
    // Holds the first Required column that has no default and is neither an autonumber nor Yes/No.
    // Those two kinds pass when left out, as the Required checks above show. If any such column
    // exists, the empty row must be refused.
    std::string required_without_default;
    for (const ColumnDef& c : def.columns) {
      const ColumnProperties* p = props.ForColumn(c.name);
      if (!p) continue;
      // Counts the defaults that will actually be evaluated; autonumbers are skipped because their
      // slots stay for the writer.
      if (p->default_value && !c.is_autonumber()) ++defaults;
      if (p->required && !p->default_value && !c.is_autonumber() &&
          c.type != ColumnType::kBoolean && required_without_default.empty())
        required_without_default = c.name;
    }
    std::vector<std::optional<Value>> row(def.columns.size());
    if (required_without_default.empty()) {
      ASSERT_NO_THROW(ApplyColumnRules(def, props, row, Context()));
      for (size_t i = 0; i < row.size(); ++i) {
        const ColumnProperties* p = props.ForColumn(def.columns[i].name);
        // A slot is filled exactly when the column has properties with a default and is not an
        // autonumber; columns without properties stay left out.
        const bool filled = p && p->default_value && !def.columns[i].is_autonumber();
        EXPECT_EQ(row[i].has_value(), filled) << def.columns[i].name;
        // A filled value that is not null must share the column's type family as FamilyOf reports;
        // the exact type is not compared here.
        if (filled && !row[i]->is_null()) {
          EXPECT_EQ(FamilyOf(row[i]->type()), FamilyOf(def.columns[i].type)) << def.columns[i].name;
        }
      }
    } else {
      // Only the first such column is checked, by the text Required and its name between a dot and
      // a closing quote.
      ExpectRefused([&] { ApplyColumnRules(def, props, row, Context()); },
                    {"Required", "." + required_without_default + "'"});
    }
  }
  // Prints the number of evaluated defaults per fixture for reading in the log; it is not
  // asserted.
  std::printf("%s: %zu defaults evaluated\n", GetParam().filename().string().c_str(), defaults);
}

// Runs the test once for each path returned by Jet4Fixtures, naming each instance with
// FixtureTestName.
INSTANTIATE_TEST_SUITE_P(Fixtures, EveryFixtureTable,
                         ::testing::ValuesIn(vsu::jet::jettest::Jet4Fixtures()),
                         vsu::jet::jettest::FixtureTestName);

}  // namespace
