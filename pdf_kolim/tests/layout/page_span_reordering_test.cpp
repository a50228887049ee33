// Page span reorderings: vertical CJK text, journal sidebars, two columns
// at a known gutter, right-to-left lines and their cluster reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/passes/cjk_vertical_text.h"
#include "document/passes/column_region.h"
#include "document/passes/column_split_order.h"
#include "document/passes/rtl_clusters.h"
#include "document/passes/rtl_lines.h"
#include "document/passes/sidebar_column.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// Hebrew letters alef, bet, gimel, dalet; qamats (a point).
const std::string kAlef = "\xD7\x90", kBet = "\xD7\x91", kGimel = "\xD7\x92", kDalet = "\xD7\x93";
const std::string kQamats = "\xD6\xB8";
// Arabic beh, yeh, teh, kaf, alef.
const std::string kBeh = "\xD8\xA8", kYeh = "\xD9\x8A", kTeh = "\xD8\xAA", kKaf = "\xD9\x83", kArAlef = "\xD8\xA7";
const std::string kPlaceholder = "\xEF\xA3\xBF";

TEST(RtlClusters, ReverseKeepsMarksBehindTheirBase) {
  struct Case {
    std::string input, expected;
  };
  const Case cases[] = {
      {kAlef + kQamats + kBet, kBet + kAlef + kQamats},
      {kQamats + kAlef, kAlef + kQamats},  // a leading mark stands alone
      {kAlef + kQamats + kQamats, kAlef + kQamats + kQamats},
      {"", ""},
      {"ab c", "c ba"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reverse_rtl_clusters(c.input), c.expected);
    EXPECT_EQ(reverse_char_clusters(c.input), c.expected);
  }
}

TEST(RtlClusters, ReorderArabicWordsKeepsNumbersReadable) {
  const std::string word1 = kBeh + kYeh + kTeh;  // logical order
  const std::string word2 = kKaf + kTeh + kArAlef + kBeh;
  auto visual = [](const std::string& logical) { return reverse_rtl_clusters(logical); };
  // As drawn, left to right: word2 reversed, the number as printed, word1 reversed.
  const std::string drawn = visual(word2) + " 12.5 " + visual(word1);
  EXPECT_EQ(reverse_rtl_clusters(reorder_arabic_words(drawn)), word1 + " 12.5 " + word2);
  EXPECT_EQ(reorder_arabic_words(visual(word1) + kPlaceholder + "34"), visual(word1) + kPlaceholder + "43");
  // Unchanged: no blank; Hebrew letters; mostly Latin letters.
  EXPECT_EQ(reorder_arabic_words(word1 + "12"), word1 + "12");
  EXPECT_EQ(reorder_arabic_words(kAlef + kBet + " 12"), kAlef + kBet + " 12");
  EXPECT_EQ(reorder_arabic_words(kBeh + " abc 12"), kBeh + " abc 12");
}

// One glyph span per CJK character, columns at the given x, top down.
std::vector<TextSpan> vertical_page(const std::vector<float>& columns, int per_column) {
  const std::string glyphs[] = {"\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B",
                                "\xE4\xBA\x94", "\xE5\x85\xAD", "\xE4\xB8\x83", "\xE5\x85\xAB"};
  std::vector<TextSpan> out;
  int n = 0;
  for (const float x : columns)
    for (int r = 0; r < per_column; ++r) out.push_back(at(glyphs[n++ % 8], x, 700.0f - 12.0f * r, 10));
  return out;
}

TEST(CjkVerticalText, ColumnsRightToLeftTopDown) {
  // Drawn left column first; read right column first.
  auto spans = vertical_page({470, 500}, 4);
  const auto text = regroup_cjk_glyph_spans(spans);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, spans[4].text + spans[5].text + spans[6].text + spans[7].text + spans[0].text + spans[1].text +
                       spans[2].text + spans[3].text);
  spans.pop_back();
  EXPECT_FALSE(regroup_cjk_glyph_spans(spans).has_value()) << "7 spans";
  // One horizontal line of glyphs.
  std::vector<TextSpan> line;
  for (int i = 0; i < 8; ++i) line.push_back(at("\xE4\xB8\x80", 100.0f + 12.0f * i, 700, 10));
  EXPECT_FALSE(regroup_cjk_glyph_spans(line).has_value());
  // Latin text outweighing the CJK glyphs.
  auto mixed = vertical_page({470, 500}, 4);
  mixed.push_back(at(std::string(20, 'a'), 100, 100, 200));
  EXPECT_FALSE(regroup_cjk_glyph_spans(mixed).has_value());
}

