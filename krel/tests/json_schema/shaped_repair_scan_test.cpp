// The repair told while the text is read, under schemas of plain types:
// wherever it answers, it answers what the repair gives; and it answers the
// usual texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json_repair/repair_driver.h"
#include "json_schema/shaped_repair_tree.h"
#include "json_schema/shaped_repair_scan.h"
#include "json_values.h"

namespace {

using krel::JsonValue;

using TreeBuilder = krel::ShapedRepairTreeBuilder;

using krel::test_values::json;
using krel::test_values::dumps;

// Only id and active are required, so rows may leave out the other members. The order of the
// properties also matters to the cases: id comes before active, and a row that writes them the
// other way round tests reordering.
constexpr std::string_view kRecords = R"({"type": "array", "items": {"type": "object",
    "required": ["id", "active"], "properties": {"id": {"type": "integer"}, "name": {"type": "string"},
    "active": {"type": "boolean"}, "score": {"type": "number"}, "tags": {"type": "array", "items": {"type": "integer"}},
    "sub": {"type": "object", "properties": {"x": {"type": "number"}, "y": {"type": "null"}}, "required": ["x"]},
    "any": {"type": "array"}}}})";

// Names at the edges of the one-word key compare: 7 and 8 bytes, a prefix
// of another, ones JSON text writes escaped.
constexpr std::string_view kKeys = R"({"type": "object", "properties": {"a": {"type": "integer"},
    "ab": {"type": "integer"}, "abcdefg": {"type": "integer"}, "abcdefgh": {"type": "integer"},
    "q\"": {"type": "integer"}, "b\\": {"type": "integer"}, "t\t": {"type": "integer"}, "\u00e9": {"type": "integer"}}})";

