// Lines cut into spans at the page middle, joined back on two-column pages.
#include "document/passes/centre_split_runs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/assembly/multi_column.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::make_span;

// The default y of 760 puts a line above the column rows, which start at 700, so it shares no row
// with them.
TextSpan cut(std::string text, float x, float width, float y = 760, float size = 10) {
  return make_span({std::move(text), x, y, width, size, size});
}

// Twenty rows in two columns 50-300 and 340-590 (text extent 50-590, middle
// 320), under the given spans.
std::vector<TextSpan> page_with(std::vector<TextSpan> extra) {
  // The spans under test go first, so they keep their indexes and the front of the output belongs
  // to them.
  std::vector<TextSpan> spans = std::move(extra);
  for (int r = 0; r < 20; ++r) {
    const float y = 700.0f - 20.0f * static_cast<float>(r);
    spans.push_back(cut("left column text", 50, 250, y));
    spans.push_back(cut("right column text", 340, 250, y));
  }
  return spans;
}

// An empty optional from the pass means that it joined nothing, and it stays empty here so the
// table can expect it directly.
std::optional<std::string> first_text(const std::optional<std::vector<TextSpan>>& out) {
  if (!out) return std::nullopt;
  return out->front().text;
}

TEST(RejoinCentreSplitRuns, SeamTable) {
  struct Case {
    const char* name;
    std::vector<TextSpan> line;
    std::optional<std::string> expected;  // the first output span's text, or kept spans
  };
  TextSpan bold = cut("HE QUICK", 321, 80);
  bold.font_weight = FontWeight::Bold;
  TextSpan italic = cut("HE QUICK", 321, 80);
  italic.is_italic = true;
  // With size 10, a gap of 1 (310 + 10 to 321) is joined at the middle, while a gap of 2 (to 322)
  // is not. Once a seam is joined, the rest of the line follows: HE ends at 336, so QUICK at 339
  // leaves 3 and gets a space, but at 338 it leaves 2 and gets none.
  const Case cases[] = {
      {"initial cut off at the middle", {cut("T", 310, 10), cut("HE QUICK", 321, 80)}, "THE QUICK"},
      {"wide last gap adds a space", {cut("T", 310, 10), cut("HE", 321, 15), cut("QUICK", 339, 40)}, "THE QUICK"},
      {"narrow last gap adds none", {cut("T", 310, 10), cut("HE", 321, 15), cut("QUICK", 338, 40)}, "THEQUICK"},
      {"two-digit number", {cut("Chapter", 260, 59), cut("12", 320, 12)}, "Chapter12"},
      {"three digits is no seam", {cut("Chapter", 260, 59), cut("123", 320, 18)}, std::nullopt},
      {"plain words are no seam", {cut("over", 290, 29), cut("there", 320, 30)}, std::nullopt},
      {"seam off the middle", {cut("T", 200, 10), cut("HE QUICK", 211, 80)}, std::nullopt},
      {"gap too wide for a seam", {cut("T", 310, 10), cut("HE QUICK", 322, 80)}, std::nullopt},
      {"weights differ", {cut("T", 310, 10), bold}, std::nullopt},
      {"italic flags differ", {cut("T", 310, 10), italic}, std::nullopt},
      {"sizes 10 and 10.2", {cut("T", 310, 10), cut("HE QUICK", 321, 80, 760, 10.2f)}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<TextSpan> page = page_with(c.line);
    // Without this, a nullopt could come from the page test instead of the seam rule that the row
    // is meant to check.
    ASSERT_TRUE(looks_multi_column(page)) << c.name;
    EXPECT_EQ(first_text(rejoin_centre_split_runs(page)), c.expected) << c.name;
  }
}

TEST(RejoinCentreSplitRuns, MergedSpanTakesTheFirstPlaceAndLowestBaseline) {
  // Out of x order on input; the right part sits slightly lower.
  TextSpan right = cut("HE QUICK", 321, 80, 759.5f);
  // Filled in so that the empty char_widths expected below shows they were dropped in the merge;
  // three widths could not match the joined text.
  right.char_widths = {1, 2, 3};
  std::vector<TextSpan> page = page_with({cut("before", 50, 30, 790), right, cut("T", 310, 10)});
  const auto out = rejoin_centre_split_runs(page);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), page.size() - 1);
  EXPECT_EQ((*out)[0], page[0]);
  const TextSpan& merged = (*out)[1];
  EXPECT_EQ(merged.text, "THE QUICK");
  EXPECT_FLOAT_EQ(merged.bbox.x, 310);
  EXPECT_FLOAT_EQ(merged.bbox.y, 759.5f);
  // From the left edge of T at 310 to the right edge of the other part, 321 + 80 = 401.
  EXPECT_FLOAT_EQ(merged.bbox.width, 91);
  EXPECT_TRUE(merged.char_widths.empty());
  // The merged span sits at index 1, where the right part was, and T at index 2 is gone, so each
  // later span moves up by one.
  for (std::size_t i = 2; i < out->size(); ++i) EXPECT_EQ((*out)[i], page[i + 1]);
}

TEST(RejoinCentreSplitRuns, PagesLeftAlone) {
  // One column: the multi-column test says no.
  EXPECT_FALSE(rejoin_centre_split_runs(std::vector<TextSpan>{cut("T", 310, 10), cut("HE QUICK", 321, 80)}));
  EXPECT_FALSE(rejoin_centre_split_runs(std::vector<TextSpan>{}));
  // Text 99.9 units wide.
  std::vector<TextSpan> narrow;
  // Thirty rows of two columns, 0 to 40 and 59.9 to 99.9. T and HE below meet near the middle,
  // 49.95, with a gap of 0.1.
  for (int r = 0; r < 30; ++r) {
    const float y = 700.0f - 12.0f * static_cast<float>(r);
    narrow.push_back(cut("a", 0, 40, y));
    narrow.push_back(cut("b", 59.9f, 40, y));
  }
  narrow.push_back(cut("T", 40, 9.9f, 760));
  narrow.push_back(cut("HE", 50, 9.9f, 760));
  EXPECT_FALSE(rejoin_centre_split_runs(narrow));
}

TEST(RejoinCentreSplitRuns, OddValuesDoNotCrash) {
  // A fixed seed makes the same pages on each run, so a crash can be repeated.
  testing::RandomPages rng(151);
  for (int round = 0; round < 300; ++round) (void)rejoin_centre_split_runs(rng.page(rng.below(80), 10));
  std::vector<TextSpan> page = page_with({cut("T", 310, 10), cut("HE", 321, 15)});
  // NaN and infinite values sit beside a good seam, which must still be joined: T and HE become
  // one span, and the output is one shorter than the page.
  page.push_back(cut("x", testing::kNaN, 10));
  page.push_back(cut("y", 100, testing::kInf));
  page.push_back(cut("Z", 300, 10, 500, testing::kNaN));
  const auto out = rejoin_centre_split_runs(page);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->front().text, "THE");
  EXPECT_EQ(out->size(), page.size() - 1);
}

}  // namespace
}  // namespace pdf_kolim
