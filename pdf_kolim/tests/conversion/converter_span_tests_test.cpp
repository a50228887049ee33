#include <gtest/gtest.h>

#include <vector>

#include "pipeline/converters/span_tests.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kNaN;
using testing::make_span;

TextSpan sized(std::string text, float x, float width, float size) { return make_span({std::move(text), x, 0, width, 10, size}); }

float body_size(const std::vector<float>& sizes, bool enabled = true) {
  std::vector<OrderedSpan> spans;
  for (const float s : sizes) spans.push_back(make_ordered_span(sized("w", 0, 10, s), spans.size(), OrderSource::Simple));
  std::vector<const OrderedSpan*> refs;
  for (const auto& s : spans) refs.push_back(&s);
  return estimate_body_font_size(refs, enabled);
}

TEST(ConverterSpanTestsTest, EstimateBodyFontSize) {
  EXPECT_EQ(body_size({8, 8, 8, 10}), 10.0F);  // sizes under 9 do not count
  EXPECT_EQ(body_size({10, 10, 11, 11}), 10.0F);  // a tie goes to the smaller size
  EXPECT_EQ(body_size({14, 14, 9}), 12.0F);   // capped at 12
  EXPECT_EQ(body_size({10.5F, 10.4F, 10.6F}), 10.5F);
  EXPECT_EQ(body_size({8, 7}), 12.0F);
  EXPECT_EQ(body_size({}), 12.0F);
  EXPECT_EQ(body_size({10, 10}, false), 12.0F);
  EXPECT_EQ(body_size({kNaN, kNaN, 10}), 0.0F);  // NaN sizes count, in bucket 0
  EXPECT_EQ(body_size({10.25F, 10.25F, 10}), 10.5F);  // half a bucket rounds up
  EXPECT_EQ(body_size({10.2F, 10.2F, 10.5F}), 10.0F);
  EXPECT_EQ(body_size({10, 200}), 10.0F);          // a tie with a very large size too
  EXPECT_EQ(body_size({200, 200, 10}), 12.0F);
  EXPECT_EQ(body_size({11, 11, 10, 10}), 10.0F);  // the smaller size catching up takes a tie
  EXPECT_EQ(body_size({10, 11, 11}), 11.0F);      // the larger size pulling ahead
  // Runs of one size, between sizes of other buckets and after a NaN.
  EXPECT_EQ(body_size({10.25F, 10.25F, 10, 10, 10}), 10.0F);
  EXPECT_EQ(body_size({kNaN, 10, 10, kNaN, kNaN, kNaN}), 0.0F);
  EXPECT_EQ(body_size({kNaN, 11, 11, 10.5F, 10.5F, 10.5F}), 10.5F);
  // A run counts every span in it, split runs add up, and so do runs of a
  // very large size.
  EXPECT_EQ(body_size({11, 10, 10, 10, 11, 11}), 10.0F);
  EXPECT_EQ(body_size({10, 10, 11, 11, 11, 10, 10}), 10.0F);
  EXPECT_EQ(body_size({200, 200, 200, 10, 10}), 12.0F);
  EXPECT_EQ(body_size({10, 8, 10, 11, 11, 11}), 11.0F);
}

