// Page layout tests of the text assembly and the plain row order.
#include "document/passes/page_layout_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/passes/page_row_order.h"
#include "layout/line_keys.h"
#include "layout/sorting/radix_pass.h"
#include "layout/span_compare.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kNaN;

// One 100-wide span per row at each left edge, rows 20 apart from y 700.
std::vector<TextSpan> rows_at(const std::vector<float>& lefts) {
  std::vector<TextSpan> out;
  for (std::size_t i = 0; i < lefts.size(); ++i)
    out.push_back(at("text", lefts[i], 700.0f - 20.0f * static_cast<float>(i), 100));
  return out;
}

std::vector<float> repeat(std::vector<std::pair<float, int>> runs) {
  std::vector<float> out;
  for (const auto& [x, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), x);
  return out;
}

TEST(PageLayoutTests, RowsShareLeftEdge) {
  struct Case {
    const char* name;
    std::vector<float> lefts;
    bool expected;
  };
  const Case cases[] = {
      {"7 of 10 at one edge", repeat({{72, 7}, {300, 3}}), true},
      {"6 of 10 at one edge", repeat({{72, 6}, {300, 4}}), false},
      {"five rows are too few to judge", repeat({{72, 1}, {300, 1}, {500, 1}, {72, 1}, {300, 1}}), true},
      {"7 spans are too few to judge", repeat({{72, 3}, {300, 4}}), true},
      {"steps of at most 12 chain into one cluster", {72, 80, 90, 101, 72, 80, 90, 101}, true},
      {"a step of 13 splits", {72, 85, 72, 85, 72, 85, 72, 85}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rows_share_left_edge(rows_at(c.lefts), {}), c.expected) << c.name;

  // The same rows twice on one row key keep the smaller left edge.
  auto spans = rows_at(repeat({{72, 6}, {300, 4}}));
  for (std::size_t i = 6; i < 10; ++i) spans.push_back(at("lead", 72, spans[i].bbox.y, 20));
  EXPECT_TRUE(rows_share_left_edge(spans, {}));

  // Spans inside a table do not count.
  ExtractedTable table;
  table.bbox = Rect{290, 500, 120, 200};
  EXPECT_TRUE(rows_share_left_edge(rows_at(repeat({{72, 6}, {300, 4}})), std::span(&table, 1)));
}

TEST(PageLayoutTests, TwoColumnStarts) {
  auto columns = [](std::vector<float> xs, int rows) {
    std::vector<TextSpan> out;
    for (int r = 0; r < rows; ++r)
      for (const float x : xs) out.push_back(at("words", x, 700.0f - 20.0f * static_cast<float>(r), 200));
    return out;
  };
  EXPECT_TRUE(has_two_column_starts(columns({72, 320}, 6), {}));
  EXPECT_FALSE(has_two_column_starts(columns({72, 320, 560}, 6), {}));
  EXPECT_FALSE(has_two_column_starts(columns({72}, 12), {}));
  // Seven spans are too few.
  auto seven = columns({72, 320}, 4);
  seven.pop_back();
  EXPECT_FALSE(has_two_column_starts(seven, {}));
  // A span starting within 10 of the previous right edge continues a segment.
  auto joined = columns({72, 320}, 6);
  for (int r = 0; r < 6; ++r) joined.push_back(at("more", 282, 700.0f - 20.0f * static_cast<float>(r), 20));
  EXPECT_TRUE(has_two_column_starts(joined, {}));
}

// Rows 12 apart of a left text (50-290) and a right text (320-560).
std::vector<TextSpan> prose(int rows, std::size_t left_chars, std::size_t right_chars, float scale = 1.0f) {
  std::vector<TextSpan> out;
  for (int r = 0; r < rows; ++r) {
    const float y = 700.0f - 12.0f * static_cast<float>(r);
    out.push_back(at(std::string(left_chars, 'a'), 50 * scale, y, 240 * scale));
    out.push_back(at(std::string(right_chars, 'b'), 320 * scale, y, 240 * scale));
  }
  return out;
}

TEST(PageLayoutTests, TwoColumnProse) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    bool expected;
  };
  const Case cases[] = {
      {"20 rows of long text", prose(20, 30, 30), true},
      {"20 rows of short balanced text", prose(20, 10, 10), true},
      {"short text, right side too thin", prose(20, 16, 3), false},
      {"11 rows", prose(11, 30, 30), false},
      {"199 wide", prose(20, 30, 30, 199.0f / 510.0f), false},
      {"gaps fewer than 16", prose(15, 30, 30), false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_two_column_prose(c.spans, 300), c.expected) << c.name;
  // Spans far from the reference x are not looked at.
  EXPECT_FALSE(looks_like_two_column_prose(prose(20, 30, 30), 300 + 6000));
}

