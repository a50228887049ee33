// Side-column labels tied to the main line they sit beside.
#include "document/passes/side_column_anchor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/sorting/radix_pass.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::kInf;
using testing::kNaN;

constexpr float kTop = 700;
constexpr float kPitch = 14;

float line_y(int k) { return kTop - kPitch * static_cast<float>(k); }

// `lines` main lines "Mk" at x 100, then a label at x 40 placed `lift`
// above each line listed in `beside`.
std::vector<TextSpan> labelled_page(const std::vector<int>& beside, const std::vector<std::string>& labels,
                                    float lift = 4, int lines = 20) {
  std::vector<TextSpan> spans;
  for (int k = 0; k < lines; ++k) spans.push_back(testing::at("M" + std::to_string(k), 100, line_y(k), 300));
  for (std::size_t j = 0; j < beside.size(); ++j) {
    spans.push_back(testing::at(labels[j % labels.size()], 40, line_y(beside[j]) + lift, 40));
  }
  return testing::numbered(std::move(spans));
}

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

// The main lines top down with `label` written right before line `k`.
std::vector<std::string> main_lines_with(const std::vector<std::pair<int, std::string>>& labels, int lines = 20) {
  std::vector<std::string> out;
  for (int k = 0; k < lines; ++k) {
    for (const auto& [line, text] : labels)
      if (line == k) out.push_back(text);
    out.push_back("M" + std::to_string(k));
  }
  return out;
}

TEST(SideColumnAnchor, LabelsJoinTheirLines) {
  // A short page, and one long enough that its left edges are sorted by
  // radix passes.
  for (const int lines : {20, static_cast<int>(kRadixSortFrom)}) {
    const std::vector<int> beside = {2, 5, 9, 13, 17};
    auto spans = labelled_page(beside, {"Jan 2020", "Feb 2021", "Mar 2022", "Apr 2023", "May 2024"}, 4, lines);
    anchor_side_column_spans(spans);
    EXPECT_EQ(texts_of(spans), main_lines_with({{2, "Jan 2020"}, {5, "Feb 2021"}, {9, "Mar 2022"}, {13, "Apr 2023"},
                                                {17, "May 2024"}},
                                               lines))
        << lines;
    // Only the order changed.
    for (const auto& s : spans) {
      if (s.text == "Jan 2020") {
        EXPECT_EQ(s.bbox.y, line_y(2) + 4);
      }
    }
  }
}

TEST(SideColumnAnchor, LabelsJoinTheirLinesLeftOfTheOrigin) {
  // The same page moved left: negative x and a page across x = 0 order
  // their left edges alike.
  for (const float shift : {-1000.0f, -70.0f, -100.0f}) {
    auto spans = labelled_page({2, 5, 9, 13, 17}, {"Jan 2020", "Feb 2021", "Mar 2022", "Apr 2023", "May 2024"});
    for (auto& s : spans) s.bbox.x += shift;
    anchor_side_column_spans(spans);
    EXPECT_EQ(texts_of(spans), main_lines_with({{2, "Jan 2020"}, {5, "Feb 2021"}, {9, "Mar 2022"}, {13, "Apr 2023"},
                                                {17, "May 2024"}}))
        << shift;
  }
}

TEST(SideColumnAnchor, LoneLabelsStayBesideTheirLines) {
  // Two labels far down the page: each goes before the line it is beside,
  // not before the first main line of its zone.
  auto spans = labelled_page({11, 16}, {"Note", "See also"});
  anchor_side_column_spans(spans);
  EXPECT_EQ(texts_of(spans), main_lines_with({{11, "Note"}, {16, "See also"}}));
}

TEST(SideColumnAnchor, PagesLeftAlone) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
  };
  std::vector<TextSpan> nine;
  for (int k = 0; k < 9; ++k) nine.push_back(testing::at("line", 100, line_y(k), 300));
  std::vector<TextSpan> one_edge;
  for (int k = 0; k < 20; ++k) one_edge.push_back(testing::at("line", 100 + static_cast<float>(k % 3), line_y(k), 300));
  // Two equal columns sharing only three rows.
  std::vector<TextSpan> two_columns;
  for (int k = 0; k < 10; ++k) {
    two_columns.push_back(testing::at("left", 50, line_y(k), 200));
    two_columns.push_back(testing::at("right", 320, line_y(k) - (k < 3 ? 0 : 7), 200));
  }
  const Case cases[] = {
      {"nine spans", testing::numbered(nine)},
      {"one left edge", testing::numbered(one_edge)},
      {"bullets", labelled_page({2, 5, 9, 13, 17}, {"\u2022"})},
      {"numbered items", labelled_page({2, 5, 9, 13}, {"1.", "2.", "3.", "4."})},
      {"two columns, three shared rows", testing::numbered(two_columns)},
  };
  for (const Case& c : cases) {
    auto spans = c.spans;
    anchor_side_column_spans(spans);
    EXPECT_EQ(spans, c.spans) << c.name;
  }
}

TEST(SideColumnAnchor, HostileInputs) {
  // Non-finite coordinates next to a page that would anchor.
  auto spans = labelled_page({2, 5, 9, 13, 17}, {"Jan 2020"});
  const float odd[] = {kNaN, kInf, -kInf};
  for (int i = 0; i < 30; ++i) {
    TextSpan s = testing::at("odd", i % 2 ? odd[i % 3] : 40, i % 3 ? odd[i % 3] : 300, 20);
    spans.push_back(s);
  }
  const std::size_t before = spans.size();
  anchor_side_column_spans(spans);
  EXPECT_EQ(spans.size(), before);

  testing::RandomPages pages(102);
  auto random = pages.page(100000, 30);
  anchor_side_column_spans(random);
  EXPECT_EQ(random.size(), 100000u);

  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) {
    baseline.push_back(testing::at("w", static_cast<float>((i * 7919) % 100000) * 0.5f, 700, 8));
  }
  const auto copy = baseline;
  anchor_side_column_spans(baseline);
  EXPECT_EQ(baseline, copy);  // one row: nothing to anchor
}

}  // namespace
}  // namespace pdf_kolim
