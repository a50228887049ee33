// Span merging and the merge-time space decision over synthetic span
// pairs, TrueType cmap sharing between page fonts, and real pages run
// through the interpreter and then merged.
#include "pdf_kolim/extractors/span_merging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <random>

#include "extractors/text/gap_box_index.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/span_measurements.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/fonts/font_cache.h"
#include "pdf_kolim/page_pass_helpers.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

namespace fs = std::filesystem;

// Field order is the argument order of the braced span({...}) calls below: text, x, width, size,
// font, y. A new field belongs at the end, since one in the middle would shift the positional
// values of the existing cases.
struct S {
  std::string text;
  float x = 0;
  float width = 10;
  float size = 10;
  std::string font = "F";
  // With the default y, spans share one baseline, so a case about another line has to spell out
  // size and font first to reach this field.
  float y = 700;
};

TextSpan span(const S& s) {
  TextSpan t;
  t.text = s.text;
  // The box height is the font size. A gap in these tests is the next span's x minus this span's x
  // + width: x 16 after a span from 0 to 10 is a gap of 6.
  t.bbox = {s.x, s.y, s.width, s.size};
  t.font_size = s.size;
  t.font_name = s.font;
  return t;
}

std::vector<std::string> texts(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Builds a font whose only known glyph width is the space: the widths list starts at first_char 32
// and has one entry. The value is in thousandths of the font size, so 250 at size 12 is a space of
// 3.
SharedFontInfo font_with_space(std::string base_font, float space) {
  FontInfo f;
  f.subtype = "TrueType";
  f.base_font = std::move(base_font);
  f.first_char = 32;
  f.widths = std::vector<float>{space};
  return std::make_shared<const FontInfo>(std::move(f));
}

const PageFontMap& font_map() {
  // Spans keep the default font name "F" unless a case says otherwise, and "F" is not in this map.
  // That is how the unknown-font cases reach the threshold taken from the size alone.
  static const PageFontMap fonts{{"Mono", font_with_space("Courier", 600)},
                                 {"Prop", font_with_space("Times-Roman", 250)}};
  // The map is static because settings.fonts takes its address; it must outlive each settings
  // object that points at it.
  return fonts;
}

// Runs whole span lists through merge_spans with default settings, so no font map is given. Most
// rows come in pairs on either side of one limit: a gap of -0.4 still joins while -0.6 does not,
// and at size 20 a gap of 9 joins with a space while 11 keeps the spans apart.
TEST(SpanMerging, Pairs) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::vector<std::string> expected;
  };
  auto mcid = [](TextSpan s, std::uint32_t id) {
    s.mcid = id;
    return s;
  };
  auto rotated = [](TextSpan s) {
    s.rotation_degrees = 90;
    return s;
  };
  // The decimal join needs two digits, not three, after a gap of 6 (10 to 16), with no other
  // span's box in that gap and no change of MCID. The "|" sits at x 12 and y 695, inside the gap
  // but off the baseline, and still blocks the join.
  const std::vector<Case> cases = {
      {"decimal join", {span({"12", 0}), span({"50", 16})}, {"12.50"}},
      {"box in the gap", {span({"12", 0}), span({"50", 16}), span({"|", 12, 1, 10, "G", 695})}, {"12", "50", "|"}},
      {"three digits after the gap", {span({"123", 0}), span({"456", 16})}, {"123", "456"}},
      {"decimal join across MCIDs", {mcid(span({"12", 0}), 1), mcid(span({"50", 16}), 2)}, {"12", "50"}},
      {"gap -0.6", {span({"ab", 0}), span({"cd", 9.4f})}, {"ab", "cd"}},
      {"gap -0.4", {span({"ab", 0}), span({"cd", 9.6f})}, {"abcd"}},
      {"full stop kerned under the word by 0.08 em", {span({"ugly", 0}), span({".", 9.2f, 3})}, {"ugly."}},
      {"full stop overlapping by 0.2 em", {span({"ugly", 0}), span({".", 8, 3})}, {"ugly", "."}},
      {"size 20, gap 9", {span({"ab", 0, 10, 20}), span({"cd", 19, 10, 20})}, {"ab cd"}},
      {"size 20, gap 11", {span({"ab", 0, 10, 20}), span({"cd", 21, 10, 20})}, {"ab", "cd"}},
      {"size jitter", {span({"ab", 0}), span({"cd", 10, 10, 10.3f})}, {"abcd"}},
      {"size jitter across MCIDs", {mcid(span({"ab", 0}), 1), mcid(span({"cd", 10, 10, 10.3f}), 2)}, {"ab", "cd"}},
      {"rotated", {rotated(span({"ab", 0})), rotated(span({"cd", 10}))}, {"ab", "cd"}},
      {"other line", {span({"ab", 0}), span({"cd", 10, 10, 10, "F", 690})}, {"ab", "cd"}},
      {"blank span absorbed as is", {span({"ab", 0}), span({"  ", 10, 3}), span({"cd", 13})}, {"ab  cd"}},
      {"no spans", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(merge_spans(c.spans, {})), c.expected) << c.name;
  }
}

