#pragma once
// Conversion helpers for the converter's tests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vornet/convert.h"

namespace vornet::test {

inline HtmlOptions tier2_options() {
  HtmlOptions o;
  o.tier_strategy = TierStrategy::Tier2;
  return o;
}

// The converted content; a failure is reported as "ERROR: " and its text.
inline std::string md(std::string_view html, const HtmlOptions& options = HtmlOptions{}) {
  auto r = convert(html, options);
  if (!r) return "ERROR: " + r.error().display();
  return r->content.value_or("<no content>");
}

// One row of a conversion table: the page, the Markdown expected of the
// tree path, and an optional change to the options.
struct Case {
  const char* name;
  std::string html;
  std::string expected;
  std::function<void(HtmlOptions&)> tweak = nullptr;
};

inline std::string run(const Case& c) {
  HtmlOptions o = tier2_options();
  if (c.tweak) c.tweak(o);
  return md(c.html, o);
}

inline void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name << ": " << c.html;
}

}  // namespace vornet::test
