#pragma once
// Conversion helpers for the converter's tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace vornet::test