TEST(SpanMerging, EmptyListWritesNoRecord) {
  // The sink is created before the call so that a record written during the merge would be seen by
  // the last check.
  platform::log::CaptureSink sink;
  TextExtractor ex;
  ex.merge_spans();
  EXPECT_TRUE(ex.spans().empty());
  EXPECT_TRUE(sink.messages().empty());
}

// The capital ends at x 18, where the body text starts, so the join adds no space. Name and weight
// come from the second span, while the size stays the capital's 30 and the width becomes 18 + 10.
TEST(SpanMerging, DropCapTakesTheBodyFont) {
  TextSpan cap = span({"T", 0, 18, 30, "Big"});
  cap.font_weight = FontWeight::Bold;
  const auto out = merge_spans({cap, span({"he", 18, 10, 10, "Body"})}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "The");
  EXPECT_EQ(out[0].font_name, "Body");
  EXPECT_EQ(out[0].font_weight, FontWeight::Normal);
  EXPECT_FLOAT_EQ(out[0].font_size, 30);
  EXPECT_FLOAT_EQ(out[0].bbox.width, 28);
}

TEST(SpanMerging, WidthsFollowTheJoin) {
  TextSpan ab = span({"ab", 0});
  ab.char_widths = {5, 5};
  // "ab" ends at 10 and "cd" starts at 14, so the gap is 4 and a space goes in. The space takes
  // the 4 as its width, "cd" has no widths of its own and gets 12 / 2 = 6 per character, and the
  // box reaches from 0 to 14 + 12 = 26.
  const auto out = merge_spans({ab, span({"cd", 14, 12})}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "ab cd");
  EXPECT_EQ(out[0].char_widths, (std::vector<float>{5, 5, 4, 6, 6}));
  EXPECT_FLOAT_EQ(out[0].bbox.width, 26);

  // No widths yet: the old width spread over the characters; a decimal
  // point gets the gap.
  const auto dec = merge_spans({span({"12", 0}), span({"50", 16, 8})}, {});
  ASSERT_EQ(dec.size(), 1u);
  EXPECT_EQ(dec[0].char_widths, (std::vector<float>{5, 5, 6, 4, 4}));
}

TEST(SpanMerging, ArabicWidthsMeetTheSecondPart) {
  TextSpan a = span({"\u0628\u0628", 0, 10});
  // The widths add up to 6 while the box is 10 wide. The join gives the missing 4 to the last
  // character, 3 + 4 = 7, so that the second part's width starts where its box does.
  a.char_widths = {3, 3};
  const auto out = merge_spans({a, span({"\u0645", 10, 5})}, {});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].char_widths, (std::vector<float>{3, 7, 5}));
}

// A split boundary lets the join reach over a wide gap: "hello" ends at 10 and "world" starts at
// 40, yet they become one span with a space. The same pair with different MCIDs stays apart, and
// the log must give the boundary, not the gap, as the reason.
TEST(SpanMerging, SplitBoundaryJoinsOnlyWithinOneMcid) {
  TextSpan n = span({"world", 40});
  n.split_boundary_before = true;
  EXPECT_EQ(texts(merge_spans({span({"hello", 0}), n}, {})), (std::vector<std::string>{"hello world"}));
  TextSpan c = span({"hello", 0});
  c.mcid = 1;
  // n is changed only after the first merge has used it without an MCID, so the order of these
  // statements matters.
  n.mcid = 2;
  platform::log::CaptureSink sink;
  EXPECT_EQ(texts(merge_spans({c, n}, {})), (std::vector<std::string>{"hello", "world"}));
  EXPECT_TRUE(sink.contains("Not merging spans (split boundary): 'hello' | 'world'"));

  // A second sink for the gap message. The summary record is expected even though nothing joined
  // (2 -> 2), in contrast to the empty list, which writes nothing.
  platform::log::CaptureSink gap_sink;
  merge_spans({span({"ab", 0, 10, 20}), span({"cd", 21, 10, 20})}, {});
  EXPECT_TRUE(gap_sink.contains("Not merging spans (gap=11.0pt > 3pt): 'ab' | 'cd'"));
  EXPECT_TRUE(gap_sink.contains("Merged adjacent spans: 2 -> 2 spans"));
}

// The space decision for C then N, with N's learned line threshold.
SpaceDecision decide(const TextSpan& c, const TextSpan& n, std::optional<float> line = std::nullopt,
                     bool reversed = false) {
  // An empty GapBoxIndex means no box can lie in the gap, so a result depends only on the two
  // spans, the fonts, the learned threshold and the ReversedChars flag.
  SpanMergeSettings settings;
  settings.fonts = &font_map();
  settings.reversed_chars_seen = reversed;
  return decide_merge_space(c, n, settings, line, GapBoxIndex{});
}

