// Line statistics, two-column order and the small predicates the page
// passes share; restoring a path drawing state, the fallback object of a
// failed lookup and the object numbers of a document.
#include "document/spans/page_pass_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "document/passes/column_region.h"
#include "document/passes/span_index_sets.h"
#include "font_dict_builder.h"
#include "pdf_kolim/cache.h"
#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/object_fallback.h"
#include "pdf_kolim/table.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::make_span;

// Spans whose top edges are `tops` (height 10).
std::vector<TextSpan> with_tops(std::vector<float> tops) {
  // The box starts at t - 10 and is 10 high, which puts its top edge at t. Every span holds two
  // characters at x 0, so only the tops tell lines apart.
  std::vector<TextSpan> spans;
  for (float t : tops) spans.push_back(make_span({"ab", 0, t - 10, 10, 10}));
  return spans;
}

// Tops 100 and 100.5 fall on one line and 112 on another, so three spans of two characters average
// 6 / 2 = 3 per line. An empty selection gives zeros instead of dividing by no lines. For
// count_distinct_line_tops, the tops 10, 11.5 and 13 give 2: equal steps of 1.5 do not chain into
// one line.
TEST(LineStatistics, CountsAndExtent) {
  const auto lines = with_tops({100, 100.5f, 112});
  const std::vector<std::size_t> all{0, 1, 2};
  EXPECT_EQ(count_distinct_lines(lines, all, 10), 2u);
  EXPECT_EQ(count_distinct_lines(lines, std::vector<std::size_t>{1}, 10), 1u);
  EXPECT_EQ(average_chars_per_line(lines, all, 10), (std::pair<float, float>{3.0f, 0.0f}));
  EXPECT_EQ(average_chars_per_line(lines, {}, 10), (std::pair<float, float>{0.0f, 0.0f}));

  // Distinct tops and the width of a group are the column passes' own.
  EXPECT_EQ(count_distinct_line_tops(with_tops({10, 11.5f, 13}), all), 2u);
  EXPECT_EQ(count_distinct_line_tops(with_tops({10}), std::vector<std::size_t>{0}), 1u);
  const std::vector<TextSpan> wide{make_span({"a", 10, 0, 5, 10}), make_span({"b", 30, 0, 10, 10})};
  // The width runs from the smallest left edge to the largest right edge, gap included: 30 + 10 -
  // 10 = 30.
  EXPECT_EQ(span_set_width(wide, std::vector<std::size_t>{0, 1}), 30.0f);
  EXPECT_EQ(span_set_width(wide, {}), 0.0f);
}

// The split is at x 300. The footer spans 100 to 500, so it belongs to neither column, and at y 60
// it lies below both. The input is shuffled so that the expected order cannot come from the list
// order.
TEST(TwoColumnOrder, FooterBelowBothColumnsGoesLast) {
  std::vector<TextSpan> spans{make_span({"R1", 320, 700, 200, 10}), make_span({"footer", 100, 60, 400, 10}),
                              make_span({"L1", 50, 700, 200, 10}),  make_span({"L2", 50, 680, 200, 10}),
                              make_span({"R2", 320, 680, 200, 10})};
  std::vector<TextSpan> out;
  flush_column_region(300, spans, out);
  std::vector<std::string> order;
  for (const TextSpan& s : out) order.push_back(s.text);
  EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "R1", "R2", "footer"}));
}

TEST(SmallPredicates, Table) {
  struct Case {
    const char* text;
    bool grouped;
  };
  // Groups need not have three digits, as "12,34,56" shows, but a comma is required and needs
  // digits on both sides. A dot does not count as a separator.
  for (const Case& c : std::vector<Case>{{"1,234", true}, {"12,34,56", true}, {"1234", false}, {",123", false},
                                         {"12,", false}, {"1.234", false}, {"1,", false}}) {
    EXPECT_EQ(is_comma_grouped_number(c.text), c.grouped) << c.text;
  }
  // The threshold is the first argument and the value the second. NaN fails both predicates, so
  // neither may be replaced by the negation of the other.
  const float nan = std::nanf("");
  EXPECT_TRUE(below_threshold(5, 4.9f));
  EXPECT_TRUE(at_or_above_threshold(5, 5));
  EXPECT_FALSE(below_threshold(5, nan) || at_or_above_threshold(5, nan));
}