TEST(CjkVerticalText, VerticalNeighboursMustOutnumberTwiceTheHorizontal) {
  // Columns whose glyphs' nearest neighbours are above or below, and a row
  // of 3 glyphs whose nearest neighbours are beside them.
  auto page = [](int second_column) {
    auto spans = vertical_page({500}, 3);
    for (auto& s : vertical_page({470}, second_column)) spans.push_back(s);
    for (int i = 0; i < 3; ++i) spans.push_back(at("\xE4\xB8\x80", 100.0f + 12.0f * i, 100, 10));
    return spans;
  };
  EXPECT_FALSE(regroup_cjk_glyph_spans(page(3)).has_value()) << "6 vertical, 3 horizontal";
  EXPECT_TRUE(regroup_cjk_glyph_spans(page(4)).has_value()) << "7 vertical, 3 horizontal";
}

// A journal page: an optional full-width title, 22 body lines from x 200
// and a narrow sidebar at x 40 whose lines sit between the body lines.
std::vector<TextSpan> journal_page(std::vector<std::string> sidebar, bool title) {
  std::vector<TextSpan> out;
  if (title) out.push_back(at("Title", 40, 760, 500));
  for (int i = 0; i < 22; ++i) out.push_back(at("body " + std::to_string(i), 200, 700.0f - 15.0f * i, 360));
  for (std::size_t i = 0; i < sidebar.size(); ++i)
    out.push_back(at(sidebar[i], 40, 707.5f - 15.0f * static_cast<float>(i), 100));
  return out;
}

TEST(SidebarColumn, MetadataColumnGoesLast) {
  const std::vector<std::string> meta = {"Received: 1 May", "OPEN ACCESS", "line", "line", "line", "line", "line",
                                         "line"};
  const auto page = journal_page(meta, true);
  const auto reordered = reorder_multi_column_spans(page);
  ASSERT_TRUE(reordered.has_value());
  std::vector<std::string> expected = {"Title"};
  for (int i = 0; i < 22; ++i) expected.push_back("body " + std::to_string(i));
  expected.insert(expected.end(), meta.begin(), meta.end());
  EXPECT_EQ(texts_of(*reordered), expected);

  auto one_keyword = meta;
  one_keyword[1] = "Journal";
  EXPECT_FALSE(reorder_multi_column_spans(journal_page(one_keyword, true)).has_value());
  auto small = journal_page(meta, false);
  small.resize(29);
  EXPECT_FALSE(reorder_multi_column_spans(small).has_value()) << "29 spans";
}

TEST(SidebarColumn, NaNEdgesLeaveThePageExtent) {
  // A box's NaN edge is passed over by the page's extent, wherever the box
  // is listed: the sidebar is still found, and still goes last.
  const std::vector<std::string> meta = {"Received: 1 May", "OPEN ACCESS", "line", "line", "line", "line", "line",
                                         "line"};
  struct Case {
    const char* name;
    Rect box;
  };
  const Case cases[] = {{"NaN x", {kNaN, 400, 50, 10}},
                        {"NaN width", {300, 400, kNaN, 10}},
                        {"NaN y", {300, kNaN, 50, 10}},
                        {"NaN height", {300, 400, 50, kNaN}},
                        {"width cancelling x", {kInf, 400, -kInf, 10}}};
  for (const Case& c : cases) {
    for (const bool first : {true, false}) {
      auto page = journal_page(meta, true);
      TextSpan odd = at("odd", c.box.x, c.box.y, c.box.width);
      odd.bbox = c.box;
      page.insert(first ? page.begin() : page.end(), odd);
      const auto reordered = reorder_multi_column_spans(page);
      ASSERT_TRUE(reordered.has_value()) << c.name << (first ? " first" : " last");
      const std::vector<std::string> texts = texts_of(*reordered);
      EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<std::ptrdiff_t>(meta.size()), texts.end()), meta)
          << c.name << (first ? " first" : " last");
    }
  }
}

TEST(ColumnSplitOrder, ColumnsBetweenFullWidthLines) {
  std::vector<TextSpan> spans;
  for (int r = 0; r < 3; ++r) {
    const float y = 700.0f - 12.0f * r;
    spans.push_back(at("R" + std::to_string(r), 320, y, 240));
    spans.push_back(at("L" + std::to_string(r), 50, y, 240));
  }
  spans.push_back(at("FULL", 50, 650, 510));
  spans.push_back(at("edge", 297, 630, 100));  // reaches exactly 8 left of the gutter: not full-width
  spans.push_back(at("L9", 50, 610, 240));
  reorder_spans_by_columns(spans, 305);
  EXPECT_EQ(texts_of(spans), (std::vector<std::string>{"L0", "L1", "L2", "R0", "R1", "R2", "FULL", "L9", "edge"}));
}