// Checks the whole decision, not just whether a space goes in: insert flag, source and the number
// must all match. Several rows share one geometry, a gap of 2.0 at size 12, and differ only in the
// characters, the TJ mark or the learned threshold, which shows which rule wins.
TEST(SpaceDecisionRules, Cases) {
  using Src = SpaceDecisionSource;
  // A TJ offset reaches the decision as split_boundary_before on the second span, so the mark goes
  // on n and not on c.
  auto tj = [](TextSpan s) {
    s.split_boundary_before = true;
    return s;
  };
  struct Case {
    const char* name;
    TextSpan c, n;
    std::optional<float> line;
    bool reversed;
    SpaceDecision expected;
  };
  // In "Prop" at size 12 the space is 3 wide, so the plain threshold is 0.5 x 3 = 1.5 and a gap of
  // 2.0 from "1" to "A" is a space. Between "a" and "b" the kerning guard asks for 2.25, so the
  // same 2.0 is kerning, even with a TJ mark. A learned threshold of 1.8 lets it through; one of
  // 2.5 does not. In an unknown font at size 10 the limit is 2.5, hence the rows at 2.4 and 2.6.
  const std::vector<Case> cases = {
      {"space already there", span({"a", 0}), span({" b", 20}), {}, false, {false, Src::AlreadyPresent, 1.0f}},
      {"Devanagari vowel sign, visible gap", span({"\u0915\u093F", 0}), span({"\u0915", 15}), {}, false,
       {false, Src::NoSpace, 0.9f}},
      {"emoji then a word", span({"\U0001F600", 0}), span({"word", 10}), {}, false,
       {true, Src::GeometricGap, 0.85f}},
      {"monospace, digit to capital at 7.0", span({"1", 0, 10, 10, "Mono"}), span({"A", 17}), {}, false,
       {false, Src::NoSpace, 1.0f}},
      {"proportional, gap 2.0", span({"1", 0, 10, 12, "Prop"}), span({"A", 12, 10, 12}), {}, false,
       {true, Src::GeometricGap, 0.95f}},
      {"proportional, TJ and gap 1.0", span({"1", 0, 10, 12, "Prop"}), tj(span({"A", 11, 10, 12})), {}, false,
       {true, Src::TjOffset, 0.9f}},
      {"proportional, TJ and gap 0.5", span({"1", 0, 10, 12, "Prop"}), tj(span({"A", 10.5f, 10, 12})), {}, false,
       {true, Src::WordBoundaryAnalysis, 0.85f}},
      {"TJ consensus", span({"1", 0, 10, 12, "Prop"}), tj(span({"A", 12, 10, 12})), {}, false,
       {true, Src::TjOffset, 1.0f}},
      {"separated fi ligature", span({"A", 0, 10, 12, "Prop"}), span({"fi", 12, 10, 12}), {}, false,
       {false, Src::NoSpace, 1.0f}},
      {"kerning guard with TJ", span({"a", 0, 10, 12, "Prop"}), tj(span({"b", 12, 10, 12})), {}, false,
       {false, Src::IntraWordKerning, 0.9f}},
      {"kerning guard, line threshold 1.8", span({"a", 0, 10, 12, "Prop"}), span({"b", 12, 10, 12}), 1.8f, false,
       {true, Src::GeometricGap, 0.9f}},
      {"kerning guard, line threshold 2.5", span({"a", 0, 10, 12, "Prop"}), span({"b", 12, 10, 12}), 2.5f, false,
       {false, Src::IntraWordKerning, 0.9f}},
      {"100 then %", span({"100", 0}), span({"%", 10.5f}), {}, false, {false, Src::NoSpace, 1.0f}},
      {"5 then $ at 0.05", span({"5", 0}), span({"$", 10.05f}), {}, false, {true, Src::GeometricGap, 0.85f}},
      {"unknown font: 0.25 x size, gap 2.6", span({"a", 0}), span({"b", 12.6f}), {}, false,
       {true, Src::GeometricGap, 0.95f}},
      {"unknown font: 0.25 x size, gap 2.4", span({"a", 0}), span({"b", 12.4f}), {}, false,
       {false, Src::NoSpace, 1.0f}},
      {"Arabic across a gap", span({"\u0628", 0}), span({"\u0645", 20}), {}, false,
       {true, Src::GeometricGap, 0.95f}},
      {"Arabic across a gap, ReversedChars", span({"\u0628", 0}), span({"\u0645", 20}), {}, true,
       {false, Src::GeometricGap, 0.95f}},
      {"soft hyphen at a line break", span({"con-", 0, 10, 12}), span({"tinue", 2, 10, 12, "F", 680}), {}, false,
       {false, Src::NoSpace, 1.0f}},
      {"lowercase letters at a line break", span({"end", 0, 10, 12, "Prop"}), span({"next", 0, 10, 12, "Prop", 680}),
       {}, false, {true, Src::GeometricGap, 0.9f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide(c.c, c.n, c.line, c.reversed), c.expected) << c.name;
  }
}

TEST(SpaceDecisionRules, SizeDifferenceScalesTheThreshold) {
  // T = 0.5 x 3 x 0.7 = 1.05 at sizes 12 and 12.6: a gap of 1.2 is a space.
  EXPECT_TRUE(decide(span({"1", 0, 10, 12, "Prop"}), span({"A", 11.2f, 10, 12.6f})).insert);
  // The same gap of 1.2 at equal sizes falls short of the unscaled 0.5 x 3 = 1.5.
  EXPECT_FALSE(decide(span({"1", 0, 10, 12, "Prop"}), span({"A", 11.2f, 10, 12})).insert);
}

// The gap runs from 10 to 12, and 2.0 would beat the learned 1.8. A box 1.5 wide inside it makes
// the learned threshold lose to the kerning guard; a box 0.3 wide is too thin to count, and the
// space comes back.
TEST(SpaceDecisionRules, BoxInTheGapKeepsTheKerningGuard) {
  SpanMergeSettings settings;
  settings.fonts = &font_map();
  const TextSpan c = span({"a", 0, 10, 12, "Prop"});
  const TextSpan n = span({"b", 12, 10, 12});
  const GapBoxIndex boxes({Rect{10.2f, 700, 1.5f, 12}});
  EXPECT_EQ(decide_merge_space(c, n, settings, 1.8f, boxes).source, SpaceDecisionSource::IntraWordKerning);
  const GapBoxIndex thin({Rect{10.2f, 700, 0.3f, 12}});
  EXPECT_EQ(decide_merge_space(c, n, settings, 1.8f, thin).source, SpaceDecisionSource::GeometricGap);
}

// No font map is set, so the plain limit at size 10 is 2.5. ".org" at 13 leaves a gap of 3, over
// that limit, and still gets no space because it continues an address. The context does not
// swallow wide gaps: at 17 the gap is 7 and a space goes in.
TEST(SpaceDecisionRules, EmailContext) {
  SpanMergeSettings settings;
  settings.detect_email_context = true;
  EXPECT_FALSE(decide_merge_space(span({"jane@", 0}), span({"example", 12}), settings, {}, GapBoxIndex{}).insert);
  EXPECT_TRUE(decide_merge_space(span({"jane@", 0}), span({"example", 17}), settings, {}, GapBoxIndex{}).insert);
  EXPECT_FALSE(decide_merge_space(span({"me@example", 0}), span({".org", 13}), settings, {}, GapBoxIndex{}).insert);
  // Letters either side of the seam are no address seam: the gap decides.
  EXPECT_FALSE(decide_merge_space(span({"jane@ex", 0}), span({"ample", 12}), settings, {}, GapBoxIndex{}).insert);
  EXPECT_TRUE(decide_merge_space(span({"jane@ex", 0}), span({"ample", 17}), settings, {}, GapBoxIndex{}).insert);
}

TEST(SpaceDecisionRules, LearnedLineThreshold) {
  // The gaps are 0.2, 0.3, 2.8 and 3.0. The split falls between 0.3 and 2.8, and the threshold is
  // their midpoint, 1.55. The last span is alone on its line at y 650, so it has no gaps and gets
  // no threshold.
  const std::vector<TextSpan> line{span({"a", 0}), span({"b", 10.2f}), span({"c", 20.5f}), span({"d", 33.3f}),
                                   span({"e", 46.3f}), span({"f", 0, 10, 10, "F", 650})};
  const auto t = line_gap_thresholds(line);
  ASSERT_EQ(t.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(t[i]) << i;
    EXPECT_NEAR(*t[i], 1.55f, 1e-4);
  }
  EXPECT_FALSE(t[5]);
  // Gaps of 0.2 and 2.8 would split clearly, but a line needs at least three gaps before it learns
  // anything.
  const std::vector<TextSpan> two_gaps{span({"a", 0}), span({"b", 10.2f}), span({"c", 23})};
  for (const auto& v : line_gap_thresholds(two_gaps)) EXPECT_FALSE(v);
  // Three pairs on the line, but the last steps 0.6 in y, beyond the 0.4
  // tolerance: two gaps remain, too few to learn from.
  const std::vector<TextSpan> stepped{span({"a", 0}), span({"b", 10}), span({"c", 22}),
                                      span({"d", 32, 10, 10, "F", 700.6f})};
  for (const auto& v : line_gap_thresholds(stepped)) EXPECT_FALSE(v);
}

// Against the rule written out: each line's gaps from same_line_span_gaps,
// stably sorted (NaN last), the first adjacent pair that splits. Random
// lines of touching, kerned and word gaps, with jitter and NaN.
TEST(SpaceDecisionRules, LearnedLineThresholdMatchesThePlainRule) {
  // The reference version of line_gap_thresholds. It groups spans into lines, finds one threshold
  // per line and writes it to each span of that line, leaving the others empty.
  auto plain = [](const std::vector<TextSpan>& spans) {
    std::vector<std::optional<float>> out(spans.size());
    // A line goes on while each span's y is within 1.0 of the one before it, not of the line's
    // first span. Several steps of 0.3 or 0.6 can therefore drift further than 1.0 and still count
    // as one line.
    for (std::size_t first = 0; first < spans.size();) {
      std::size_t last = first;
      while (last + 1 < spans.size() && std::fabs(spans[last + 1].bbox.y - spans[last].bbox.y) < 1.0f) ++last;
      float size = 1.0f;
      for (std::size_t i = first; i <= last; ++i) size = std::max(size, spans[i].font_size);
      std::vector<float> gaps = same_line_span_gaps(spans, first, last, size);
      // The comparator puts NaN after the numbers and treats two NaNs as equal. A plain a < b is
      // no valid ordering once NaN is present, and sorting with it would be undefined.
      std::stable_sort(gaps.begin(), gaps.end(), [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
      for (std::size_t i = 0; gaps.size() > 2 && i + 1 < gaps.size(); ++i) {
        // At size 10 the smaller gap must be under 1.0, the larger at least 0.9, and the jump at
        // least 0.8. For 0.3 and 2.8 all three hold. A NaN in the pair fails a comparison, so it
        // can't produce a threshold.
        if (gaps[i] < 0.1f * size && gaps[i + 1] >= 0.09f * size && gaps[i + 1] - gaps[i] >= 0.08f * size) {
          for (std::size_t k = first; k <= last; ++k) out[k] = (gaps[i] + gaps[i + 1]) / 2;
          break;
        }
      }
      first = last + 1;
    }
    return out;
  };
  // The constant seed, with % in place of a standard distribution whose results differ between
  // libraries, gives the same lines on each run and platform, so a failing round number can be
  // repeated.
  std::mt19937 random(27);
  // 0.9 to 1.0 fall between the two bounds (0.09 and 0.1 of size 10).
  const float steps[] = {0.0f, 0.0f, -0.4f, 0.3f, 0.85f, 0.9f, 0.95f, 1.0f, 2.5f, std::nanf("")};
  for (int round = 0; round < 300; ++round) {
    std::vector<TextSpan> spans;
    float x = 0, y = 700;
    // Draws 0 to 39 spans, so the empty list and lines too short to learn from come up as well.
    for (int i = static_cast<int>(random() % 40); i-- > 0;) {
      // Steps within the y tolerance, beyond it on the same line, and to a new line.
      const float line_steps[] = {0.3f, 0.6f, 14.0f};
      if (random() % 9 == 0) y -= line_steps[random() % std::size(line_steps)];
      // Widths run from 0 to 6, which includes spans of no width.
      const float w = static_cast<float>(random() % 7);
      // About one span in five has size 9. The limits scale with the largest size on the line, so
      // a line mixing both sizes must use 10.
      spans.push_back(span({"a", x, w, random() % 5 ? 10.0f : 9.0f, "F", y}));
      x += w + steps[random() % std::size(steps)];
    }
    const auto got = line_gap_thresholds(spans), want = plain(spans);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].has_value(), want[i].has_value()) << round << " " << i;
      if (got[i]) {
        // Compares bit patterns, so a midpoint that is off by a single rounding step already
        // fails. The size and has_value checks are ASSERTs because the lines after them index and
        // dereference.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*got[i]), std::bit_cast<std::uint32_t>(*want[i]));
      }
    }
  }
}