// The left operand is applied first. Moving by 10 and then doubling gives an offset of 20, while
// doubling first leaves it at 10.
TEST(MatrixProduct, FirstThenSecond) {
  const Matrix translate{1, 0, 0, 1, 10, 0}, scale{2, 0, 0, 2, 0, 0};
  EXPECT_EQ(Matrix::multiply(translate, scale), (Matrix{2, 0, 0, 2, 20, 0}));
  EXPECT_EQ(Matrix::multiply(scale, translate), (Matrix{2, 0, 0, 2, 10, 0}));
}

// A table without rows leaves just the line feeds: two after existing text, but one when the
// output is still empty, as there is nothing to set it apart from.
TEST(TableBlock, BlankLineBeforeAndLineFeedAfter) {
  ExtractedTable empty;
  std::string out = "text";
  append_table_block(out, empty);
  EXPECT_EQ(out, "text\n\n");
  std::string none;
  append_table_block(none, empty);
  EXPECT_EQ(none, "\n");
}


// The restored matrix, colours, width and styles must all reach the next painted path. The return
// value is the line cap after mapping, not the raw one.
TEST(PathStateRestore, SavedStateBecomesCurrent) {
  PathExtractor ex;
  const PathGraphicsState saved{Matrix{2, 0, 0, 2, 5, 6}, Rgb{1, 0, 0}, Rgb{0, 1, 0}, 3.0f, 2, 7};
  EXPECT_EQ(ex.restore_state(saved), 2);
  ex.move_to(0, 0);
  ex.line_to(1, 0);
  ex.paint_path(true, true);
  ASSERT_EQ(ex.paths().size(), 1u);
  const ExtractedPath& path = ex.paths()[0];
  EXPECT_EQ(path.operations.back().values[0], 7.0f);  // 2 x 1 + 5
  EXPECT_EQ(path.operations.back().values[1], 6.0f);
  EXPECT_EQ(path.stroke_color, (Rgb{1, 0, 0}));
  EXPECT_EQ(path.fill_color, (Rgb{0, 1, 0}));
  EXPECT_EQ(path.stroke_width, 6.0f);  // 3 x sqrt(det 4)
  EXPECT_EQ(path.line_cap, 2);
  EXPECT_EQ(path.line_join, 0);  // 7 is no join style
  // Cap and join values outside 1 and 2 read as 0.
  for (const auto& [cap, mapped] : std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0, 0}, {1, 1}, {3, 0}, {255, 0}}) {
    PathGraphicsState s;
    s.line_cap = cap;
    // The cast makes gtest print the cap as a number; a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(ex.restore_state(s), mapped) << int(cap);
  }
  // Q on the bottom entry keeps it and makes it current again.
  ex.restore_state();
  EXPECT_EQ(ex.ctm(), Matrix{});
}

// The error is dropped and the object passed in comes back unchanged, even when it is a null
// object.
TEST(ObjectFallback, FailureGivesTheObjectInHand) {
  const Object held = Object::integer(42);
  EXPECT_EQ(object_or_fallback(held, PdfError::parse(0, "lookup failed")), held);
  EXPECT_EQ(object_or_fallback(Object(), PdfError::invalid_pdf("x")), Object());
}

// The result joins the cross-reference table with the object cache. Object 3 is in both and must
// appear once, while 40 and 4 exist only in the cache. Object 4 is stored with generation 2, yet
// only its number is listed.
TEST(ObjectNumbers, TableAndCacheAscendingEachOnce) {
  auto doc = testing::document_with({{5, "<< /A 1 >>"}, {3, "42"}});
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->load_object(ObjectRef{3, 0}));  // cached and listed: still once
  lock_or_recover(doc->object_cache())->insert(ObjectRef{40, 0}, Object::integer(1));
  lock_or_recover(doc->object_cache())->insert(ObjectRef{4, 2}, Object::integer(2));
  std::vector<std::uint32_t> expected;
  for (const auto& [number, entry] : doc->xref()) expected.push_back(number);
  expected.push_back(4);
  expected.push_back(40);
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(doc->object_numbers(), expected);
  // The expected list is built from the document's own table, so this checks that the table really
  // holds the objects the test relies on.
  for (std::uint32_t n : {1u, 2u, 3u, 4u, 5u, 40u}) EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), n)) << n;
}

}  // namespace
}  // namespace pdf_kolim
