// Runs of one line put in reading order.
#include "document/passes/line_run_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kNaN;

std::vector<std::string> texts_of(const std::vector<TextSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TEST(LineRunOrder, Cases) {
  struct Case {
    const char* name;
    std::vector<TextSpan> spans;
    std::vector<std::string> expected;
  };
  // Interleaved lines: A above B by `d`, spans 30 wide overlapping by 10.
  auto interleaved = [](float d) {
    return testing::numbered({at("A1", 100, 700, 30), at("B1", 100, 700 - d, 30), at("A2", 120, 700, 30),
                              at("B2", 120, 700 - d, 30)});
  };
  // Two spans at one x, drawn in the reverse of their sequence.
  auto same_x_reversed = [] {
    auto spans = testing::numbered({at("second", 100, 700, 50), at("first", 100, 700, 50), at("last", 160, 700, 50)});
    std::swap(spans[0].sequence, spans[1].sequence);
    return spans;
  };
  // Touching spans on one baseline, drawn right to left, with sizes whose
  // tolerance is NaN, infinite or below 1: still one line.
  auto one_baseline_odd_sizes = [] {
    const float sizes[] = {kNaN, std::numeric_limits<float>::infinity(), 0.0f, -4.0f, 3e38f};
    std::vector<TextSpan> spans;
    for (int k = 0; k < 5; ++k) {
      spans.push_back(at(std::string(1, static_cast<char>('e' - k)), 140.0f - 10.0f * static_cast<float>(k), -0.0f));
      spans.back().font_size = sizes[k];
    }
    spans[2].bbox.y = 0.0f;
    return testing::numbered(std::move(spans));
  };
  // Two spans drawn right to left, 3.5 apart once in x order, with the
  // left and right one's sizes: a gap past 3 scales keeps the drawing order
  // (a NaN size of the right one leaves the scale the left one's; of the
  // left one, NaN), a smaller gap sorts them.
  auto apart = [](float left_size, float right_size) {
    auto spans = testing::numbered({at("b", 110, 700, 10), at("a", 100, 700, 6.5f)});
    spans[0].font_size = right_size;
    spans[1].font_size = left_size;
    return spans;
  };
  // Two lines 1 apart listed left to right, each span overlapping the next
  // by 1: the overlap counts where both sizes are 1 (so the run is two
  // interleaved lines, sorted by line), not beside the first span's size 4.
  auto overlaps_by_pair_sizes = [] {
    auto spans = testing::numbered({at("A1", 100, 700), at("B1", 109, 699), at("A2", 118, 700), at("B2", 127, 699)});
    for (TextSpan& s : spans) s.font_size = 1;
    spans[0].font_size = 4;
    return spans;
  };
  // Spans drawn right to left on one baseline that is not finite, of size
  // 1: a baseline equal to the run's is one line whatever the tolerance.
  auto one_odd_baseline = [](float y) {
    auto spans = testing::numbered({at("c", 120, y, 10), at("b", 110, y, 10), at("a", 100, y, 10)});
    for (TextSpan& s : spans) s.font_size = 1;
    return spans;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"one infinite baseline", one_odd_baseline(inf), {"a", "b", "c"}},
      {"one baseline below all", one_odd_baseline(-inf), {"a", "b", "c"}},
      {"one NaN baseline", one_odd_baseline(kNaN), {"a", "b", "c"}},
      {"infinite baseline apart from a finite one", testing::numbered({at("b", 110, inf, 10), at("a", 100, inf, 10),
                                                                       at("d", 110, 700, 10), at("c", 100, 700, 10)}),
       {"a", "b", "c", "d"}},
      {"NaN x last already, equal x before it",
       testing::numbered({at("a", 100, 700), at("b", 115, 700), at("c", 115, 700), at("n", kNaN, 700)}),
       {"a", "b", "c", "n"}},
      {"overlaps read by each pair's sizes", overlaps_by_pair_sizes(), {"A1", "A2", "B1", "B2"}},
      {"gap past 3 scales", apart(1, 1), {"b", "a"}},
      {"gap within 3 scales", apart(2, 1), {"a", "b"}},
      {"NaN right size", apart(1, kNaN), {"b", "a"}},
      {"NaN left size", apart(kNaN, 1), {"a", "b"}},
      {"one baseline, odd sizes", one_baseline_odd_sizes(), {"a", "b", "c", "d", "e"}},
      {"in order already", testing::numbered({at("L", 100, 700, 50), at("M", 150, 700, 50), at("R", 200, 700, 50)}),
       {"L", "M", "R"}},
      {"one x goes by sequence", same_x_reversed(), {"first", "second", "last"}},
      {"right, left, middle", testing::numbered({at("R", 200, 700, 50), at("L", 100, 700, 50), at("M", 150, 700, 50)}),
       {"L", "M", "R"}},
      {"columns 200 apart keep their order", testing::numbered({at("right", 300, 700), at("left", 90, 700)}),
       {"right", "left"}},
      {"two lines 8 apart", interleaved(8), {"A1", "A2", "B1", "B2"}},
      {"two lines 4 apart sort by x", interleaved(4), {"A1", "B1", "A2", "B2"}},
      {"separate lines are separate runs", testing::numbered({at("b", 115, 700), at("a", 100, 700), at("d", 115, 600),
                                                              at("c", 100, 600)}),
       {"a", "b", "c", "d"}},
      {"NaN x goes last", testing::numbered({at("n", kNaN, 700), at("b", 115, 700), at("a", 100, 700)}),
       {"a", "b", "n"}},
  };
  for (const Case& c : cases) {
    auto spans = c.spans;
    order_spans_within_lines(spans);
    EXPECT_EQ(texts_of(spans), c.expected) << c.name;
  }
}

TEST(LineRunOrder, HostileInputs) {
  testing::RandomPages pages(33);
  auto odd = pages.page(100000, 30);
  order_spans_within_lines(odd);
  EXPECT_EQ(odd.size(), 100000u);
  std::vector<TextSpan> baseline;
  for (std::size_t i = 0; i < 100000; ++i) baseline.push_back(at("w", static_cast<float>((i * 7919) % 100000), 700, 8));
  order_spans_within_lines(baseline);
  EXPECT_TRUE(std::is_sorted(baseline.begin(), baseline.end(),
                             [](const TextSpan& a, const TextSpan& b) { return a.bbox.x < b.bbox.x; }));
}

}  // namespace
}  // namespace pdf_kolim