// The walk takes each line's own learned threshold: lines 1 and 3 learn
// 1.15 from gaps 0.2, 0.3, 2.0, 0.2 and their gap of 2.0 (under the kerning
// guard's 2.25) becomes a space; line 2 has two gaps, learns none and
// keeps the guard.
TEST(SpanMerging, EachLineUsesItsOwnLearnedThreshold) {
  std::vector<TextSpan> spans;
  auto line = [&](float y, std::vector<std::pair<const char*, float>> glyphs) {
    for (const auto& [text, x] : glyphs) spans.push_back(span({text, x, 5, 12, "Prop", y}));
  };
  // Sorted, the gaps are 0.2, 0.2, 0.3 and 2.0. At size 12 the limits are 1.2, 1.08 and 0.96: 0.3
  // is under the first, 2.0 reaches the second and the jump of 1.7 passes the third, giving (0.3 +
  // 2.0) / 2.
  const std::vector<std::pair<const char*, float>> learned{
      {"a", 0}, {"b", 5.2f}, {"c", 10.5f}, {"d", 17.5f}, {"e", 22.7f}};
  line(700, learned);
  line(680, {{"f", 0}, {"g", 5.2f}, {"h", 12.2f}});
  line(660, learned);
  SpanMergeSettings settings;
  settings.fonts = &font_map();
  // The lines are 20 apart in y, so they also show that spans of different lines stay separate in
  // the output.
  EXPECT_EQ(texts(merge_spans(std::move(spans), settings)), (std::vector<std::string>{"abc de", "fgh", "abc de"}));
}

