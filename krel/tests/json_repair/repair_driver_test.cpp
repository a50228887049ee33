// The repair driver: option conflicts, code fences, the strict attempt and
// the deadline between the strict attempt and the tolerant parse.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "json_repair/repair_driver.h"

namespace {

using krel::RepairOptions;

std::string repaired(std::string_view text, const RepairOptions& options = {}) {
  auto outcome = krel::repair_json_text(text, options);
  if (!outcome) return "error: " + outcome.error();
  std::string out;
  krel::dumps_value(out, outcome->value, true);
  EXPECT_TRUE(outcome->actions.empty());
  return out;
}

RepairOptions expired_clock() {
  RepairOptions o;
  o.running_clock = krel::Deadline(1.0, krel::Deadline::Clock::now() - std::chrono::seconds(1));
  return o;
}

TEST(RepairDriver, OptionConflictsComeFirst) {
  RepairOptions o = expired_clock();
  o.schema = std::make_shared<const krel::JsonValue>(krel::JsonValue::object());
  o.strict = true;
  EXPECT_EQ(repaired("{}", o), "error: schema and strict cannot be used together.");
  RepairOptions s = expired_clock();
  s.salvage = true;
  EXPECT_EQ(repaired("{}", s), "error: salvage=True requires schema.");
  RepairOptions schema;
  schema.schema = std::make_shared<const krel::JsonValue>(krel::JsonValue::boolean(true));
  EXPECT_EQ(repaired("{}", schema), "{}");
  schema.schema = std::make_shared<const krel::JsonValue>(krel::JsonValue::boolean(false));
  EXPECT_EQ(repaired("{}", schema), "error: Schema does not allow any values.");
}

TEST(RepairDriver, StrictAttemptAndFences) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1, 2]\n", "[1, 2]"},
      {" \t\r\n{\"a\":1} \n", R"({"a": 1})"},
      {"```json\n{\"a\": 1}\n```", R"({"a": 1})"},
      {"  ```\n[1]\n```  \n", "[1]"},
      {"```json\n[1, 2]", "[1, 2]"},  // an unterminated fence runs to the end
      {"\"\"", R"("")"},
      // The rest goes to the tolerant parser.
      {"[1, 2] x", "[1, 2]"},
      {"```\n   \n```", "\"\""},
      {"Here: ```json\n[1]\n```", "[1]"},
      {"\xc2\xa0[1]", "[1]"},  // NBSP is not JSON space
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(repaired(text), expected) << text;
  RepairOptions skip;
  skip.skip_json_loads = true;
  EXPECT_EQ(repaired("{\"a\": 1}", skip), R"({"a": 1})");
}

TEST(RepairDriver, DeadlineBeforeTheTolerantParse) {
  // Valid JSON is returned by the strict attempt whatever the clock says.
  EXPECT_EQ(repaired("[1]", expired_clock()), "[1]");
  const auto outcome = krel::repair_json_text("[1,", expired_clock());
  ASSERT_FALSE(outcome);
  ASSERT_TRUE(krel::is_repair_deadline_text(outcome.error()));
  const std::string rest = outcome.error().substr(krel::kRepairDeadlineMarker.size());
  EXPECT_TRUE(std::regex_match(rest, std::regex(R"( elapsed \d+\.\d{3}ms > deadline_ms 1\.000ms)"))) << rest;
  EXPECT_EQ(outcome.error()[0], '\0');
}

}  // namespace