TEST(PageLayoutTests, RowOrder) {
  auto spans = testing::numbered({at("b", 200, 700.4f), at("c", 50, 690), at("a", 100, 699.6f), at("d", 150, 690)});
  order_page_spans_by_rows(spans);
  std::vector<std::string> got;
  for (const auto& s : spans) got.push_back(s.text);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// The row order as its comparator states it, stably sorted.
std::vector<std::uint64_t> row_order_by_comparator(const std::vector<TextSpan>& spans) {
  std::vector<std::size_t> all(spans.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<float> line_ys = order_spans_by_rotation(spans, all);
  std::stable_sort(all.begin(), all.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = span_order_key(0.0f, line_ys[a], spans[a].bbox.x);
    const auto kb = span_order_key(0.0f, line_ys[b], spans[b].bbox.x);
    if (auto c = compare_span_order_keys(ka, kb); c != 0) return c < 0;
    return platform::compare_f32_nan_greatest(spans[b].bbox.y, spans[a].bbox.y) < 0;
  });
  std::vector<std::uint64_t> out;
  for (const std::size_t i : all) out.push_back(spans[i].sequence);
  return out;
}

TEST(PageLayoutTests, RowOrderMatchesItsComparator) {
  // Ties in band, x and y, signed zeros, NaN and infinities: the integer
  // keys give the comparator's stable order.
  testing::RandomPages pages(207);
  for (int round = 0; round < 400; ++round) {
    std::vector<TextSpan> spans = pages.page(1 + pages.below(round % 50 == 0 ? 3000 : 60), round % 3 == 0 ? 30 : 5);
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
    const auto expected = row_order_by_comparator(spans);
    order_page_spans_by_rows(spans);
    std::vector<std::uint64_t> got;
    for (const auto& s : spans) got.push_back(s.sequence);
    ASSERT_EQ(got, expected) << "round " << round;
    // Its own output again, whose keys mostly come in order already.
    const auto again = row_order_by_comparator(spans);
    order_page_spans_by_rows(spans);
    got.clear();
    for (const auto& s : spans) got.push_back(s.sequence);
    ASSERT_EQ(got, again) << "round " << round << ", again";
  }
}

TEST(PageLayoutTests, RowOrderOfPagesOneSwapFromOrderMatchesItsComparator) {
  // Pages in row order but for one pair of neighbours swapped, the pair
  // tied in line key and x (so y tells them), tied in key alone, or of two
  // keys; among them NaN, infinities and signed zeros in x and y.
  testing::RandomPages pages(211);
  std::size_t swapped = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<TextSpan> spans = pages.page(2 + pages.below(80), round % 2 == 0 ? 25 : 3);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (pages.chance(20)) spans[i].bbox.x = pages.pick({0.0f, -0.0f, testing::kNaN});
      if (pages.chance(10)) spans[i].bbox.y = pages.pick({700.0f, -0.0f, testing::kNaN});
    }
    order_page_spans_by_rows(spans);
    for (std::size_t at = 0; at + 1 < spans.size(); at += 1 + pages.below(5)) {
      std::vector<TextSpan> page = spans;
      std::swap(page[at], page[at + 1]);
      for (std::size_t i = 0; i < page.size(); ++i) page[i].sequence = i;
      const auto expected = row_order_by_comparator(page);
      swapped += expected[at] != at;
      order_page_spans_by_rows(page);
      std::vector<std::uint64_t> got;
      for (const auto& s : page) got.push_back(s.sequence);
      ASSERT_EQ(got, expected) << "round " << round << ", swapped at " << at;
    }
  }
  EXPECT_GT(swapped, 1000u);  // most swaps put a pair out of order
}

TEST(PageLayoutTests, RowOrderMatchesItsComparatorAroundTheRadixSize) {
  // Long pages are sorted digit by digit: both sides of that length, with
  // ties and odd geometry, give the comparator's stable order.
  testing::RandomPages pages(209);
  for (const std::size_t n : {kRadixSortFrom - 1, kRadixSortFrom, kRadixSortFrom + 7}) {
    std::vector<TextSpan> spans = pages.page(n, 20);
    for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
    const auto expected = row_order_by_comparator(spans);
    order_page_spans_by_rows(spans);
    std::vector<std::uint64_t> got;
    for (const auto& s : spans) got.push_back(s.sequence);
    ASSERT_EQ(got, expected) << n << " spans";
  }
  // Rows listed left to right, every seventh right to left, alternate
  // spans a little raised: runs of one row mostly come in order already.
  std::vector<TextSpan> grid;
  for (int r = 0; r < 130; ++r) {
    for (int c = 0; c < 130; ++c) {
      const int column = r % 7 == 0 ? 129 - c : c;
      grid.push_back(at("w", 20.0f * static_cast<float>(column), 700 - 10.0f * static_cast<float>(r) + 0.5f * (c % 2)));
    }
  }
  ASSERT_GE(grid.size(), kRadixSortFrom);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i].sequence = i;
  const auto expected = row_order_by_comparator(grid);
  order_page_spans_by_rows(grid);
  std::vector<std::uint64_t> got;
  for (const auto& s : grid) got.push_back(s.sequence);
  ASSERT_EQ(got, expected);
  // Its own output again, whose keys mostly come in order already.
  const auto again = row_order_by_comparator(grid);
  order_page_spans_by_rows(grid);
  got.clear();
  for (const auto& s : grid) got.push_back(s.sequence);
  ASSERT_EQ(got, again);
}

