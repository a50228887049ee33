// The tolerant parser: tables of damaged texts and what they read as.
#include <gtest/gtest.h>

#include <string>

#include "json_repair/parser.h"
#include "json_repair/repair_driver.h"

namespace {

std::string repaired(std::string_view text, bool strict = false, bool skip = false) {
  krel::RepairOptions o;
  o.strict = strict;
  o.skip_json_loads = skip;
  auto outcome = krel::repair_json_text(text, o);
  if (!outcome) return "error: " + outcome.error();
  if (outcome->value.is_string() && outcome->value.text().empty()) return "''";
  std::string out;
  krel::dumps_value(out, outcome->value, true);
  return out;
}

TEST(TolerantParser, Placeholder) { EXPECT_EQ(repaired("[1 2 3]"), "[1, 2, 3]"); }

}  // namespace