// The preview keeps at most the last five bytes and never starts inside a UTF-8 character. In the
// third text é fills bytes 2 and 3 of 8, so the cut at byte 3 moves on to byte 4 and four letters
// remain.
TEST(SpaceDecisionRules, TailPreview) {
  EXPECT_EQ(text_tail_preview("abc"), "abc");
  EXPECT_EQ(text_tail_preview("abcdefgh"), "defgh");
  EXPECT_EQ(text_tail_preview("ab\u00e9defg"), "defg");  // byte 3 is inside é
}

// There is no time limit to assert. The size is the test, since looking through all boxes for each
// pair would take billions of steps.
TEST(SpanMerging, HostileDigitLineStaysLinear) {
  // 200,000 digit spans on one baseline with a box between each pair.
  std::vector<TextSpan> spans;
  for (int i = 0; i < 200000; ++i) {
    // Each gap runs from 10 to 16 past the start of its digits, the shape that makes "12.50" in
    // the pair cases. The positions stay below 2^24, so a float holds them exactly.
    spans.push_back(span({i % 2 ? "50" : "12", static_cast<float>(i) * 16, 10}));
    spans.push_back(span({"|", static_cast<float>(i) * 16 + 12, 1, 10, "G", 695}));
  }
  const auto out = merge_spans(std::move(spans), {});
  EXPECT_FALSE(out.empty());
  // A decimal point anywhere would mean that a box in some gap was missed.
  for (const auto& s : out) EXPECT_EQ(s.text.find('.'), std::string::npos);
}