// Each row runs the scan and the full repair on the same started text. The scan may decline a
// text, but when it gives a value, that value has to dump to the same string as the repair's.
TEST(ShapedRepairScan, AnswersWhatTheRepairGives) {
  // The aggregate is filled by position, so a new field belongs after locale or every row has to
  // change.
  struct Case {
    std::string_view schema;
    std::string text;
    // True when the scan must return a value, false when it must return none. False says nothing
    // about whether the repair itself succeeds on that text.
    bool answers;
    // Works as a switch: the loop only tests it for null and sets the same separators for any
    // other value, so the text "de" is never looked up.
    const char* locale = nullptr;
  };
  // Reordering and integral floats are answered only along with a coercion: {"active": true, "id":
  // 1} is declined, while {"active": "yes", "id": "1"} is answered in schema order. The bracket
  // rows fix the depth limit: the outer array, the record and the "any" array make 3 levels, so
  // 195 more give 198 and are answered, and 196 more give 199 and are declined. For integers in
  // strings, 1234567890123456789 is taken, but 9223372036854775808, one past the largest signed
  // 64-bit value, is left to the repair.
  const Case cases[] = {
      // Coercions in records, in the schema's order or not.
      {kRecords, R"([{"id": "1", "name": "a", "active": "yes", "score": "2.5"}, {"id": 3.0, "active": "no"}])", true},
      {kRecords, R"([{"active": "yes", "id": "1", "score": 2}, {"score": "7", "id": 4, "active": true}])", true},
      {kRecords, R"([{"id": 1, "active": true, "sub": {"y": null, "x": "4"}, "tags": ["1", 2.0]}])", true},
      {kRecords, R"([{"id": 1, "active": true, "any": [{"q": [1, "2"]}, "x", null]}])", true},
      {kRecords, R"([{"id": 5, "name": 7, "active": 1}])", true},  // a number to a string, 1 to true
      // Valid as read: the value read, reordered or with integral floats.
      {kRecords, R"([{"id": 1, "active": true, "score": 3.0}, {"id": 2, "active": false}])", true},
      {kRecords, R"([{"active": true, "id": 1}])", false},
      {kRecords, R"([{"id": 1.0, "active": true}])", false},
      {kRecords, R"([{"id": 1.0, "active": "true"}])", true},
      {kRecords, R"([])", true},
      // What the walk leaves to the repair.
      {kRecords, R"([{"id": "1", "active": "yes", "extra": 1}])", false},
      {kRecords, R"([{"id": "1"}])", false},
      {kRecords, R"([{"id": "1", "active": "maybe"}])", false},
      {kRecords, R"([{"id": "1", "active": true, "score": "1e999"}])", false},
      {kRecords, R"([{"id": "99999999999999999999999", "active": true}])", false},
      {kRecords, R"([{"id": "1", "active": true, "tags": "1,2"}])", false},
      {kRecords, R"([{"id": "1", "active": true, "sub": "{\"x\": 1}"}])", false},
      {kRecords, R"([{"id": "1", "active": true, "sub": [1]}])", false},
      {kRecords, R"({"id": "1", "active": true})", false},
      {kRecords, R"([{"id": "1", "active": true, "score": {"a": 1}}])", false},
      {kRecords, R"([{"id": 1, "active": true, "any": [)" + std::string(195, '[') + std::string(195, ']') + "]}]",
       true},
      {kRecords, R"([{"id": 1, "active": true, "any": [)" + std::string(196, '[') + std::string(196, ']') + "]}]",
       false},
      {kRecords, R"([{"id": "1", "active": true, "score": NaN}])", false},
      {kRecords, R"([{"id": "1", "active": true, "score": 1e400}])", false},
      {kRecords, R"([{"id": "1", "active": true, "score": 123456789012345678901234567890}])", false},
      {kRecords, R"([{"id": "1", "active": true, "id": 2}])", false},
      {kRecords, R"([{"id": "1", "active": true}, ])", false},
      {kRecords, R"([{"id": "1", "active": true}] x)", false},
      {kRecords, R"([{"id": "1", "active": true}] ])", false},
      {kRecords, R"([{"id": "1", "active": true})", false},
      {kRecords, R"([{"id": "1", "active": true}]})", false},
      {R"({"type": "object"})", R"({} })", false},
      {R"({"type": "object"})", R"({}])", false},
      {kRecords, " \n [{\"id\": \"1\", \"active\": true}]  ", true},
      {kRecords, "```json\n[{\"id\": \"1\", \"active\": true}]\n```", true},
      {kRecords, R"([{"id": 1, "active": true, "any": [{"a": 1, "b": [2], "a": 3}, {}]}])", true},
      // Keys told by one word compare, or read.
      {kKeys, R"({"a": "1", "ab": "2", "abcdefg": "3", "abcdefgh": "4", "q\"": "5", "b\\": "6", "t\t": "7", "é": "8"})",
       true},
      {kKeys, R"({"ab": "2", "a": "1"})", true},
      {kKeys, R"({"a\u0062": "2", "\u0061": "1", "abcdef\u0067": "3", "\u00e9": 4})", true},
      {kKeys, R"({"a": "1", "abc": "2"})", false},
      {kKeys, R"({"a": "1", "a": "2"})", false},
      {kKeys, R"({"ab": "1", "ab": "2"})", false},
      {kKeys, R"({"a": "1", "ab"  : "2", "abcdefg":"3"})", true},
      {kKeys, R"({"a":"1","ab":2})", true},
      {kKeys, R"({"a":"1","ab")", false},
      {kKeys, R"({"abcdefg")", false},
      {kKeys, R"({"a": "1", "abcdefgh": "2", "abcdefg": "3"})", true},
      {kKeys, R"({"a": 1, "ab": 2, "abcdefgh": "4", "abcdefg": 3})", true},
      {kKeys, R"({"a": 1, "abcdefg": 3})", true},
      {kKeys, R"({"a": 1, "ab": 2, "abcdefg": 3, "abcdefgh": 4, "q"": "5"})", false},
      {kKeys, R"({"a": 1, "ab": 2, "abcdefg": 3, "abcdefgh": 4, "q\"": 5, "b\": "6"})", false},
      {kKeys, "{\"a\": 1, \"ab\": 2, \"abcdefg\": 3, \"abcdefgh\": 4, \"q\\\"\": 5, \"b\\\\\": 6, \"t\t\": \"7\"}",
       false},
      // Scalars and locales.
      {R"({"type": "integer"})", R"("42")", true},
      {R"({"type": "integer"})", R"(4.5)", false},
      // Numbers and boolean words in strings, at the edges of each reading.
      {kRecords, R"([{"id": "-0", "active": "Y"}, {"id": "+7", "active": "OFF"}, {"id": " 12\n", "active": "1"}])",
       true},
      {kRecords, R"([{"id": "0012", "active": "TRUE", "score": "-0.5"}, {"id": "1.0", "active": "0", "score": "+3"}])",
       true},
      {kRecords, R"([{"id": "123456789012345678", "active": "n"}, {"id": "1234567890123456789", "active": "No"}])",
       true},
      {kRecords, R"([{"id": "9223372036854775808", "active": true}])", false},
      {kRecords, R"([{"id": "1e3", "active": "On", "score": "1e3"}, {"id": "\u00a05", "active": true, "score": ".5"}])",
       true},
      {kRecords, R"([{"id": "1.5", "active": true}])", false},
      {kRecords, R"([{"id": "1,5", "active": true}])", false},
      {kRecords, R"([{"id": "", "active": true}])", false},
      {kRecords, R"([{"id": "-", "active": true}])", false},
      {kRecords, R"([{"id": 1, "active": "yes "}])", false},
      {kRecords, R"([{"id": 1, "active": "yess"}])", false},
      {kRecords, R"([{"id": 1, "active": "\u0130"}])", false},
      {kRecords, R"([{"id": 1, "active": ""}])", false},
      {kRecords, R"([{"id": 1, "active": true, "score": "12.3456789012345678"}, {"id": 2, "active": true, "score": "1."}])",
       true},
      {R"({"type": "number"})", R"("1.234,5")", true, "de"},
      {R"({"type": "number"})", R"("1,234")", true},
      {R"({"type": "string"})", R"(12.5)", true},
      {R"({"type": "null"})", R"(0)", false},
      {R"({"type": "object"})", R"({})", true},
      {R"({"type": "object"})", R"({"a": 1})", false},
      {R"({"type": "array", "items": {"type": "array", "items": {"type": "number"}}})", R"([["1", 2], [], [3.5]])",
       true},
  };
  // Options, start and builder are made anew for each row, so no row depends on what an earlier
  // one left behind.
  for (const Case& c : cases) {
    krel::RepairOptions options;
    options.schema = std::make_shared<const JsonValue>(json(c.schema));
    if (c.locale) options.locale = krel::LocaleSeparators{U',', U'.'};
    auto start = krel::start_repair(c.text, options, false);
    // An ASSERT leaves the whole test, not just this row. That is needed here because the next
    // lines dereference start.
    ASSERT_TRUE(start.has_value()) << c.text;
    using Scan = krel::ShapedRepairScan<TreeBuilder>;
    // This must hold for the declined rows too. Their schemas and options qualify, so a false in
    // the answers column has to come from run() reading the text, not from this check.
    ASSERT_TRUE(Scan::applies(*start, options)) << c.text;
    TreeBuilder builder;
    // The scan borrows the context and text held by start, so it has to run before start is moved
    // into finish_repair. Running it before read_strictly also lets it see start just as
    // start_repair left it.
    const auto scanned = Scan(*start->context, builder).run(start->text);
    krel::read_strictly(*start, options);
    // Consumes start, which must not be read after this line.
    auto outcome = krel::finish_repair(std::move(*start), options);
    // An EXPECT, so a row that answers against its expectation still has its value compared below.
    EXPECT_EQ(scanned.has_value(), c.answers) << c.text;
    // Declined rows end here, and the repair's outcome is not checked for them.
    if (!scanned) continue;
    // Once the scan has answered, the repair has to succeed as well; a scan value for a text the
    // repair rejects would fail here.
    ASSERT_TRUE(outcome.has_value()) << c.text;
    EXPECT_EQ(dumps(*scanned), dumps(outcome->value)) << c.text;
  }
}