TEST(PageLayoutTests, RowOrderOfPagesDrawnInAFewPassesMatchesItsComparator) {
  // Columns drawn one after the other, top to bottom: as many passes over
  // the page's height as the merge of runs takes and one more, the columns'
  // rows level or a little apart (so that rows of two passes share a band
  // and tie in key), and the passes' words at the same x or not (so that
  // y, then the list order, tells them), either side of the radix length.
  for (const std::size_t rows : {std::size_t{40}, kRadixSortFrom / 3})
    for (const int passes : {2, 3, 4, 5})
      for (const float lift : {0.0f, 0.4f, 6.0f})
        for (const float stagger : {0.0f, 100.0f}) {
          std::vector<TextSpan> page;
          for (int pass = 0; pass < passes; ++pass)
            for (std::size_t r = 0; r < rows; ++r)
              page.push_back(at("w", 36 + stagger * static_cast<float>(pass),
                                700 - 12.0f * static_cast<float>(r) + lift * static_cast<float>(pass % 2), 8));
          for (std::size_t i = 0; i < page.size(); ++i) page[i].sequence = i;
          const auto expected = row_order_by_comparator(page);
          order_page_spans_by_rows(page);
          std::vector<std::uint64_t> got;
          for (const auto& s : page) got.push_back(s.sequence);
          ASSERT_EQ(got, expected) << rows << " rows, " << passes << " passes, lift " << lift << ", stagger "
                                   << stagger;
        }
}

TEST(PageLayoutTests, RowOrderOfPagesOnBaselinesMatchesItsComparator) {
  // Rows each on one baseline, standing apart, drawn row by row left to
  // right (the page order's own output): as they are, and with a few edits
  // that keep the row order or break it: neighbours swapped, a word at the
  // x of the one before, x of -0, +0, NaN or +inf, a y not finite, a row
  // drawn late, a word a little off its baseline; short pages and pages
  // long enough to be read ahead.
  testing::RandomPages pages(213);
  for (int round = 0; round < 300; ++round) {
    const std::size_t rows = 1 + pages.below(round % 25 == 0 ? 400 : 20);
    const std::size_t columns = 1 + pages.below(round % 25 == 0 ? 20 : 8);
    std::vector<TextSpan> page;
    float y = 700;
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        const float size = pages.pick({2, 2.5f, 8});
        page.push_back(testing::make_span({"w", 20.0f * static_cast<float>(c), y, 4, size, size}));
      }
      y -= pages.pick({10.0f, 12.0f, 14.0f});
    }
    const std::size_t edits = round % 3 == 0 ? 0 : 1 + pages.below(3);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = pages.below(page.size());
      switch (pages.below(6)) {
        case 0:
          if (at + 1 < page.size()) std::swap(page[at], page[at + 1]);
          break;
        case 1:
          page[at].bbox.x = at > 0 ? page[at - 1].bbox.x : 0.0f;
          break;
        case 2:
          page[at].bbox.x = pages.pick({-0.0f, 0.0f, kNaN, testing::kInf});
          break;
        case 3:
          page[at].bbox.y = pages.pick({kNaN, testing::kInf, -testing::kInf});
          break;
        case 4:
          std::rotate(page.begin() + static_cast<std::ptrdiff_t>(at),
                      page.begin() + static_cast<std::ptrdiff_t>(at) + 1, page.end());
          break;
        default:
          page[at].bbox.y += pages.pick({-0.25f, 0.25f});
          break;
      }
    }
    for (std::size_t i = 0; i < page.size(); ++i) page[i].sequence = i;
    const auto expected = row_order_by_comparator(page);
    order_page_spans_by_rows(page);
    std::vector<std::uint64_t> got;
    for (const auto& s : page) got.push_back(s.sequence);
    ASSERT_EQ(got, expected) << "round " << round << ", " << edits << " edits";
  }
}

TEST(PageLayoutTests, HostileInputs) {
  testing::RandomPages pages(208);
  std::vector<TextSpan> odd = pages.page(100000, 30);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i)
    baseline.push_back(at("w", static_cast<float>((i * 7919) % 100000), 700, 8));
  for (auto* spans : {&odd, &baseline}) {
    rows_share_left_edge(*spans, {});
    has_two_column_starts(*spans, {});
    looks_like_two_column_prose(*spans, 300);
    auto copy = *spans;
    order_page_spans_by_rows(copy);
    ASSERT_EQ(copy.size(), spans->size());
  }
  auto copy = baseline;
  order_page_spans_by_rows(copy);
  EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end(),
                             [](const TextSpan& a, const TextSpan& b) { return a.bbox.x < b.bbox.x; }));
  std::vector<TextSpan> nan_y = {at("n", 10, kNaN), at("a", 10, 700)};
  order_page_spans_by_rows(nan_y);
  EXPECT_EQ(nan_y.size(), 2u);
}

}  // namespace
}  // namespace pdf_kolim
