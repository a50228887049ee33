// A page works out its spans' facts and bounds several spans at a time;
// each is checked here bit for bit against the span-by-span definitions,
// on random pages of every short length (each count of leftover spans)
// and longer, odd values included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "platform/float_order.h"
#include "span_builders.h"

namespace pdf_kolim::xycut {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;
using testing::RandomPages;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
// The bits of a sum or product that is a number; any NaN for a NaN, as
// which operand's NaN an addition keeps is the compiler's choice.
std::uint32_t computed_bits(float v) { return std::isnan(v) ? 0x7FC0'0000u : bits(v); }

// NaNs of either sign and other payloads, which no bound may take.
float odd_value(RandomPages& rng) {
  return rng.pick({kNaN, -kNaN, std::bit_cast<float>(0x7FC0'1234u), std::bit_cast<float>(0xFFA0'0001u), kInf, -kInf,
                   0.0f, -0.0f, 3.4e38f, -3.4e38f, 1e-45f, 8388609.0f});
}

float coordinate(RandomPages& rng, float normal) { return rng.chance(25) ? odd_value(rng) : normal; }

std::vector<TextSpan> odd_page(RandomPages& rng, std::size_t n) {
  static const char* const kTexts[] = {"", " ", "a", "ab", "7", "  x ", "word", "\u05E9\u05DC", "a\u00A0b",
                                       "nine char", "a longer text of words", "\u3000"};
  std::vector<TextSpan> spans;
  for (std::size_t i = 0; i < n; ++i) {
    TextSpan s;
    s.text = kTexts[rng.below(std::size(kTexts))];
    // Zeros of both signs often, so that equal bounds of different bits
    // meet.
    s.bbox.x = rng.chance(30) ? rng.pick({0.0f, -0.0f}) : coordinate(rng, static_cast<float>(rng.below(50)) * 7.5f);
    s.bbox.y = rng.chance(30) ? rng.pick({0.0f, -0.0f}) : coordinate(rng, 700.0f - static_cast<float>(rng.below(40)));
    s.bbox.width = rng.chance(20) ? rng.pick({0.0f, -0.0f}) : coordinate(rng, rng.pick({1.0f, 8.0f, 30.0f, -5.0f}));
    s.bbox.height = rng.chance(20) ? rng.pick({0.0f, -0.0f}) : coordinate(rng, rng.pick({10.0f, 4.0f, -3.0f}));
    s.font_size = coordinate(rng, rng.pick({10.0f, 4.0f, 12.0f, 0.1f, 5.5f}));
    s.rotation_degrees = rng.chance(80) ? 0.0f : coordinate(rng, 90.0f);
    spans.push_back(std::move(s));
  }
  return spans;
}

// What the page holds, from one span at a time.
struct Expected {
  std::vector<float> right, top, text_end, estimated;
  float least_x = std::numeric_limits<float>::infinity();
  float greatest_right = -std::numeric_limits<float>::infinity();
  float least_y = std::numeric_limits<float>::infinity();
  float greatest_top = -std::numeric_limits<float>::infinity();
};

Expected one_by_one(const std::vector<TextSpan>& spans) {
  Expected e;
  for (const TextSpan& s : spans) {
    const std::uint64_t count = std::max<std::uint64_t>(count_text(s.text).non_blank, 1);
    const float right = s.bbox.x + s.bbox.width;
    const float top = s.bbox.y + s.bbox.height;
    e.right.push_back(right);
    e.top.push_back(top);
    e.estimated.push_back(estimated_text_end(s, count));
    e.text_end.push_back(clipped_text_end(s, count));
    e.least_x = least_of(e.least_x, s.bbox.x);
    e.greatest_right = greatest_of(e.greatest_right, right);
    e.least_y = least_of(e.least_y, s.bbox.y);
    e.greatest_top = greatest_of(e.greatest_top, top);
  }
  return e;
}

void expect_facts(const std::vector<TextSpan>& spans, const std::string& what) {
  const XYCutPage page(spans);
  const Expected e = one_by_one(spans);
  EXPECT_EQ(bits(page.least_x()), bits(e.least_x)) << what;
  EXPECT_EQ(bits(page.greatest_right()), bits(e.greatest_right)) << what;
  EXPECT_EQ(bits(page.vertical_extent().y_min), bits(e.least_y)) << what;
  EXPECT_EQ(bits(page.vertical_extent().y_max), bits(e.greatest_top)) << what;
  const SpanPlacements placements = page.placements();
  std::uint32_t least_key = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t greatest_key = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& s = spans[i];
    const std::string at = what + " span " + std::to_string(i);
    const TextCounts counted = count_text(s.text);
    EXPECT_EQ(page.counts(i).non_blank, counted.non_blank) << at;
    EXPECT_EQ(page.counts(i).chars, counted.chars) << at;
    EXPECT_EQ(page.counts(i).has_letter, counted.has_letter) << at;
    EXPECT_EQ(std::memcmp(&page.box(i), &s.bbox, sizeof(Rect)), 0) << at;
    EXPECT_EQ(bits(page.font_size(i)), bits(s.font_size)) << at;
    EXPECT_EQ(bits(placements[i].rotation_degrees), bits(s.rotation_degrees)) << at;
    EXPECT_EQ(page.x_rank(i), platform::f32_nan_greatest_rank(s.bbox.x)) << at;
    EXPECT_EQ(placements[i].x_rank, page.x_rank(i)) << at;
    EXPECT_EQ(computed_bits(page.right(i)), computed_bits(e.right[i])) << at;
    EXPECT_EQ(computed_bits(page.top(i)), computed_bits(e.top[i])) << at;
    EXPECT_EQ(computed_bits(page.text_end(i)), computed_bits(e.text_end[i])) << at;
    EXPECT_EQ(bits(page.text_end_and_x(i)[1]), bits(s.bbox.x)) << at;
    EXPECT_EQ(bits(page.top_and_y(i)[1]), bits(s.bbox.y)) << at;
    EXPECT_EQ(computed_bits(page.estimated_end(i)), computed_bits(e.estimated[i])) << at;
    EXPECT_EQ(page.places()[i], i) << at;
    const std::uint32_t key = static_cast<std::uint32_t>(line_key(s.bbox.y)) ^ 0x8000'0000u;
    EXPECT_EQ(page.line_key_bits(i), key) << at;
    EXPECT_EQ(page.page_line_key_bits()[i], key) << at;
    least_key = std::min(least_key, key);
    greatest_key = std::max(greatest_key, key);
  }
  EXPECT_EQ(page.least_line_key_bits(), least_key) << what;
  EXPECT_EQ(page.greatest_line_key_bits(), greatest_key) << what;
}

TEST(XYCutPageFacts, MatchSpanBySpanDefinitionsOnRandomPages) {
  RandomPages rng(0x5eed'fac7);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 13; ++n) lengths.push_back(n);
  for (std::size_t n : {31, 64, 301}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    for (int round = 0; round < 60; ++round) {
      expect_facts(odd_page(rng, n), "n " + std::to_string(n) + " round " + std::to_string(round));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Bounds whose equal values differ in bits: the first in page order is
// kept, whichever block or lane it falls in.
TEST(XYCutPageFacts, BoundsKeepTheFirstOfEqualZeros) {
  struct Case {
    const char* what;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {"negative zero first, positive zero in an earlier lane of a later block", {5, 5, -0.0f, 5, 0.0f, 5, 5, 5}},
      {"positive zero first, negative zero in an earlier lane", {5, 5, 0.0f, 5, -0.0f, 5, 5, 5}},
      {"zeros only in the leftover spans", {5, 5, 5, 5, 5, -0.0f, 0.0f}},
      {"a zero in a block, the other in the leftovers", {5, 0.0f, 5, 5, -0.0f}},
      {"NaN and infinities around zeros", {kNaN, kInf, -0.0f, kNaN, 0.0f, -kNaN, 0.0f, kInf, kNaN}},
      {"no number at all", {kNaN, kNaN, kInf, -kNaN, kNaN}},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    // Right edge, y and top alike: adding -0 keeps every value's bits. A
    // negated x puts the zeros at the greatest bounds too.
    for (float x : c.xs) spans.push_back(at("a", x, x, -0.0f, -0.0f));
    expect_facts(spans, c.what);
    for (TextSpan& s : spans) s.bbox.x = s.bbox.y = -s.bbox.x;
    expect_facts(spans, std::string(c.what) + ", negated");
  }
}

}  // namespace
}  // namespace pdf_kolim::xycut