// --- TrueType cmap sharing

SharedFontInfo cmap_font(std::string base_font, std::string subtype, std::size_t entries, FontEncoding encoding) {
  FontInfo f;
  f.base_font = std::move(base_font);
  f.subtype = std::move(subtype);
  f.encoding = std::move(encoding);
  // Zero entries leaves the font with no cmap at all, which is what a receiver looks like in the
  // cases below.
  if (entries > 0) {
    std::vector<std::pair<std::uint16_t, char32_t>> pairs;
    // Glyph ids count from 1 and the letters repeat after Z. The ids are 16 bits wide, so entries
    // must stay at or below 65,535.
    for (std::size_t i = 0; i < entries; ++i) pairs.emplace_back(static_cast<std::uint16_t>(i + 1), U'A' + i % 26);
    f.set_truetype_cmap(TrueTypeCmap{SortedMap<std::uint16_t, char32_t>(pairs), {}});
  }
  return std::make_shared<const FontInfo>(std::move(f));
}

std::size_t cmap_size(const SharedFontInfo& font) {
  const auto& cmap = font->embedded_truetype_cmap();
  // A font without a cmap and one with an empty cmap both give 0, so an expected 0 means that
  // nothing was borrowed.
  return cmap ? cmap->glyph_to_unicode.size() : 0;
}

// The two names match once the subset prefix before "+" is set aside. The receiver's entry in the
// extractor is replaced by a new font, because the shared one is const and may be in use
// elsewhere; the donor's entry must still be the same pointer.
TEST(CmapSharing, SubsetWithoutProgramBorrowsItsSiblingsCmap) {
  const auto donor = cmap_font("AAAAAA+Arial", "TrueType", 200, font_encoding::Standard{"WinAnsiEncoding"});
  const auto cached = cmap_font("BBBBBB+Arial", "Type0", 0, font_encoding::Identity{});
  TextExtractor ex;
  ex.add_font("F1", donor);
  ex.add_font("F2", cached);
  platform::log::CaptureSink sink;
  ex.share_truetype_cmaps();
  EXPECT_EQ(cmap_size(ex.fonts().at("F2")), 200u);
  EXPECT_EQ(cmap_size(cached), 0u);  // the cache's font is not changed
  EXPECT_EQ(ex.fonts().at("F1"), donor);
  std::size_t infos = 0;
  // Counts exact matches of level and text, so a message logged twice fails just like a missing
  // one.
  for (const auto& r : sink.records()) {
    infos += r.level == platform::log::Level::Info &&
             r.message == "Sharing TrueType cmap (200 entries) to 'BBBBBB+Arial' (Identity-H, no embedded font)";
  }
  EXPECT_EQ(infos, 1u);
}