TEST(ConverterSpanTestsTest, NeedsSpaceBetweenSpans) {
  struct Case {
    TextSpan prev, next;
    bool space;
    const char* what;
  };
  const Case cases[] = {
      {sized("foo", 0, 20, 10), sized("bar", 21, 20, 10), false, "gap 1.0 <= 1.5"},
      {sized("foo", 0, 20, 10), sized("bar", 22, 20, 10), true, "gap 2.0"},
      {sized("日本", 0, 20, 10), sized("語", 30, 10, 10), false, "CJK after CJK"},
      {sized("日本", 0, 20, 10), sized("語", -300, 10, 10), false, "CJK after CJK on a new line"},
      {sized("日本", 0, 20, 10), sized("\uFF1D", 30, 10, 10), false, "a sign after CJK"},
      {sized("\u00D7", 0, 20, 10), sized("日", 30, 10, 10), false, "CJK after a sign"},
      {sized("x", 0, 20, 10), sized("日", 22, 10, 10), true, "CJK after a letter"},
      {sized("日本", 0, 20, 10), sized("x", 30, 10, 10), true, "a letter after CJK"},
      {sized("x日", 0, 20, 10), sized("語", 30, 10, 10), false, "CJK after CJK that follows a letter"},
      {sized("日本", 0, 20, 10), sized("語x", 30, 10, 10), false, "CJK before a letter after CJK"},
      {sized("456", 300, 20, 10), sized("123", 0, 20, 10), false, "digits wrapped far left"},
      {sized("word", 300, 20, 10), sized("abc", 0, 20, 10), true, "letters wrapped far left"},
      {sized("\u05E9\u05DC", 300, 20, 10), sized("\u05D5", 250, 20, 10), false, "right-to-left run to the left"},
      {sized("", 0, 20, 10), sized("a", 30, 10, 10), true, "empty text"},
      {sized("foo", 0, 20, 10), sized("bar", 21.5F, 20, 10), false, "gap just at the slack"},
      {sized("foo", 0, 20, 0.5F), sized("bar", 20.1F, 20, 0.5F), false, "tiny sizes take the slack of 1"},
      {sized("foo", 0, 20, 0.5F), sized("bar", 20.2F, 20, 0.5F), true, "tiny sizes past the slack of 1"},
      {sized("foo", 0, 20, kNaN), sized("bar", 21, 20, 10), false, "a size that is no number"},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_space_between_spans(c.prev, c.next), c.space) << c.what;

  TextSpan turned = sized("a", 21, 10, 10);
  turned.rotation_degrees = 90;
  EXPECT_TRUE(needs_space_between_spans(sized("foo", 0, 20, 10), turned));
}

TEST(ConverterSpanTestsTest, IsSuperscriptReference) {
  TextSpan word = sized("word", 0, 20, 10);
  word.font_name = "Body";
  auto mark = [](float size, float x, std::string font) {
    TextSpan s = sized("12", x, 6, size);
    s.font_name = std::move(font);
    return s;
  };
  EXPECT_TRUE(is_superscript_reference(word, mark(7, 21, "Small")));
  EXPECT_FALSE(is_superscript_reference(word, mark(9, 21, "Small")));   // 9 >= 8.5
  EXPECT_FALSE(is_superscript_reference(word, mark(7, 21, "Body")));    // same font
  EXPECT_FALSE(is_superscript_reference(word, mark(7, 20.2F, "Small")));  // gap not above 0.5
  TextSpan italic = mark(7, 21, "Small");
  italic.is_italic = true;
  EXPECT_FALSE(is_superscript_reference(word, italic));
  TextSpan upper = word;
  upper.text = "WORD";
  EXPECT_FALSE(is_superscript_reference(upper, mark(7, 21, "Small")));  // last letter not lower case
  TextSpan short_word = word;
  short_word.text = "a b";
  EXPECT_FALSE(is_superscript_reference(short_word, mark(7, 21, "Small")));
  TextSpan range = mark(7, 21, "Small");
  range.text = " 3\u20135";
  EXPECT_TRUE(is_superscript_reference(word, range));
  range.text = "-3";
  EXPECT_FALSE(is_superscript_reference(word, range));  // the run must start with a digit
}

ExtractedTable table_with_cells(std::vector<TableCell> cells, std::optional<Rect> box = std::nullopt) {
  ExtractedTable t;
  t.rows.push_back(TableRow{std::move(cells), false});
  t.bbox = box;
  return t;
}