TEST(ColumnSplitOrder, RegionTailBelowTheOtherColumn) {
  std::vector<TextSpan> pending = {at("L1", 50, 700, 100), at("L2", 50, 688, 100), at("Lfoot", 50, 500, 100),
                                   at("R1", 320, 700, 100), at("R2", 320, 688, 100)};
  std::vector<TextSpan> out;
  flush_column_region(305, pending, out);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"L1", "L2", "R1", "R2", "Lfoot"}));
}

std::vector<OrderedSpan> ordered(std::vector<TextSpan> spans, std::uint64_t first_order = 0) {
  std::vector<OrderedSpan> out;
  for (auto& s : spans) out.push_back(make_ordered_span(std::move(s), first_order++, OrderSource::Simple));
  return out;
}

std::vector<std::uint64_t> orders_of(const std::vector<OrderedSpan>& items) {
  std::vector<std::uint64_t> out;
  for (const auto& o : items) out.push_back(o.order);
  return out;
}

TEST(RtlLines, RightToLeftLinesInLogicalOrder) {
  // Drawn left to right: "dg" then "ba" (each visual); read: "ab" then "gd".
  auto items = ordered({at(kDalet + kGimel, 100, 700), at(kBet + kAlef, 200, 701)}, 5);
  reorder_rtl_lines(items);
  EXPECT_EQ(testing::texts(items), (std::vector<std::string>{kAlef + kBet, kGimel + kDalet}));
  EXPECT_EQ(orders_of(items), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(items[1].span.bbox.y, 701.0f);  // the first item's baseline, after the rows sort top down

  // An ASCII letter keeps the line as it is; numbering still changes.
  auto latin = ordered({at(kDalet + kGimel, 100, 700), at("A4", 200, 700)}, 7);
  reorder_rtl_lines(latin);
  EXPECT_EQ(testing::texts(latin), (std::vector<std::string>{kDalet + kGimel, "A4"}));
  EXPECT_EQ(orders_of(latin), (std::vector<std::uint64_t>{0, 1}));

  // Punctuation items: a lone full stop stays, ".:" turns around.
  auto marks = ordered({at(".", 100, 700), at(".:", 150, 700), at(kBet + kAlef + kPlaceholder + kGimel, 200, 700)});
  reorder_rtl_lines(marks);
  EXPECT_EQ(testing::texts(marks), (std::vector<std::string>{kGimel + " " + kAlef + kBet, ":.", "."}));
}

TEST(RtlLines, PagesWithoutRightToLeftTextUntouched) {
  auto items = ordered({at("b" + kPlaceholder, 100, 700), at("a", 50, 700)}, 9);
  const auto before = items;
  reorder_rtl_lines(items);
  EXPECT_EQ(testing::texts(items), testing::texts(before));
  EXPECT_EQ(orders_of(items), orders_of(before));
}

TEST(PageSpanReordering, HostileInputs) {
  testing::RandomPages pages(207);
  std::vector<TextSpan> odd = pages.page(100000, 30);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i)
    baseline.push_back(at("\xE4\xB8\x80", static_cast<float>((i * 7919) % 100000), 700, 8));
  std::vector<TextSpan> cjk_odd = odd;
  for (auto& s : cjk_odd) s.text = "\xE4\xB8\x80";
  for (auto* spans : {&odd, &baseline, &cjk_odd}) {
    regroup_cjk_glyph_spans(*spans);
    if (auto r = reorder_multi_column_spans(*spans)) {
      EXPECT_EQ(r->size(), spans->size());
    }
    auto copy = *spans;
    reorder_spans_by_columns(copy, 300);
    ASSERT_EQ(copy.size(), spans->size());
    auto items = ordered(*spans);
    for (std::size_t i = 0; i < items.size(); i += 3) items[i].span.text = kBet + kAlef + " 12";
    reorder_rtl_lines(items);
    ASSERT_EQ(items.size(), spans->size());
  }
  std::vector<TextSpan> nan_spans = {at("a", kNaN, kNaN), at("b", kInf, -kInf), at("c", 10, 700)};
  reorder_spans_by_columns(nan_spans, 300);
  EXPECT_EQ(nan_spans.size(), 3u);
}

}  // namespace
}  // namespace pdf_kolim