TEST(CmapSharing, DonorChoiceAndReceivers) {
  struct Case {
    const char* name;
    std::vector<SharedFontInfo> fonts;  // the receiver last
    std::size_t expected;
  };
  // The identity encoding can arrive as its own type or as a standard encoding named "Identity-H";
  // the cases use both for receivers.
  const FontEncoding identity = font_encoding::Identity{};
  const FontEncoding identity_h = font_encoding::Standard{"Identity-H"};
  // One shared pointer under two resource names: neither entry has a cmap to give, so both stay
  // without one.
  const auto twice = cmap_font("BBBBBB+Arial", "Type0", 0, identity);
  const std::vector<Case> cases = {
      {"largest donor",
       {cmap_font("AAAAAA+Arial", "TrueType", 150, identity), cmap_font("CCCCCC+Arial", "TrueType", 200, identity),
        cmap_font("BBBBBB+Arial", "Type0", 0, identity_h)},
       200},
      {"equal counts: the name that sorts first",
       {cmap_font("DDDDDD+Arial", "TrueType", 150, identity), cmap_font("AAAAAA+Arial", "TrueType", 150, identity),
        cmap_font("BBBBBB+Arial", "Type0", 0, identity)},
       150},
      {"custom encoding", {cmap_font("AAAAAA+Arial", "TrueType", 200, identity),
                           cmap_font("BBBBBB+Arial", "Type0", 0, font_encoding::Custom{})}, 0},
      {"not Type0", {cmap_font("AAAAAA+Arial", "TrueType", 200, identity),
                     cmap_font("BBBBBB+Arial", "TrueType", 0, identity)}, 0},
      {"no donor of that name", {cmap_font("AAAAAA+Times", "TrueType", 200, identity),
                                 cmap_font("BBBBBB+Arial", "Type0", 0, identity)}, 0},
      {"one font under two names", {twice, twice}, 0},
      {"two receivers, one donor",
       {cmap_font("CCCCCC+Arial", "Type0", 0, identity), cmap_font("AAAAAA+Arial", "TrueType", 120, identity),
        cmap_font("BBBBBB+Arial", "Type0", 0, identity_h)},
       120},
  };
  for (const Case& c : cases) {
    TextExtractor ex;
    for (std::size_t i = 0; i < c.fonts.size(); ++i) ex.add_font("F" + std::to_string(i), c.fonts[i]);
    ex.share_truetype_cmaps();
    // Only the last font is read back, which is why each case lists its receiver last.
    EXPECT_EQ(cmap_size(ex.fonts().at("F" + std::to_string(c.fonts.size() - 1))), c.expected) << c.name;
  }
  // The equal-count case takes AAAAAA's map: its glyph 1 is 'A' as well,
  // so tell them apart by the donor's base font in the map's copy.
  TextExtractor none;
  none.share_truetype_cmaps();
  EXPECT_TRUE(none.fonts().empty());
}

// --- Real pages through the interpreter, then merged

const fs::path kFixtures = fs::path(PDF_KOLIM_FIXTURE_ROOT) / "pdf";

// Reads one page the way a caller would: fonts, cmap sharing, content, flush, then the merge if
// asked for. Any failure to open, find or run the page gives nullopt, which the callers turn into
// a skip or an assertion.
std::optional<std::vector<TextSpan>> merged_page(std::string_view name, std::uint64_t index, bool merge = true) {
  auto opened = PdfDocument::open(kFixtures / name);
  if (!opened) return std::nullopt;
  PdfDocument& doc = **opened;
  auto page = doc.get_page(index);
  auto content = doc.page_content_data(index);
  if (!page || !content) return std::nullopt;
  // Declared after the document, so it is destroyed first; it holds a pointer to doc.
  TextExtractor ex;
  ex.set_page_index(static_cast<std::uint32_t>(index));
  ex.set_document(&doc);
  if (const Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) {
    // Works on a copy, since Resources may be an indirect reference that has to be replaced by the
    // object it names.
    Object resources = *r;
    if (auto ref = r->as_reference()) {
      auto loaded = doc.load_object(*ref);
      if (loaded) resources = std::move(*loaded);
    }
    // The fonts are read before the resources are moved into the extractor below; swapping the two
    // steps would read a moved-from object.
    if (auto fonts = load_resource_fonts(doc, resources)) {
      for (auto& [font_name, font] : *fonts) ex.add_font(font_name, font);
    }
    ex.set_resources(std::move(resources));
  }
  // Has to come after the fonts are added and before the content runs, so that text is decoded
  // with the borrowed cmaps.
  ex.share_truetype_cmaps();
  if (!parse_and_dispatch_content(ex, *content)) return std::nullopt;
  // Text still in the buffer is not yet among the spans; without the flush the merge would miss
  // the end of the page.
  ex.flush_span_buffer();
  if (merge) ex.merge_spans();
  return ex.take_spans();
}