// Here the refusal comes from applies(), before any text is scanned: first because of the schema,
// then because of a single option.
TEST(ShapedRepairScan, StandsAsideWhereItCannotTell) {
  // Each schema adds one keyword to a plain type. The texts satisfy their schemas, 1 being no less
  // than the minimum of 1, so the keyword alone has to cause the refusal.
  const std::pair<std::string_view, std::string_view> not_shaped[] = {
      {R"({"type": "integer", "minimum": 1})", "1"},
      {R"({"type": "string", "format": "date"})", R"("2024-04-13")"},
  };
  for (const auto& [schema, text] : not_shaped) {
    krel::RepairOptions options;
    options.schema = std::make_shared<const JsonValue>(json(schema));
    auto start = krel::start_repair(text, options, false);
    ASSERT_TRUE(start.has_value());
    EXPECT_FALSE(krel::ShapedRepairScan<TreeBuilder>::applies(*start, options)) << schema;
  }
  // Options the read leaves to the repair.
  krel::RepairOptions options;
  // A bare integer schema, which the first test shows is accepted with default options. Any
  // refusal in the loop below is therefore due to the option it sets.
  options.schema = std::make_shared<const JsonValue>(json(R"({"type": "integer"})"));
  for (int i = 0; i < 4; ++i) {
    // A fresh copy per pass keeps the options apart: pass 2 has a deadline but neither log_actions
    // nor salvage. The copies share one schema through the shared_ptr.
    krel::RepairOptions o = options;
    if (i == 0) o.log_actions = true;
    if (i == 1) o.salvage = true;
    if (i == 2) o.deadline_ms = 1000;
    if (i == 3) o.skip_json_loads = true;
    auto start = krel::start_repair("\"1\"", o, false);
    ASSERT_TRUE(start.has_value());
    // The printed index tells which option was wrongly accepted, for example 3 for
    // skip_json_loads.
    EXPECT_FALSE(krel::ShapedRepairScan<TreeBuilder>::applies(*start, o)) << i;
  }
}

}  // namespace
