/*
 * Drives the scanner state by hand, opening elements, feeding text and closing them, then compares
 * the Markdown left in the output. Closing takes no name and ends the innermost open element, so
 * the calls have to follow the nesting of the tags. Some checks fall between two closes, because
 * part of the result is written only when an element ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "scanner_support.h"

namespace vornet::tier1 {
namespace {

using testing::close;
using testing::open;
using testing::open_link;
using testing::text;

TEST(Tier1Markers, EmphasisAndStrong) {
  ScannerState state(0);
  open(state, "p");
  text(state, "a");
  open(state, "strong");
  // The blanks at both edges end up outside the delimiters, giving "a **b** c" and not "a** b
  // **c".
  text(state, " b ");
  close(state);
  text(state, "c");
  EXPECT_EQ(state.output, "a **b** c");

  // An element holding nothing or only blanks leaves neither delimiters nor blanks at the start of
  // the output.
  for (const char* inner : {"", "  "}) {
    ScannerState empty(0);
    open(empty, "em");
    text(empty, inner);
    close(empty);
    EXPECT_EQ(empty.output, "") << '"' << inner << '"';
  }

  // Strong inside bold adds no second pair of asterisks.
  ScannerState nested(0);
  open(nested, "b");
  text(nested, "x");
  open(nested, "strong");
  text(nested, "y");
  close(nested);
  close(nested);
  EXPECT_EQ(nested.output, "**xy**");
}

TEST(Tier1Markers, NoneInSummaryOrCode) {
  ScannerState summary(0);
  summary.push_capture(CaptureKind::Summary);
  open(summary, "strong");
  text(summary, "bold");
  close(summary);
  // Text inside a capture is read from the capture's own buffer, not from the output.
  EXPECT_EQ(summary.captures.back().text, "bold");

  ScannerState code(0);
  open(code, "code");
  open(code, "del");
  text(code, "x");
  close(code);
  open(code, "ins");
  text(code, "y");
  close(code);
  // With the code element still open, the output holds the bare text; both backticks appear at the
  // close below.
  EXPECT_EQ(code.output, "xy");
  close(code);
  EXPECT_EQ(code.output, "`xy`");
}

TEST(Tier1Markers, StrikeAndInsert) {
  ScannerState state(0);
  open(state, "p");
  open(state, "s");
  text(state, "old");
  close(state);
  text(state, " ");
  open(state, "ins");
  text(state, "new");
  close(state);
  EXPECT_EQ(state.output, "~~old~~ ==new==");
}

TEST(Tier1CodeSpans, FencesAndInnerSpaces) {
  struct Case {
    const char* content;
    const char* out;
  };
  // The fence is the shortest run of backticks that the content does not hold: "a``b" needs just
  // one, while runs of one, two and three call for four.
  for (const Case c : {Case{"a`b", "``a`b``"}, Case{"`x`", "`` `x` ``"}, Case{"a``b", "`a``b`"},
                       Case{" ", "`   `"}, Case{" a ", "` a `"}, Case{" a`b ", "``  a`b  ``"},
                       Case{"`a``b```", "```` `a``b``` ````"}}) {
    ScannerState state(0);
    state.output = "p";
    open(state, "code");
    // Appending straight to the output makes the close see exactly these bytes, and the "p" before
    // them must stay outside the fence.
    state.output += c.content;
    close(state);
    EXPECT_EQ(state.output, std::string("p") + c.out) << c.content;
  }
  ScannerState empty(0);
  open(empty, "code");
  close(empty);
  EXPECT_EQ(empty.output, "");

  ScannerState pre(0);
  open(pre, "pre");
  open(pre, "code");
  text(pre, "x");
  close(pre);
  EXPECT_EQ(pre.output, "x");
}

// A missing title and an empty one differ: the empty one still writes a pair of quotes.
std::string link(std::optional<std::string> href, std::string_view label, std::optional<std::string> title = {}) {
  ScannerState state(0);
  open(state, "p");
  open_link(state, std::move(href), std::move(title));
  text(state, label);
  EXPECT_TRUE(close(state));
  return state.output;
}

TEST(Tier1Links, Forms) {
  EXPECT_EQ(link(std::nullopt, "plain", "t"), "plain");
  // A label equal to the target gives the short form and drops the title. For mailto the label may
  // leave out the scheme, while the relative "/a" keeps the full form.
  EXPECT_EQ(link("tel:123", "tel:123"), "<tel:123>");
  EXPECT_EQ(link("tel:123", "tel:123", "dropped"), "<tel:123>");
  EXPECT_EQ(link("mailto:someone", "someone"), "<someone>");
  EXPECT_EQ(link("mailto:someone", "mailto:someone"), "<mailto:someone>");
  EXPECT_EQ(link("#cite-1", "^"), "[\xE2\x86\x91](#cite-1)");
  EXPECT_EQ(link("/a", "/a"), "[/a](/a)");
  EXPECT_EQ(link("/a", "x", "say \"hi\""), "[x](/a \"say &quot;hi&quot;\")");
  EXPECT_EQ(link("/a", "x", ""), "[x](/a \"\")");
  EXPECT_EQ(link("https://e.org", "https://e.org\xC2\xA0"), "<https://e.org>");
  EXPECT_EQ(link("/a", "a]b"), "[a\\]b](/a)");
  // Labels ending in a visible ASCII byte, a wider character or white space.
  EXPECT_EQ(link("/a", "x~"), "[x~](/a)");
  EXPECT_EQ(link("/a", "caf\xC3\xA9"), "[caf\xC3\xA9](/a)");
  EXPECT_EQ(link("/a", "x \xC2\xA0 "), "[x](/a)");

  ScannerState state(0);
  open(state, "p");
  text(state, "Click ");
  open_link(state, "/a");
  text(state, "here ");
  ASSERT_TRUE(close(state));
  EXPECT_EQ(state.output, "Click [here](/a)");
}

TEST(Tier1Links, NestedTagInAutolinkLabelRefuses) {
  ScannerState state(0);
  open_link(state, "https://e.org");
  state.links.back().label_has_tag = true;
  open(state, "b");
  text(state, "https://e.org");
  close(state);
  // Copied before the pop, since close_link needs output_start. Calling it directly gives access
  // to the kind of the refusal.
  const OpenElement a = state.open_elements.back();
  state.open_elements.pop_back();
  const auto r = close_link(state, a.output_start, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, Tier2Reason::Kind::AutolinkNestedTag);
}

}  // namespace
}  // namespace vornet::tier1