TEST(ConverterSpanTestsTest, FindTableForSpan) {
  OrderedSpan inside = make_ordered_span(at("x", 500, 500), 0, OrderSource::Simple);
  inside.span.mcid = 7;

  TableCell listed;
  listed.mcids = {7};
  TableCell other_ids;
  other_ids.mcids = {8};
  other_ids.spans = {at("x", 500, 500)};  // would overlap, but ids decide
  const Rect box{0, 0, 100, 100};
  const std::vector<ExtractedTable> by_id = {table_with_cells({other_ids}, Rect{490, 490, 30, 30}),
                                             table_with_cells({listed}, box)};
  EXPECT_EQ(find_table_for_span(inside, by_id), std::optional<std::size_t>(1));
  EXPECT_EQ(find_table_for_span(inside, std::span(by_id).first(1)), std::nullopt);

  // Without an mcid the span is matched by overlap with the cell spans on its line.
  OrderedSpan plain = make_ordered_span(at("x", 100, 50, 20), 0, OrderSource::Simple);
  TableCell overlapping;
  overlapping.spans = {at("y", 105, 52, 20)};
  const std::vector<ExtractedTable> geometric = {table_with_cells({overlapping})};
  EXPECT_EQ(find_table_for_span(plain, geometric), std::optional<std::size_t>(0));
  overlapping.spans = {at("y", 112, 50, 20)};  // overlap 8 of 20
  EXPECT_EQ(find_table_for_span(plain, std::vector{table_with_cells({overlapping})}), std::nullopt);

  // Tables with a box but no cell spans are tried last, by the origin within 2 units.
  TableCell boxed;
  boxed.bbox = Rect{90, 40, 20, 20};
  const std::vector<ExtractedTable> boxes = {table_with_cells({TableCell{}}, Rect{101.5F, 0, 10, 10}),
                                             table_with_cells({boxed}, Rect{80, 30, 40, 40}),
                                             table_with_cells({TableCell{}}, Rect{98.5F, 48.5F, 1, 1})};
  EXPECT_EQ(find_table_for_span(plain, boxes), std::optional<std::size_t>(1));
  EXPECT_EQ(find_table_for_span(plain, std::span(boxes).last(1)), std::optional<std::size_t>(0));
  ExtractedTable no_rows;
  no_rows.bbox = Rect{99, 49, 1, 1};
  EXPECT_EQ(find_table_for_span(plain, std::vector{no_rows}), std::optional<std::size_t>(0));
  no_rows.bbox.reset();
  EXPECT_EQ(find_table_for_span(plain, std::vector{no_rows}), std::nullopt);
}

// The page lookup gathers each table once; its answer must be the
// table-by-table test's for every kind of table and span.
TEST(ConverterSpanTestsTest, TableLookupAnswersLikeTheTableByTableTest) {
  std::uint64_t seed = 12345;
  const auto next = [&](std::uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  const auto coord = [&] { return next(10) == 0 ? kNaN : static_cast<float>(next(60)); };
  std::size_t found = 0, boxed = 0;
  // Every other round the cells carry no spans or ids: only the boxes decide.
  for (int round = 0; round < 800; ++round) {
    const bool boxes_only = round % 2 == 1;
    std::vector<ExtractedTable> tables(next(4));
    for (ExtractedTable& t : tables) {
      if (next(4) != 0) t.bbox = Rect{coord(), coord(), static_cast<float>(next(40)), static_cast<float>(next(40))};
      for (std::uint64_t r = next(3); r > 0; --r) {
        TableRow& row = t.rows.emplace_back();
        for (std::uint64_t c = next(3); c > 0; --c) {
          TableCell& cell = row.cells.emplace_back();
          if (next(3) == 0 && !boxes_only) cell.mcids.push_back(static_cast<std::uint32_t>(next(5)));
          for (std::uint64_t k = boxes_only ? 0 : next(3); k > 0; --k) cell.spans.push_back(at("c", coord(), coord(), coord()));
          if (next(2) == 0) cell.bbox = Rect{coord(), coord(), static_cast<float>(next(20)), static_cast<float>(next(20))};
        }
      }
    }
    const TableLookup lookup(tables);
    for (int k = 0; k < 20; ++k) {
      OrderedSpan s = make_ordered_span(at("s", coord(), coord(), coord()), 0, OrderSource::Simple);
      s.span.font_size = next(5) == 0 ? kNaN : static_cast<float>(next(20));
      if (next(2) == 0) s.span.mcid = static_cast<std::uint32_t>(next(5));
      const auto expected = find_table_for_span(s, tables);
      EXPECT_EQ(lookup.find(s.span), expected) << "round " << round << " span " << k;
      found += expected.has_value();
      boxed += boxes_only && expected.has_value();
    }
  }
  EXPECT_GT(found, 500U);  // the cases reach every road, not only "no table"
  EXPECT_GT(boxed, 200U);
}

}  // namespace
}  // namespace pdf_kolim