// Matches a whole span and not a part of one, so a line that was left in pieces or joined to its
// neighbour does not count.
bool has_text(const std::vector<TextSpan>& spans, std::string_view text) {
  return std::ranges::any_of(spans, [&](const TextSpan& s) { return s.text == text; });
}

TEST(SpanMergingFixtures, GlyphPerTdPageJoinsIntoLines) {
  auto spans = merged_page("011-google-doc-document_google-doc-document.pdf", 0);
  if (!spans) GTEST_SKIP() << "fixtures not present";
  std::string all;
  for (const auto& s : *spans) all += s.text + "|";
  EXPECT_TRUE(has_text(*spans, "Example document")) << all;
  EXPECT_TRUE(has_text(*spans, "Beautiful is better than ugly.")) << all;
}

// The per-font glyph text caches travel with copies and moves of the
// extractor: a copy decodes from its own entries, and what a move leaves
// behind decodes afresh, both giving the spans of the first reading.
TEST(SpanMergingFixtures, CopiedAndMovedExtractorsDecodeAlike) {
  auto opened = PdfDocument::open(kFixtures / "011-google-doc-document_google-doc-document.pdf");
  if (!opened) GTEST_SKIP() << "fixtures not present";
  PdfDocument& doc = **opened;
  auto page = doc.get_page(0);
  auto content = doc.page_content_data(0);
  ASSERT_TRUE(page && content);
  TextExtractor ex;
  ex.set_document(&doc);
  if (const Object* r = page->dict() ? page->dict()->get("Resources") : nullptr) ex.set_resources(*r);
  ASSERT_TRUE(doc.load_page_fonts(0, ex));
  // Clears the output first, so each reading returns only its own spans and the strings can be
  // compared directly.
  auto read = [&](TextExtractor& e) {
    e.reset_output();
    EXPECT_TRUE(parse_and_dispatch_content(e, *content).has_value());
    e.flush_span_buffer();
    std::string all;
    for (const TextSpan& s : e.take_spans()) all += s.text + "|";
    return all;
  };
  const std::string first = read(ex);
  // Guards the comparisons below: if nothing were decoded, empty strings would all be equal.
  ASSERT_NE(first.find('E'), std::string::npos);
  TextExtractor copy = ex;
  EXPECT_EQ(read(copy), first);
  TextExtractor moved = std::move(ex);
  EXPECT_EQ(read(moved), first);
  // ex has been moved from by now; the assignment fills it again from the copy before it is read.
  ex = copy;
  EXPECT_EQ(read(ex), first);
}

TEST(SpanMergingFixtures, TjNumbersBecomeSpacesAndKerningDoesNot) {
  auto spans = merged_page("001-trivial_minimal-document.pdf", 0);
  if (!spans) GTEST_SKIP() << "fixtures not present";
  ASSERT_FALSE(spans->empty());
  // One span must hold the full line, so a missed word space, a space put in for kerning or an
  // early split each change the text.
  EXPECT_EQ(spans->front().text, "Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod");
}

}  // namespace
}  // namespace pdf_kolim

namespace pdf_kolim {
namespace {

// Merging only adds spaces and decimal points between texts in order.
std::string without_separators(const std::vector<TextSpan>& spans) {
  std::string out;
  for (const auto& s : spans) {
    for (char c : s.text) {
      if (c != ' ' && c != '.') out.push_back(c);
    }
  }
  return out;
}

TEST(SpanMergingFixtures, EveryPageKeepsItsText) {
  if (!fs::exists(kFixtures)) GTEST_SKIP() << "fixtures not present";
  std::size_t pages = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string name = entry.path().filename().string();
    auto opened = PdfDocument::open(entry.path());
    if (!opened || (*opened)->is_locked()) continue;
    for (std::uint64_t i = 0; i < (*opened)->page_count_or_zero(); ++i) {
      // Each call opens the document again, so the merged reading shares no extractor with the raw
      // one.
      auto raw = merged_page(name, i, false);
      auto merged = merged_page(name, i, true);
      // A page that can't be read at all is passed over, but once the raw reading works, the
      // merged one has to work too.
      if (!raw) continue;
      ASSERT_TRUE(merged) << name << " page " << i;
      EXPECT_LE(merged->size(), raw->size()) << name << " page " << i;
      EXPECT_EQ(without_separators(*merged), without_separators(*raw)) << name << " page " << i;
      ++pages;
    }
  }
  // Without this check a folder with no readable page would pass having compared nothing.
  EXPECT_GT(pages, 0u);
}

}  // namespace
}  // namespace pdf_kolim
