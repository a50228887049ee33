/*
 * Checks the decoding of HTML character references, both as a finished string and as a list of
 * edits to the input. The core function has three outcomes: an error when a digit limit is
 * exceeded, an empty optional when nothing changes, and otherwise the new text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/html_unescape.h"

namespace platform::html {
namespace {

std::string decoded(const std::string& in) {
  auto r = html_unescape_core(in, std::nullopt);
  EXPECT_TRUE(r) << in;
  // An empty optional means the input already is the result.
  return r && *r ? **r : in;
}

TEST(HtmlUnescape, Table) {
  struct Case {
    std::string in, out;
  };
  // Decoding is a single pass: "&amp;lt;" gives "&lt;", not "<". Numbers too large for a code
  // point, even 5000 digits long, give U+FFFD.
  const std::vector<Case> cases = {
      {"fish &amp; chips", "fish & chips"},
      {"&lt;b&gt;", "<b>"},
      {"&amp", "&"},
      {"&copy 2024", "\xc2\xa9 2024"},
      {"&amp;lt;", "&lt;"},
      {"&notit;", "\xc2\xac" "it;"},
      {"&notin;", "\xe2\x88\x89"},
      {"&#65;&#x41;&#X41&#0065", "AAAA"},
      {"&#0;", "\xef\xbf\xbd"},
      {"&#13;", "\r"},
      {"&#128;", "\xe2\x82\xac"},
      {"&#129;", "\xc2\x81"},
      {"&#1;", ""},
      {"a&#1;b&#x7F;c", "abc"},
      {"&#xD800;&#x110000;", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"&#12;", "\f"},
      {"&#;&#x;&#&#xg", "&#;&#x;&#&#xg"},
      {"&#x10FFFF;&#xFDD0;x", "x"},
      {"&acE;", "\xe2\x88\xbe\xcc\xb3"},
      {"&" + std::string(40, 'q'), "&" + std::string(40, 'q')},
      {"&&amp;;", "&&;"},
      {"&#" + std::string(5000, '9') + ";", "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.in), c.out) << c.in;
  for (std::string same : {"&unknown;", "& alone", "no refs", ""}) {
    auto r = html_unescape_core(same, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value()) << same;
  }
}

TEST(HtmlUnescape, DigitLimitAppliesToDecimalOnly) {
  const std::string dec = "&#" + std::string(5000, '1') + ";";
  auto r = html_unescape_core(dec, 4300);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().limit, 4300u);
  // The error carries the whole run of digits, not just the first 4300.
  EXPECT_EQ(r.error().digit_run, std::string(5000, '1'));
  EXPECT_EQ(decoded("&#x" + std::string(5000, '1') + ";"), "\xef\xbf\xbd");
}

TEST(HtmlUnescape, EditsRebuildTheResult) {
  const std::string in = "a &lt; b &notit; &#128; c";
  auto edits = html_unescape_edits(in, std::nullopt);
  ASSERT_TRUE(edits);
  // The edits are for &lt;, for the &not at the start of "&notit;", and for &#128;.
  ASSERT_EQ(edits->size(), 3u);
  EXPECT_EQ(apply_edits(in, *edits), html_unescape_unlimited(in));
}

}  // namespace
}  // namespace platform::html
