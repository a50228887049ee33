// The projection cuts of the XY-cut order: gap search, the band cut across
// the vertical axis and the column cut with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "layout/span_compare.h"
#include "pdf_kolim/limits.h"
#include "pipeline/reading_order/xycut/column_cut.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "pipeline/reading_order/xycut/projection.h"
#include "platform/float_order.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "span_builders.h"

namespace pdf_kolim::xycut {
namespace {

using testing::text_span;
using testing::all_of;
using testing::at;
using testing::make_span;

std::vector<float> profile_of(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> profile;
  for (const auto& [value, count] : runs) profile.insert(profile.end(), static_cast<std::size_t>(count), value);
  return profile;
}

// Cell counts and line keys are rounded without the library calls: the
// same answers as the saturated ceiling and rounding at halves, small
// and huge values, signed zeros, infinities and NaN.
TEST(XYCutRounding, CellsUpAndLineKeysMatchTheLibraryRounding) {
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                               1.0f, -1.0f, 8388607.5f, -8388607.5f, 8388608.0f, 16777217.0f, 2147483520.0f,
                               2147483648.0f, -2147483648.0f, -2147483904.0f, 1.8446743e19f, 1.8446744e19f, 1e30f,
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(7);
  for (int k = 0; k < 20000; ++k) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  std::uniform_real_distribution<float> near(-2000.0f, 2000.0f);
  for (int k = 0; k < 20000; ++k) values.push_back(std::round(near(rng) * 2.0f) / 2.0f + (k % 3 == 0 ? 0.0f : near(rng) / 4096.0f));
  for (const float v : values) {
    EXPECT_EQ(cells_up(v), platform::saturating_cast<std::uint64_t>(std::ceil(v))) << v;
    EXPECT_EQ(line_key(v), platform::saturating_cast<std::int32_t>(std::round(v))) << v;
  }
  // A page's keys of these as baselines, with their least and greatest:
  // pages of every length up to a few blocks of four and one of them all,
  // from places that shift the values across the blocks, so that a value
  // past 2^23 or NaN shares a block with ordinary ones or falls in the tail.
  const auto expect_keys = [](std::span<const float> ys) {
    std::vector<TextSpan> spans;
    for (const float y : ys) spans.push_back(at("w", 10, y));
    const XYCutPage page(spans);
    std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t greatest = 0;
    for (std::size_t k = 0; k < ys.size(); ++k) {
      const auto rounded = platform::saturating_cast<std::int32_t>(std::round(ys[k]));
      const std::uint32_t key = static_cast<std::uint32_t>(rounded) ^ 0x8000'0000u;
      ASSERT_EQ(page.line_key_bits(k), key) << ys[k] << " at " << k << " of " << ys.size();
      ASSERT_EQ(page.page_line_key_bits()[k], key);
      least = std::min(least, key);
      greatest = std::max(greatest, key);
    }
    if (ys.empty()) return;
    EXPECT_EQ(page.least_line_key_bits(), least) << ys.size();
    EXPECT_EQ(page.greatest_line_key_bits(), greatest) << ys.size();
  };
  for (std::size_t from = 0; from < 40; from += 3)
    for (std::size_t length = 0; length <= 13; ++length)
      expect_keys(std::span<const float>(values).subspan(from, length));
  expect_keys(values);
  const std::vector<float> ordinary = {700.2f, 688.5f, -3.5f, 12.49999f, 0.0f, 655.0f, 642.7f};
  expect_keys(ordinary);
}

// A range's two ends are rounded side by side as each alone: differences
// from bases that leave them whole, a hair above or below, at most 0,
// past 2^23 in either lane, infinite or NaN.
TEST(XYCutRounding, CellPairsRoundAsEachEndAlone) {
  std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.0f, 36.2f, 36.3f, 99.99999f, 8388607.5f, 8388608.0f, 16777217.0f,
                               2147483648.0f, 1e30f, -1.0f, -8388608.0f, -1e30f,
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(13);
  for (int k = 0; k < 3000; ++k) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  std::uniform_real_distribution<float> near(-1000.0f, 1000.0f);
  for (int k = 0; k < 3000; ++k) values.push_back(std::round(near(rng)) + (k % 2 == 0 ? 0.0f : near(rng) / 8192.0f));
  const float bases[] = {0.0f, 36.2f, -5.0f, 8388608.0f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t k = 0; k < values.size(); ++k) {
    const float lo = values[k];
    const float hi = values[(k * 7 + 3) % values.size()];
    const float pair[] = {lo, hi};
    for (const float base : bases) {
      const CellPair ends = cells_up_pair(pair, base);
      ASSERT_EQ(ends.first, cells_up(lo - base)) << lo << " " << hi << " " << base;
      ASSERT_EQ(ends.second, cells_up(hi - base)) << lo << " " << hi << " " << base;
    }
    const float base = values[(k * 13 + 5) % values.size()];
    const CellPair ends = cells_up_pair(pair, base);
    ASSERT_EQ(ends.first, cells_up(lo - base)) << lo << " " << hi << " " << base;
    ASSERT_EQ(ends.second, cells_up(hi - base)) << lo << " " << hi << " " << base;
  }
}

// Eight ASCII bytes are counted at once, and texts of up to sixteen in one
// or two words: white space and letters at every byte position, words that
// are all ASCII or end in or hold UTF-8.
TEST(XYCutTextCounts, CountsCharactersBlanksAndLetters) {
  struct Case {
    std::string_view text;
    std::uint64_t chars;
    std::uint64_t non_blank;
    bool has_letter;
  };
  const Case cases[] = {
      {"", 0, 0, false},
      {"12345678", 8, 8, false},
      {"1234567a", 8, 8, true},
      {"Z1234567", 8, 8, true},
      {"@[`{@[`{ 9", 10, 9, false},
      {" \t\n\v\f\r  12345678\r", 17, 8, false},
      {"\x1f\x0e\x08!\x7f~09", 8, 8, false},
      {"12345678\u00e9", 9, 9, true},
      {"\u00a0\u00a0\u00a0\u00a0 x", 6, 1, true},
      {"123\u05e9456789012", 13, 13, true},
      {"12345678901234567890123456789012345678901234567890m", 51, 51, true},
      {"a", 1, 1, true},
      {" ", 1, 0, false},
      {"0", 1, 1, false},
      {"9 \t", 3, 1, false},
      {"\u00e9", 1, 1, true},
      {"1234567\u00e9z", 9, 9, true},
      // Texts of up to sixteen bytes are read as one or two words.
      {"123456789", 9, 9, false},
      {"12345678 ", 9, 8, false},
      {"abcdefgh 1 3 5 7", 16, 12, true},
      {"        \t\t\t\t\t\t\t\t", 16, 0, false},
      {"12345678123456\u00e9", 15, 15, true},
      {"12345678901234567", 17, 17, false},
      // A blank at either end or where the two words overlap, and a control
      // byte that is no blank.
      {"abcdef ", 7, 6, true},
      {"abcdefghijklmno ", 16, 15, true},
      {"1234567 89", 10, 9, false},
      {"\x01" "abcdefghij", 11, 11, true},
      // Short texts are read through overlapping words: a blank in the
      // overlap counts once.
      {" a", 2, 1, true},
      {"a    b", 6, 2, true},
      {"1234     abcd", 13, 8, true},
      // Zero bytes in a short tail are characters, neither blank nor letters.
      {std::string_view("ab\0 \0", 5), 5, 4, true},
      {std::string_view("12345678\0\0\0", 11), 11, 11, false},
  };
  for (const Case& c : cases) {
    const TextCounts got = count_text(c.text);
    EXPECT_EQ(got.chars, c.chars) << c.text;
    EXPECT_EQ(got.non_blank, c.non_blank) << c.text;
    EXPECT_EQ(got.has_letter, c.has_letter) << c.text;
  }
  // A page's facts hold the same counts and the text ends made from them,
  // for the texts in turn: short ASCII words counted inline in the page's
  // pass, the others by the stepwise count it calls, among them and at
  // either end. Widths cross
  // the estimated ends, so that some text ends are clipped.
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < std::size(cases); ++k)
    spans.push_back(make_span({std::string(cases[k].text), 10.0f * static_cast<float>(k), 700,
                               static_cast<float>(k % 7) * 6.0f, 10, 8.0f + static_cast<float>(k % 3)}));
  const XYCutPage page(spans);
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const Case& c = cases[k];
    const TextCounts kept = page.counts(k);
    EXPECT_EQ(kept.chars, c.chars) << c.text;
    EXPECT_EQ(kept.non_blank, c.non_blank) << c.text;
    EXPECT_EQ(kept.has_letter, c.has_letter) << c.text;
    const std::uint64_t counted = std::max<std::uint64_t>(c.non_blank, 1);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(page.estimated_end(k)),
              std::bit_cast<std::uint32_t>(estimated_text_end(spans[k], counted)))
        << c.text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(page.text_end(k)),
              std::bit_cast<std::uint32_t>(clipped_text_end(spans[k], counted)))
        << c.text;
    // The profiles' range ends, read as pairs.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    EXPECT_EQ(bits(page.text_end_and_x(k)[0]), bits(page.text_end(k))) << c.text;
    EXPECT_EQ(bits(page.text_end_and_x(k)[1]), bits(spans[k].bbox.x)) << c.text;
    EXPECT_EQ(bits(page.top_and_y(k)[0]), bits(page.top(k))) << c.text;
    EXPECT_EQ(bits(page.top_and_y(k)[1]), bits(spans[k].bbox.y)) << c.text;
  }
}

// A page's lists live in storage the thread lends one page at a time and
// keeps between pages: pages alive at once, one built while another is,
// larger or smaller than the last, and a page too large to keep each hold
// their own facts, places, line keys and row bands, as a page built alone.
TEST(XYCutPageStorage, PagesAliveAtOnceKeepTheirOwnFacts) {
  const auto page_of = [](std::size_t n, float shift) {
    std::vector<TextSpan> spans;
    for (std::size_t k = 0; k < n; ++k)
      spans.push_back(text_span(1 + k % 7, shift + 9.0f * static_cast<float>(k % 11),
                                700.0f - 3.7f * static_cast<float>(k) - shift, 5.0f + static_cast<float>(k % 5)));
    return spans;
  };
  const auto expect_page = [](const XYCutPage& page, const std::vector<TextSpan>& spans) {
    ASSERT_EQ(page.spans().size(), spans.size());
    ASSERT_EQ(page.places().size(), spans.size());
    const XYCutPage alone(spans);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(page.places()[k], k);
      EXPECT_EQ(page.box(k), spans[k].bbox);
      EXPECT_EQ(page.counts(k).chars, spans[k].text.size());
      EXPECT_EQ(page.line_key_bits(k), static_cast<std::uint32_t>(line_key(spans[k].bbox.y)) ^ 0x8000'0000u);
      EXPECT_EQ(page.row_band_of(k), row_band(spans[k].bbox.y));
      EXPECT_EQ(page.band_rank(k), alone.band_rank(k));
    }
    EXPECT_EQ(page.band_count(), alone.band_count());
  };
  const auto first_spans = page_of(40, 0);
  const auto second_spans = page_of(90, 2.5f);
  const auto small_spans = page_of(3, 7.0f);
  // Past what the thread keeps: about a megabyte of lists.
  const auto large_spans = page_of(20000, 1.0f);
  {
    const XYCutPage first(first_spans);
    const XYCutPage second(second_spans);
    expect_page(first, first_spans);
    expect_page(second, second_spans);
    // Bands asked for in another order than the pages were made.
    expect_page(first, first_spans);
  }
  for (const auto* spans : {&second_spans, &small_spans, &large_spans, &first_spans, &large_spans}) {
    const XYCutPage page(*spans);
    const XYCutPage inner(small_spans);
    expect_page(page, *spans);
    expect_page(inner, small_spans);
  }
  // An empty page takes none of it.
  const std::vector<TextSpan> none;
  const XYCutPage empty(none);
  EXPECT_TRUE(empty.places().empty());
  // A page made on one thread and let go on another gives its block to
  // that thread's store; neither thread's pages share a block with the
  // other's.
  std::optional<XYCutPage> moved(std::in_place, first_spans);
  std::thread other([&] {
    const XYCutPage own(second_spans);
    moved.reset();
    const XYCutPage next(small_spans);
    expect_page(own, second_spans);
    expect_page(next, small_spans);
  });
  other.join();
  const XYCutPage after(first_spans);
  const XYCutPage inner(second_spans);
  expect_page(after, first_spans);
  expect_page(inner, second_spans);
}

// min_of and max_of leave out a NaN operand (the first of two NaN stays)
// and keep the first of equal values, -0 and +0 among them; a running
// bound that starts as a number gets the same bits from least_of and
// greatest_of.
TEST(XYCutBounds, NaNIsLeftOutAndTheFirstOfEqualValuesKept) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float other_nan = -std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  struct Case {
    float a, b, min, max;
  };
  const Case cases[] = {
      {1, 2, 1, 2},         {2, 1, 1, 2},         {nan, 3, 3, 3},           {3, nan, 3, 3},
      {nan, other_nan, nan, nan}, {-0.0f, 0.0f, -0.0f, -0.0f}, {0.0f, -0.0f, 0.0f, 0.0f},
      {inf, -inf, -inf, inf}, {-inf, nan, -inf, -inf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(min_of(c.a, c.b)), bits(c.min)) << c.a << " " << c.b;
    EXPECT_EQ(bits(max_of(c.a, c.b)), bits(c.max)) << c.a << " " << c.b;
    if (std::isnan(c.a)) continue;
    EXPECT_EQ(bits(least_of(c.a, c.b)), bits(c.min)) << c.a << " " << c.b;
    EXPECT_EQ(bits(greatest_of(c.a, c.b)), bits(c.max)) << c.a << " " << c.b;
  }
}

TEST(XYCutGapSearch, MergesRunsWithinHalfTheMinimumGap) {
  // 8 cells apart: one run from the first gap to the end of the second.
  const auto merged = find_widest_gap(profile_of({{1, 5}, {0, 20}, {1, 8}, {0, 20}, {1, 5}}), 0.3f, 15);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->start, 5u);
  EXPECT_EQ(merged->end, 53u);
  // 9 apart: two runs of 20; of equal runs the later one.
  const auto separate = find_widest_gap(profile_of({{1, 5}, {0, 20}, {1, 9}, {0, 20}, {1, 5}}), 0.3f, 15);
  ASSERT_TRUE(separate);
  EXPECT_EQ(separate->start, 34u);
  EXPECT_EQ(separate->end, 54u);
  EXPECT_EQ(separate->width, 20.0f);
}

TEST(XYCutGapSearch, MarginsAndEmptyProfilesHaveNoGap) {
  EXPECT_FALSE(find_widest_gap({}, 0.3f, 15));
  EXPECT_FALSE(find_widest_gap(profile_of({{0, 40}}), 0.3f, 15));
  // Runs touching the first or last text cell are margins, not gutters.
  EXPECT_FALSE(find_widest_gap(profile_of({{0, 30}, {1, 10}, {0, 30}}), 0.3f, 15));
  // A NaN cell is never below the threshold: it ends a run.
  const auto split = find_widest_gap(profile_of({{1, 2}, {0, 20}, {NAN, 1}, {0, 10}, {1, 2}}), 0.3f, 0);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->start, 2u);
  EXPECT_EQ(split->end, 22u);
}

// The gap search read cell by cell: the peak and the first and last cells
// above 0, then each run below the threshold that lies inside them, merged
// with the one before when at most ceil(min_gap / 2) cells apart.
std::optional<ProjectionGap> widest_gap_cell_by_cell(const std::vector<float>& profile, float ratio, float min_gap) {
  float peak = 0;
  for (const float v : profile)
    if (v > peak) peak = v;
  if (peak == 0.0f) return std::nullopt;
  std::size_t first = 0;
  while (!(profile[first] > 0.0f)) ++first;
  std::size_t last = profile.size() - 1;
  while (!(profile[last] > 0.0f)) --last;
  const float threshold = ratio * peak;
  const std::uint64_t merge = platform::saturating_cast<std::uint64_t>(std::ceil(min_gap * 0.5f));
  std::optional<ProjectionGap> best;
  std::optional<ProjectionGap> open;
  const auto finish = [&] {
    open->width = static_cast<float>(open->end) - static_cast<float>(open->start);
    if (!best || open->width >= best->width) best = open;
  };
  for (std::size_t k = 0; k < profile.size();) {
    if (!(profile[k] < threshold)) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < profile.size() && profile[end] < threshold) ++end;
    if (k > first && end <= last + 1) {
      if (open && k - open->end <= merge) {
        open->end = end;
      } else {
        if (open) finish();
        open = ProjectionGap{k, end, 0};
      }
    }
    k = end;
  }
  if (open) finish();
  return best;
}

// Profiles whose runs change every few cells or seldom, of lengths about
// the steps the search takes its cells in (4, 16, 64), with zeros, NaN and
// cells on the threshold: the gap of the cell-by-cell reading.
TEST(XYCutGapSearch, RunsAcrossEveryCellStepGiveTheCellByCellGap) {
  const float values[] = {0.0f, 1.0f, 3.0f, 10.0f, 2.9999998f, NAN, -1.0f};
  const std::size_t sizes[] = {1, 3, 4, 5, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000};
  const std::size_t run_lengths[] = {1, 3, 7, 40};
  const float gaps[] = {15.0f, 0.0f, 4.0f};
  std::mt19937 rng(23);
  for (const std::size_t size : sizes) {
    for (const std::size_t longest : run_lengths) {
      for (int trial = 0; trial < 40; ++trial) {
        std::vector<float> profile;
        while (profile.size() < size) {
          const float v = values[rng() % (trial % 4 == 0 ? 7 : 4)];
          profile.insert(profile.end(), std::min<std::size_t>(1 + rng() % longest, size - profile.size()), v);
        }
        const float ratio = trial % 3 == 0 ? 0.3f : 0.29999998f;
        const float min_gap = gaps[rng() % 3];
        const auto got = find_widest_gap(profile, ratio, min_gap);
        const auto want = widest_gap_cell_by_cell(profile, ratio, min_gap);
        ASSERT_EQ(got.has_value(), want.has_value()) << size << " " << longest << " " << trial;
        if (!want) continue;
        EXPECT_EQ(got->start, want->start) << size << " " << longest << " " << trial;
        EXPECT_EQ(got->end, want->end) << size << " " << longest << " " << trial;
        EXPECT_EQ(got->width, want->width) << size << " " << longest << " " << trial;
      }
    }
  }
}

// A profile of few ranges over many cells is searched as runs of equal
// cells: the same gap as the search over its cells, on both sides of the
// range and cell counts that choose the way, with overlaps, zero, negative
// and NaN weights and thresholds that take in empty cells or none.
TEST(XYCutGapSearch, RangesReadAsRunsGiveTheGapOfTheirCells) {
  const float weights[] = {1.0f, 2.5f, 10.0f, 0.0f, -1.0f, NAN, 1e-45f, 3e38f};
  const float ratios[] = {0.3f, 0.0f, -1.0f, 1.0f, NAN};
  const float gaps[] = {15.0f, 0.0f, 3.0f, NAN};
  std::mt19937 rng(11);
  for (int trial = 0; trial < 6000; ++trial) {
    const std::uint64_t size = 1 + rng() % (trial % 2 == 0 ? 2000 : 120);
    const std::size_t ranges = rng() % 40;
    ProfileBuilder builder(size, ranges);
    for (std::size_t k = 0; k < ranges; ++k) {
      const std::uint64_t lo = rng() % size;
      const std::uint64_t hi = std::min(size, lo + 1 + rng() % (trial % 3 == 0 ? size : 40));
      builder.add(lo, hi, weights[rng() % (trial % 5 == 0 ? 8 : 3)]);
    }
    const float ratio = ratios[rng() % 5];
    const float min_gap = gaps[rng() % 4];
    const auto runs = builder.widest_gap(ratio, min_gap);
    const auto cells = find_widest_gap(builder.cells(), ratio, min_gap);
    ASSERT_EQ(runs.has_value(), cells.has_value()) << trial;
    if (!cells) continue;
    EXPECT_EQ(runs->start, cells->start) << trial;
    EXPECT_EQ(runs->end, cells->end) << trial;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(runs->width), std::bit_cast<std::uint32_t>(cells->width)) << trial;
  }
}

// Each cell holds +0 plus the weights of the ranges over it in range order,
// bit for bit (a NaN for a NaN), for ranges of every length from one cell to past eight
// ending at every cell of short profiles (ends below and from four cells
// on), among weights that are negative zeros, NaN, infinite or cancel out.
TEST(XYCutGapSearch, CellsHoldTheirRangesWeightsInRangeOrder) {
  const float weights[] = {1.5f, -0.0f, NAN, -1.5f, INFINITY, 3e38f, 1e-45f, -3e38f};
  std::mt19937 rng(5);
  for (std::uint64_t size = 1; size <= 24; ++size) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t ranges = 1 + rng() % 12;
      ProfileBuilder builder(size, ranges);
      std::vector<float> expected(size, 0.0f);
      for (std::size_t r = 0; r < ranges; ++r) {
        const std::uint64_t hi = 1 + rng() % size;
        const std::uint64_t lo = hi - 1 - rng() % hi;
        const float w = weights[rng() % (trial % 4 == 0 ? 8 : 2)];
        builder.add(lo, hi, w);
        for (std::uint64_t c = lo; c < hi; ++c) expected[c] += w;
      }
      const std::vector<float>& cells = builder.cells();
      ASSERT_EQ(cells.size(), size);
      for (std::uint64_t c = 0; c < size; ++c) {
        if (std::isnan(expected[c])) {
          ASSERT_TRUE(std::isnan(cells[c])) << size << " " << trial << " " << c;
          continue;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(cells[c]), std::bit_cast<std::uint32_t>(expected[c]))
            << size << " " << trial << " " << c;
      }
    }
  }
}

// A builder given more ranges than it was told of keeps them all: the same
// profile and gap as one told the true count, whichever side of the
// builder's own room for ranges either count falls, whether the ranges
// are added one by one or listed in one pass among empty ones.
TEST(XYCutGapSearch, RangesBeyondTheAnnouncedCountAreKept) {
  for (const std::size_t announced : {std::size_t{0}, std::size_t{31}, std::size_t{33}}) {
    for (const std::size_t ranges :
         {std::size_t{1}, std::size_t{32}, std::size_t{33}, std::size_t{70}, std::size_t{200}}) {
      ProfileBuilder told(4000, ranges);
      ProfileBuilder untold(4000, announced);
      ProfileBuilder listed(4000, announced);
      const auto range = [](std::size_t k) {
        const std::uint64_t lo = (k * 37) % 3900;
        return ProfileBuilder::Range{lo, lo + 5 + k % 90, 1.0f + static_cast<float>(k % 7)};
      };
      std::vector<std::size_t> items;
      for (std::size_t k = 0; k < ranges; ++k) {
        told.add(range(k).lo, range(k).hi, range(k).weight);
        untold.add(range(k).lo, range(k).hi, range(k).weight);
        items.push_back(k);
        if (k % 3 == 0) items.push_back(ranges + k);  // an empty range, which adds nothing
      }
      listed.add_each(items, [&](std::size_t k) {
        return k < ranges ? range(k) : ProfileBuilder::Range{k, k - ranges, 9.0f};
      });
      ASSERT_EQ(told.cells(), untold.cells()) << announced << " " << ranges;
      ASSERT_EQ(told.cells(), listed.cells()) << announced << " " << ranges;
      const auto a = told.widest_gap(0.3f, 15.0f);
      for (const ProfileBuilder* other : {&untold, &listed}) {
        const auto b = other->widest_gap(0.3f, 15.0f);
        ASSERT_EQ(a.has_value(), b.has_value()) << announced << " " << ranges;
        if (a) EXPECT_EQ(a->start, b->start);
        if (a) EXPECT_EQ(a->end, b->end);
      }
    }
  }
}

// Builders made one after another share the thread's buffers: each holds
// its own ranges and cells whatever a larger or smaller builder left in
// them before, with more ranges than announced too, and one made while
// another holds the buffers keeps its own.
TEST(XYCutGapSearch, BuildersAfterOneAnotherKeepTheirOwnCells) {
  std::mt19937 rng(23);
  const auto literal_cells = [](std::uint64_t size, const std::vector<ProfileBuilder::Range>& ranges) {
    std::vector<float> cells(size, 0.0f);
    for (const auto& r : ranges)
      for (std::uint64_t c = r.lo; c < r.hi; ++c) cells[c] += r.weight;
    return cells;
  };
  const auto same_cells = [](std::span<const float> got, const std::vector<float>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t c = 0; c < want.size(); ++c)
      if (std::bit_cast<std::uint32_t>(got[c]) != std::bit_cast<std::uint32_t>(want[c])) return false;
    return true;
  };
  for (int trial = 0; trial < 400; ++trial) {
    // Sizes and range counts rise and fall, on both sides of the inline ranges.
    const std::uint64_t size = 1 + rng() % (trial % 2 == 0 ? 900 : 30);
    const std::size_t count = rng() % (trial % 3 == 0 ? 300 : 40);
    const std::size_t announced = trial % 5 == 0 ? count / 3 : count;
    std::vector<ProfileBuilder::Range> ranges;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t lo = rng() % size;
      const std::uint64_t hi = std::min(size, lo + 1 + rng() % 60);
      ranges.push_back({lo, hi, static_cast<float>(1 + rng() % 9) * 0.75f});
    }
    const auto want = literal_cells(size, ranges);
    ProfileBuilder builder(size, announced);
    for (const auto& r : ranges) builder.add(r.lo, r.hi, r.weight);
    if (trial % 7 == 0) {
      // Made while the first holds the buffers.
      ProfileBuilder second(size, announced);
      for (const auto& r : ranges) second.add(r.lo, r.hi, r.weight);
      ASSERT_TRUE(same_cells(second.cells(), want)) << trial;
    }
    ASSERT_TRUE(same_cells(builder.cells(), want)) << trial;
    const auto gap = builder.widest_gap(0.3f, 4.0f);
    const auto literal = find_widest_gap(want, 0.3f, 4.0f);
    ASSERT_EQ(gap.has_value(), literal.has_value()) << trial;
    if (gap) {
      EXPECT_EQ(gap->start, literal->start) << trial;
      EXPECT_EQ(gap->end, literal->end) << trial;
    }
  }
}

// Filling a builder from items charges the page as listing the ranges and
// charging would: the same verdict, budget left and warning, on both sides
// of the count that keeps a list, for budgets with room to spare, exactly
// enough, one cell short, short of the profile's own size and spent; and
// a profile paid for holds the same cells, bit for bit, and the same gap.
TEST(XYCutGapSearch, FillingChargesAndBuildsAsListingDoes) {
  const platform::log::CaptureSink quiet;
  std::mt19937 rng(31);
  const std::uint64_t size = 700;
  for (const std::size_t count :
       {std::size_t{0}, std::size_t{5}, std::size_t{32}, std::size_t{33}, std::size_t{300}, std::size_t{400}}) {
    std::vector<ProfileBuilder::Range> ranges;
    std::uint64_t cells = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t lo = rng() % size;
      // Every fourth range empty or reversed: it adds and charges nothing.
      const std::uint64_t hi = k % 4 == 3 ? lo : std::min(size, lo + 1 + rng() % 40);
      ranges.push_back({lo, hi, static_cast<float>(1 + rng() % 9) * 0.3f});
      if (lo < hi) cells += hi - lo;
    }
    std::vector<std::size_t> items(count);
    std::iota(items.begin(), items.end(), std::size_t{0});
    const auto range_of = [&](std::size_t k) { return ranges[k]; };
    const std::uint64_t whole = size + cells;
    for (const std::uint64_t budget : {whole + 100, whole, whole - 1, size - 1, std::uint64_t{0}}) {
      for (const bool spent_first : {false, true}) {
        const std::vector<TextSpan> none;
        XYCutPage listed_page(none, budget);
        XYCutPage filled_page(none, budget);
        if (spent_first) {
          listed_page.charge(budget + 1);
          filled_page.charge(budget + 1);
        }
        ProfileBuilder listed(size, count);
        listed.add_each(items, range_of);
        const bool listed_paid = listed.charge(listed_page);
        ProfileBuilder filled(size);
        const bool filled_paid = filled.fill(filled_page, items, range_of);
        const auto where = ::testing::Message() << count << " " << budget << " " << spent_first;
        ASSERT_EQ(filled_paid, listed_paid) << where;
        EXPECT_EQ(filled_page.spent(), listed_page.spent()) << where;
        EXPECT_EQ(filled_page.budget_left(), listed_page.budget_left()) << where;
        EXPECT_EQ(filled_page.warned(), listed_page.warned()) << where;
        {
          // Filled for the summed search: the same charge, and a profile
          // paid for has the same gap.
          XYCutPage summed_page(none, budget);
          if (spent_first) summed_page.charge(budget + 1);
          ProfileBuilder summed(size);
          ASSERT_EQ(summed.fill_summed(summed_page, items, range_of), listed_paid) << where;
          EXPECT_EQ(summed_page.spent(), listed_page.spent()) << where;
          EXPECT_EQ(summed_page.budget_left(), listed_page.budget_left()) << where;
          EXPECT_EQ(summed_page.warned(), listed_page.warned()) << where;
          if (listed_paid) {
            const auto a = listed.widest_gap(0.3f, 4.0f);
            const auto b = summed.widest_gap(0.3f, 4.0f);
            ASSERT_EQ(a.has_value(), b.has_value()) << where;
            if (a) {
              EXPECT_EQ(a->start, b->start) << where;
              EXPECT_EQ(a->end, b->end) << where;
            }
          }
        }
        if (!listed_paid) continue;
        const std::vector<float> want = listed.cells();
        const std::vector<float>& got = filled.cells();
        ASSERT_EQ(got.size(), want.size()) << where;
        for (std::size_t c = 0; c < want.size(); ++c)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(want[c])) << where << " " << c;
        const auto a = listed.widest_gap(0.3f, 4.0f);
        const auto b = filled.widest_gap(0.3f, 4.0f);
        ASSERT_EQ(a.has_value(), b.has_value()) << where;
        if (a) EXPECT_EQ(a->start, b->start) << where;
        if (a) EXPECT_EQ(a->end, b->end) << where;
      }
    }
  }
}

#if defined(__SSE2__)
// A block function over a table of ranges, lane j the range of item j,
// which declines every fifth block: those are worked out one by one.
struct TableBlocks {
  const std::vector<ProfileBuilder::Range>* ranges;
  std::size_t* calls;
  bool operator()(const std::size_t* at, ProfileBuilder::RangeBlock& block) const {
    if ((*calls)++ % 5 == 2) return false;
    alignas(16) std::uint32_t lo[4];
    alignas(16) std::uint32_t hi[4];
    alignas(16) float weight[4];
    alignas(16) std::int32_t listed[4];
    for (std::size_t j = 0; j < 4; ++j) {
      const ProfileBuilder::Range& r = (*ranges)[at[j]];
      lo[j] = static_cast<std::uint32_t>(r.lo);
      hi[j] = static_cast<std::uint32_t>(r.hi);
      weight[j] = r.weight;
      listed[j] = r.lo < r.hi ? -1 : 0;
    }
    block = {_mm_load_si128(reinterpret_cast<const __m128i*>(lo)), _mm_load_si128(reinterpret_cast<const __m128i*>(hi)),
             _mm_load_ps(weight), _mm_load_si128(reinterpret_cast<const __m128i*>(listed))};
    return true;
  }
};
#endif

// A profile filled for the summed search gives the gap of its cells, bit
// for bit: many ranges of whole, fractional, tiny and huge weights, short
// and long, with zero, negative, infinite and NaN weights among them now
// and then; whole weights with a ratio of one half, which put cells right
// on the threshold; ratios outside (0, 1]. Builders dropped without a
// search, or whose search stops short, leave the next one clear sums. A
// builder given most ranges four at a time lists the same ranges and
// charges and answers the same.
TEST(XYCutGapSearch, SummedProfilesGiveTheGapOfTheirCells) {
  const float weights[] = {10.0f, 12.5f, 9.9552f, 0.001f, 3e5f, 0.0f, -1.0f, NAN, INFINITY, 1e-45f};
  const float ratios[] = {0.3f, 0.5f, 1.0f, 0.0f, 1.5f, NAN};
  const float gaps[] = {15.0f, 4.0f, 0.0f};
  std::mt19937 rng(41);
  for (int trial = 0; trial < 3000; ++trial) {
    // No fewer ranges than half the cells, or the cells are built instead.
    const std::size_t count = 33 + rng() % (trial % 4 == 0 ? 1500 : 80);
    const std::uint64_t size = 1 + rng() % (2 * count);
    const bool whole = trial % 6 == 1;
    const std::size_t kinds = trial % 5 == 0 ? 10 : (trial % 2 == 0 ? 1 : 5);
    std::vector<ProfileBuilder::Range> ranges;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t lo = rng() % size;
      // Every ninth range empty: it adds nothing.
      const std::uint64_t hi = k % 9 == 8 ? lo : std::min(size, lo + 1 + rng() % (trial % 7 == 0 ? size : 50));
      const float w = whole ? static_cast<float>(1 + rng() % 4) : weights[rng() % kinds];
      ranges.push_back({lo, hi, w});
    }
    std::vector<std::size_t> items(count);
    std::iota(items.begin(), items.end(), std::size_t{0});
    const auto range_of = [&](std::size_t k) { return ranges[k]; };
    std::vector<float> want(size, 0.0f);
    for (const auto& r : ranges)
      for (std::uint64_t c = r.lo; c < r.hi; ++c) want[c] += r.weight;
    const std::vector<TextSpan> none;
    if (trial % 4 == 3) {
      // Filled and dropped before the builder under test takes the buffers.
      XYCutPage page(none);
      ProfileBuilder dropped(size);
      ASSERT_TRUE(dropped.fill_summed(page, items, [&](std::size_t k) {
        return ProfileBuilder::Range{ranges[k].lo, ranges[k].hi, 7.0f};
      }));
    }
    XYCutPage page(none);
    ProfileBuilder builder(size);
    ASSERT_TRUE(builder.fill_summed(page, items, range_of));
    const float ratio = whole ? 0.5f : ratios[rng() % (trial % 8 == 0 ? 6 : 2)];
    const float min_gap = gaps[rng() % 3];
    const auto gap = builder.widest_gap(ratio, min_gap);
    const auto literal = find_widest_gap(want, ratio, min_gap);
    ASSERT_EQ(gap.has_value(), literal.has_value()) << trial;
    // A search again, once the first has spent the sums, reads the cells.
    const auto again = builder.widest_gap(ratio, min_gap);
    ASSERT_EQ(again.has_value(), gap.has_value()) << trial;
    if (!gap) continue;
    EXPECT_EQ(again->start, gap->start) << trial;
    EXPECT_EQ(again->end, gap->end) << trial;
    EXPECT_EQ(gap->start, literal->start) << trial;
    EXPECT_EQ(gap->end, literal->end) << trial;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gap->width), std::bit_cast<std::uint32_t>(literal->width)) << trial;
  }
#if defined(__SSE2__)
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t count = 33 + rng() % (trial % 4 == 0 ? 1500 : 80);
    const std::uint64_t size = 1 + rng() % (2 * count);
    const std::size_t kinds = trial % 3 == 0 ? 10 : (trial % 3 == 1 ? 1 : 5);
    std::vector<ProfileBuilder::Range> ranges;
    std::uint64_t cells = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t lo = rng() % size;
      const std::uint64_t hi = k % 7 == 6 ? lo : std::min(size, lo + 1 + rng() % 50);
      ranges.push_back({lo, hi, weights[rng() % kinds]});
      if (lo < hi) cells += hi - lo;
    }
    // Now and then one odd weight among ordinary ones, which only the bits
    // of its own lane tell.
    if (trial % 5 == 4) {
      const float odd[] = {-1.0f, NAN, -0.0f, 0.0f, INFINITY, -INFINITY};
      ranges[rng() % count].weight = odd[rng() % 6];
    }
    // Region orders other than the list's: the blocks read items as given.
    std::vector<std::size_t> items(count);
    std::iota(items.begin(), items.end(), std::size_t{0});
    if (trial % 2 == 1) std::shuffle(items.begin(), items.end(), rng);
    const std::vector<TextSpan> none;
    const std::uint64_t budget = trial % 10 == 3 ? size + cells - 1 : limits::kXYCutProjectionCellBudget;
    XYCutPage plain_page(none, budget);
    XYCutPage block_page(none, budget);
    const float ratio = ratios[rng() % 2];
    const float min_gap = gaps[rng() % 3];
    std::optional<ProjectionGap> plain_gap;
    std::optional<ProfileBuilder::ListedRanges> plain_list;
    {
      ProfileBuilder plain(size);
      const bool paid = plain.fill_summed(plain_page, items, [&](std::size_t k) { return ranges[k]; });
      ASSERT_EQ(paid, size + cells <= budget) << trial;
      if (paid) {
        plain_gap = plain.widest_gap(ratio, min_gap);
        plain_list = plain.take_listed(size);
      }
    }
    std::size_t calls = 0;
    ProfileBuilder blocks(size);
    const bool paid = blocks.fill_summed(block_page, items, [&](std::size_t k) { return ranges[k]; },
                                         TableBlocks{&ranges, &calls});
    ASSERT_EQ(paid, size + cells <= budget) << trial;
    EXPECT_EQ(block_page.budget_left(), plain_page.budget_left()) << trial;
    EXPECT_EQ(block_page.spent(), plain_page.spent()) << trial;
    if (!paid) continue;
    const auto gap = blocks.widest_gap(ratio, min_gap);
    ASSERT_EQ(gap.has_value(), plain_gap.has_value()) << trial;
    if (gap) {
      EXPECT_EQ(gap->start, plain_gap->start) << trial;
      EXPECT_EQ(gap->end, plain_gap->end) << trial;
    }
    const auto list = blocks.take_listed(size);
    ASSERT_TRUE(list && plain_list) << trial;
    const auto got = list->ranges();
    const auto want = plain_list->ranges();
    ASSERT_EQ(got.size(), want.size()) << trial;
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].lo, want[k].lo) << trial << " " << k;
      ASSERT_EQ(got[k].hi, want[k].hi) << trial << " " << k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k].weight), std::bit_cast<std::uint32_t>(want[k].weight))
          << trial << " " << k;
    }
  }
#endif
  // Cells whose float sum, 1 and eight times 2^-24 added in order, stays 1
  // while their exact sum rounds to a float above the threshold, half the
  // peak: below it all the same, so the gap between the peaks is theirs.
  {
    const float peak = 2.0f + std::ldexp(1.0f, -21);
    std::vector<ProfileBuilder::Range> ranges = {{0, 2, peak}, {2, 20, 1.0f}};
    ranges.insert(ranges.end(), 8, ProfileBuilder::Range{2, 20, std::ldexp(1.0f, -24)});
    ranges.push_back({20, 22, peak});
    ranges.resize(40, ProfileBuilder::Range{5, 5, 1.0f});  // empty ones, which add nothing
    std::vector<std::size_t> items(ranges.size());
    std::iota(items.begin(), items.end(), std::size_t{0});
    const std::vector<TextSpan> none;
    XYCutPage page(none);
    ProfileBuilder builder(22);
    ASSERT_TRUE(builder.fill_summed(page, items, [&](std::size_t k) { return ranges[k]; }));
    const auto gap = builder.widest_gap(0.5f, 2.0f);
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->start, 2u);
    EXPECT_EQ(gap->end, 20u);
  }
  // A comb of teeth at the peak, each beside cells right on the threshold:
  // more stretches to work out than the search takes on.
  std::vector<ProfileBuilder::Range> comb;
  for (std::uint64_t tooth = 0; tooth < 40; ++tooth) {
    comb.push_back({tooth * 5, tooth * 5 + 3, 2.0f});
    comb.push_back({tooth * 5 + 1, tooth * 5 + 3, 1.0f});
    comb.push_back({tooth * 5 + 1, tooth * 5 + 3, 1.0f});
  }
  std::vector<std::size_t> items(comb.size());
  std::iota(items.begin(), items.end(), std::size_t{0});
  std::vector<float> want(200, 0.0f);
  for (const auto& r : comb)
    for (std::uint64_t c = r.lo; c < r.hi; ++c) want[c] += r.weight;
  const std::vector<TextSpan> none;
  XYCutPage page(none);
  ProfileBuilder builder(200);
  ASSERT_TRUE(builder.fill_summed(page, items, [&](std::size_t k) { return comb[k]; }));
  const auto gap = builder.widest_gap(0.5f, 2.0f);
  const auto literal = find_widest_gap(want, 0.5f, 2.0f);
  ASSERT_EQ(gap.has_value(), literal.has_value());
  if (gap) {
    EXPECT_EQ(gap->start, literal->start);
    EXPECT_EQ(gap->end, literal->end);
  }
}

// A handed list dropped unused goes back to the thread's buffers only
// while no builder holds them: a builder listing into them keeps its
// ranges when another builder's list is dropped meanwhile, and memory
// taken right after is not its list.
TEST(XYCutGapSearch, DroppedListsLeaveAHoldersRangesAlone) {
  const std::vector<TextSpan> none;
  std::vector<ProfileBuilder::Range> ranges;
  for (std::uint64_t k = 0; k < 200; ++k) ranges.push_back({k % 150, k % 150 + 1 + k % 7, 1.0f + static_cast<float>(k % 3)});
  std::vector<std::size_t> items(ranges.size());
  std::iota(items.begin(), items.end(), std::size_t{0});
  std::vector<float> want(160, 0.0f);
  for (const auto& r : ranges)
    for (std::uint64_t c = r.lo; c < r.hi; ++c) want[c] += r.weight;
  XYCutPage page(none);
  ProfileBuilder holder(160);  // the first made: it holds the thread's buffers
  ASSERT_TRUE(holder.fill_summed(page, items, [&](std::size_t k) { return ranges[k]; }));
  // The other list is the longer, which the thread's buffers would take.
  std::vector<std::size_t> more(2 * items.size());
  std::iota(more.begin(), more.end(), std::size_t{0});
  for (int round = 0; round < 3; ++round) {
    {
      ProfileBuilder other(160);
      ASSERT_TRUE(other.fill_summed(page, more, [&](std::size_t k) { return ranges[k % ranges.size()]; }));
      other.widest_gap(0.3f, 4.0f);
      auto dropped = other.take_listed(160);
      ASSERT_TRUE(dropped.has_value());
    }
    // Memory of the dropped list's size, written over.
    std::vector<ProfileBuilder::Range> reuse(200, ProfileBuilder::Range{7, 9, -5.0f});
    EXPECT_EQ(reuse.size(), 200u);
  }
  const std::vector<float>& got = holder.cells();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t c = 0; c < want.size(); ++c)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(want[c])) << c;
}

// With no builder holding them, a list dropped after its builder is gone
// goes back to the thread's buffers, and the next builder lists into it,
// over the ranges left there: it gives the gap, list and charge a builder
// on fresh buffers gives.
TEST(XYCutGapSearch, DroppedListsGoBackToTheThreadsBuffers) {
  const std::vector<TextSpan> none;
  const auto ranges_of = [](std::size_t count, std::uint64_t spread, float base) {
    std::vector<ProfileBuilder::Range> ranges;
    for (std::uint64_t k = 0; k < count; ++k)
      ranges.push_back({k % spread, k % spread + 1 + k % 5, base + static_cast<float>(k % 4)});
    return ranges;
  };
  const std::vector<ProfileBuilder::Range> first = ranges_of(400, 150, 1.0f);
  const std::vector<ProfileBuilder::Range> next = ranges_of(300, 140, 0.5f);
  struct Built {
    std::optional<ProjectionGap> gap;
    std::vector<ProfileBuilder::Range> list;
    std::uint64_t charged = 0;
    const ProfileBuilder::Range* storage = nullptr;
  };
  const auto build = [&](const std::vector<ProfileBuilder::Range>& ranges) {
    std::vector<std::size_t> items(ranges.size());
    std::iota(items.begin(), items.end(), std::size_t{0});
    XYCutPage page(none);
    const std::uint64_t budget = page.budget_left();
    ProfileBuilder builder(160);
    Built built;
    EXPECT_TRUE(builder.fill_summed(page, items, [&](std::size_t k) { return ranges[k]; }));
    built.charged = budget - page.budget_left();
    built.gap = builder.widest_gap(0.3f, 4.0f);
    std::optional<ProfileBuilder::ListedRanges> listed = builder.take_listed(160);
    EXPECT_TRUE(listed.has_value());
    if (listed) {
      built.list.assign(listed->ranges().begin(), listed->ranges().end());
      built.storage = listed->ranges().data();
    }
    return built;
  };
  Built fresh;
  {
    ProfileBuilder holder(160);  // holds the thread's buffers: the next is built on its own
    fresh = build(next);
  }
  std::optional<ProfileBuilder::ListedRanges> dropped;
  const ProfileBuilder::Range* dropped_storage = nullptr;
  {
    std::vector<std::size_t> items(first.size());
    std::iota(items.begin(), items.end(), std::size_t{0});
    XYCutPage page(none);
    ProfileBuilder builder(160);
    ASSERT_TRUE(builder.fill_summed(page, items, [&](std::size_t k) { return first[k]; }));
    builder.widest_gap(0.3f, 4.0f);
    dropped = builder.take_listed(160);
    ASSERT_TRUE(dropped.has_value());
    dropped_storage = dropped->ranges().data();
  }
  dropped.reset();
  // Had the list been freed, this would likely take its memory, and the
  // next builder could not list there.
  const std::vector<ProfileBuilder::Range> occupying(first.size(), ProfileBuilder::Range{7, 9, -5.0f});
  const Built reused = build(next);
  EXPECT_EQ(reused.storage, dropped_storage);  // listed into the dropped list
  EXPECT_EQ(reused.charged, fresh.charged);
  ASSERT_EQ(reused.gap.has_value(), fresh.gap.has_value());
  if (fresh.gap) {
    EXPECT_EQ(reused.gap->start, fresh.gap->start);
    EXPECT_EQ(reused.gap->end, fresh.gap->end);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reused.gap->width), std::bit_cast<std::uint32_t>(fresh.gap->width));
  }
  ASSERT_EQ(reused.list.size(), fresh.list.size());
  for (std::size_t k = 0; k < fresh.list.size(); ++k) {
    EXPECT_EQ(reused.list[k].lo, fresh.list[k].lo) << k;
    EXPECT_EQ(reused.list[k].hi, fresh.list[k].hi) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reused.list[k].weight), std::bit_cast<std::uint32_t>(fresh.list[k].weight))
        << k;
  }
}

// A part handed the ranges of its parent's summed profile that fall on
// its first cells gives the gap of its own cells, bit for bit, whether the
// parent's cells below its threshold go along (the part holds the peak)
// or not: parts holding the peak, missing it, tied with the rest for it
// within rounding, with runs below the threshold reaching the part's last
// cell, and searched at the parent's ratio or another.
TEST(XYCutGapSearch, HandedPartsGiveTheGapOfTheirCells) {
  const float weights[] = {10.0f, 3.0f, 1.0f, 12.5f, 0.1f, 9.9552f};
  const float gaps[] = {15.0f, 4.0f, 0.0f};
  std::mt19937 rng(43);
  std::size_t handed_below = 0;
  std::size_t read_below = 0;
  std::size_t handed_alone = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Now and then a parent past the 1,024 cells whose bits are kept.
    const std::uint64_t part_size = 8 + rng() % 300;
    const std::uint64_t size = trial % 50 == 7 ? 1000 + rng() % 100 : part_size + rng() % 300;
    const std::size_t count = 33 + rng() % 120 + static_cast<std::size_t>(size / 2);
    const bool whole = trial % 3 == 0;
    const std::size_t kinds = trial % 2 == 0 ? 3 : 6;
    // The part's ranges end inside its cells; the rest start past them,
    // heavier now and then, so that the peak lies there. Short ranges
    // leave single cells above and below the threshold, at the ends too.
    const float rest_scale = trial % 4 == 0 ? 1.5f : 1.0f;
    const std::uint64_t longest = trial % 2 == 0 ? 3 : 40;
    std::vector<ProfileBuilder::Range> ranges;
    for (std::size_t k = 0; k < count; ++k) {
      const float w = whole ? static_cast<float>(1 + rng() % 4) : weights[rng() % kinds];
      if (size == part_size || rng() % 2 == 0) {
        const std::uint64_t lo = rng() % part_size;
        ranges.push_back({lo, std::min(part_size, lo + 1 + rng() % longest), w});
      } else {
        const std::uint64_t lo = part_size + rng() % (size - part_size);
        ranges.push_back({lo, std::min(size, lo + 1 + rng() % longest), w * rest_scale});
      }
    }
    std::vector<std::size_t> items(count);
    std::iota(items.begin(), items.end(), std::size_t{0});
    const float ratio = whole ? 0.5f : 0.3f;
    const float min_gap = gaps[rng() % 3];
    const std::vector<TextSpan> none;
    XYCutPage page(none);
    std::optional<ProfileBuilder::ListedRanges> listed;
    {
      ProfileBuilder parent(size);
      ASSERT_TRUE(parent.fill_summed(page, items, [&](std::size_t k) { return ranges[k]; }));
      parent.widest_gap(ratio, min_gap);
      listed = parent.take_listed(part_size);
    }
    ASSERT_TRUE(listed.has_value()) << trial;
    if (size > 1024) EXPECT_FALSE(listed->below.has_value()) << trial;
    if (listed->below) {
      ++handed_below;
    } else {
      ++handed_alone;
    }
    std::vector<float> want(part_size, 0.0f);
    std::uint64_t cells = 0;
    for (const auto& r : ranges) {
      if (r.lo >= part_size) continue;
      cells += r.hi - r.lo;
      for (std::uint64_t c = r.lo; c < r.hi; ++c) want[c] += r.weight;
    }
    const float part_ratio = trial % 5 == 4 ? 0.4f : ratio;
    if (listed->below && part_ratio == ratio) ++read_below;
    const std::uint64_t before = page.budget_left();
    ProfileBuilder part(part_size);
    ASSERT_TRUE(part.fill_summed_from(page, std::move(*listed))) << trial;
    EXPECT_EQ(before - page.budget_left(), part_size + cells) << trial;
    const auto gap = part.widest_gap(part_ratio, min_gap);
    const auto literal = find_widest_gap(want, part_ratio, min_gap);
    ASSERT_EQ(gap.has_value(), literal.has_value()) << trial;
    if (!gap) continue;
    EXPECT_EQ(gap->start, literal->start) << trial;
    EXPECT_EQ(gap->end, literal->end) << trial;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gap->width), std::bit_cast<std::uint32_t>(literal->width)) << trial;
  }
  EXPECT_GT(handed_below, read_below);
  EXPECT_GT(read_below, 500u);
  EXPECT_GT(handed_alone, 500u);
}

// `lower` spans in a band at y 100 and `upper` in a band `gap` above it.
std::vector<TextSpan> two_bands(std::size_t lower, std::size_t upper, float gap) {
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < lower; ++k) spans.push_back(text_span(3, static_cast<float>(k) * 20, 100, 15));
  for (std::size_t k = 0; k < upper; ++k) spans.push_back(text_span(3, static_cast<float>(k) * 20, 110 + gap, 15));
  return spans;
}

TEST(XYCutVerticalCut, CutsAtAClearBandOfTheMinimumHeight) {
  const struct {
    std::size_t lower, upper;
    float gap;
    bool cuts;
  } cases[] = {
      {5, 5, 20, true},   // an empty stretch 20 high
      {5, 5, 14, false},  // 14 high: narrower than min_gap 15
      {23, 2, 20, true},  // 25 spans: 2 in a part is a tenth
      {24, 1, 20, false}, // 1 is not
  };
  for (const auto& c : cases) {
    const auto spans = two_bands(c.lower, c.upper, c.gap);
    const auto region = all_of(spans);
    // The same with the region's line map telling the parts' sizes.
    for (const bool mapped : {false, true}) {
      XYCutPage page(spans);
      const LineMap lines(page, region);
      const auto cut = xycut_vertical_cut(page, region, 0.3f, 15, region_vertical_extent(page, region),
                                          mapped ? &lines : nullptr);
      ASSERT_EQ(cut.has_value(), c.cuts) << c.lower << "+" << c.upper << " gap " << c.gap << " " << mapped;
      if (!cut) continue;
      EXPECT_EQ(cut->first.size(), c.upper);  // upper band first
      EXPECT_EQ(cut->second.size(), c.lower);
      EXPECT_EQ(cut->first.front(), c.lower);
    }
  }
}

// A line map counts the spans at or above a split as their positions do:
// lines wholly on one side by their keys, the others span by span, with
// y at halves either side of the split, NaN (key 0), zeros of both signs,
// infinities and values past the keys' range (saturated keys). The maps of
// a cut's parts, as the partition hands them on (filtered at an x, NaN x
// last, or by marked sides), count their own spans only.
TEST(XYCutVerticalCut, LineMapsCountTheSpansAtOrAboveASplit) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> ys = {-kInf, -3e38f, -2147483648.0f, -4294967296.0f, -100.5f, -3.5f, -2.5f, -1.5f,
                                 -0.5f, -0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.5f, 2.0f, 2.5f, 2.75f, 3.5f, 99.5f,
                                 100.0f, 100.5f, 2147483648.0f, 4294967296.0f, 3e38f, kInf, testing::kNaN};
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < ys.size(); ++k)
    for (int copy = 0; copy < 2; ++copy) spans.push_back(text_span(3, static_cast<float>(copy) * 40, ys[k], 15));
  for (std::size_t k = 0; k < ys.size(); k += 3) spans.push_back(text_span(3, testing::kNaN, ys[k], 15));
  const XYCutPage page(spans);
  const auto region = all_of(spans);
  const LineMap lines(page, region);
  const LineMap whole_page(page);
  const RegionCut at_x = split_by_x(page, region, 20.0f);
  const auto [left, right] = LineMap::filtered_at_x(page, at_x.first, at_x.second, lines, 20.0f);
  // Every other span on each side, by marks.
  std::vector<std::uint8_t> side(spans.size(), 0);
  std::vector<std::size_t> marked[2];
  for (const std::size_t i : region) {
    side[i] = static_cast<std::uint8_t>(1 + i % 2);
    marked[i % 2].push_back(i);
  }
  const auto [odd, even] = LineMap::filtered_parts(page, marked[0], marked[1], lines, side);
  const auto literal_of = [&](std::span<const std::size_t> part, float split) {
    std::size_t literal = 0;
    for (const std::size_t i : part) literal += spans[i].bbox.y >= split;
    return literal;
  };
  std::vector<float> splits = ys;
  for (const float y : ys) {
    splits.push_back(std::nextafter(y, kInf));
    splits.push_back(std::nextafter(y, -kInf));
  }
  for (const float split : splits) {
    std::size_t literal = 0;
    for (const TextSpan& s : spans) literal += s.bbox.y >= split;
    EXPECT_EQ(count_at_or_above(page, region, split, nullptr), literal) << split;
    EXPECT_EQ(count_at_or_above(page, region, split, &lines), literal) << split;
    EXPECT_EQ(count_at_or_above(page, region, split, &whole_page), literal) << split;
    EXPECT_EQ(count_at_or_above(page, at_x.first, split, &left), literal_of(at_x.first, split)) << split;
    EXPECT_EQ(count_at_or_above(page, at_x.second, split, &right), literal_of(at_x.second, split)) << split;
    EXPECT_EQ(count_at_or_above(page, marked[0], split, &odd), literal_of(marked[0], split)) << split;
    EXPECT_EQ(count_at_or_above(page, marked[1], split, &even), literal_of(marked[1], split)) << split;
  }
}

TEST(XYCutVerticalCut, FlatOrTallRegionsAreNotCut) {
  // All on one baseline with no height: an empty profile.
  std::vector<TextSpan> flat;
  for (int k = 0; k < 6; ++k) flat.push_back(text_span(3, static_cast<float>(k) * 30, 50, 20, 0));
  XYCutPage flat_page(flat);
  EXPECT_FALSE(xycut_vertical_cut(flat_page, all_of(flat), 0.3f, 15));

  // 150,000 units tall: one warning, no profile.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  const std::vector<TextSpan> tall{text_span(3, 0, 0, 20), text_span(3, 0, 150'000, 20)};
  XYCutPage page(tall);
  EXPECT_FALSE(xycut_vertical_cut(page, all_of(tall), 0.3f, 15));
  const auto records = sink.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "pdf_kolim::pipeline::reading_order::xycut");
  EXPECT_EQ(records[0].message,
            "XY-cut: vertical projection height 150010 exceeds MAX_PROJECTION_SIZE 100000, skipping region "
            "(degenerate CTM?)");
}

// The band cut of a region as its plain cell profile gives it: each span's
// width added to every cell it covers, in region order, the profile
// searched, and the spans at or above the split listed first, in region
// order. The charge is the profile's size and every span's cells.
struct LiteralBandCut {
  std::optional<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> parts;
  std::uint64_t charge = 0;
  bool too_tall = false;
};
LiteralBandCut literal_band_cut(const std::vector<TextSpan>& spans, std::span<const std::size_t> region,
                                const VerticalExtent& extent, float valley_ratio, float min_gap) {
  LiteralBandCut literal;
  const auto cells_of = [](float v) { return platform::saturating_cast<std::uint64_t>(std::ceil(v)); };
  const std::uint64_t size = cells_of(extent.y_max - extent.y_min);
  if (size > limits::MAX_PROJECTION_SIZE) {
    literal.too_tall = true;
    return literal;
  }
  std::vector<float> profile(size, 0.0f);
  literal.charge = size;
  for (const std::size_t i : region) {
    const Rect& b = spans[i].bbox;
    const std::uint64_t lo = cells_of(b.y - extent.y_min);
    const std::uint64_t hi = std::min(size, cells_of((b.y + b.height) - extent.y_min));
    for (std::uint64_t k = lo; k < hi; ++k) profile[k] += (b.x + b.width) - b.x;
    if (lo < hi) literal.charge += hi - lo;
  }
  const auto gap = find_widest_gap(profile, valley_ratio, min_gap);
  if (!gap || min_gap > gap->width) return literal;
  const float split = (static_cast<float>(gap->start) + static_cast<float>(gap->end)) * 0.5f + extent.y_min;
  std::vector<std::size_t> upper;
  std::vector<std::size_t> lower;
  for (const std::size_t i : region) (spans[i].bbox.y >= split ? upper : lower).push_back(i);
  const std::size_t least = region.size() / 10;
  if (upper.empty() || lower.empty() || upper.size() < least || lower.size() < least) return literal;
  literal.parts.emplace(std::move(upper), std::move(lower));
  return literal;
}

// The cut made on a page whose budget the literal charge pays (short_by 0)
// or falls one cell short of (1): spent and no cut, or the literal's cut
// with the budget used up.
void expect_cut_as_literal(const XYCutPage& page, const std::optional<RegionCut>& cut, const LiteralBandCut& literal,
                           std::uint64_t short_by, const std::string& where) {
  if (short_by == 1) {
    EXPECT_FALSE(cut) << where;
    EXPECT_TRUE(page.spent()) << where;
    return;
  }
  EXPECT_EQ(page.budget_left(), 0u) << where;
  ASSERT_EQ(cut.has_value(), literal.parts.has_value()) << where;
  if (!cut) return;
  EXPECT_EQ(std::vector<std::size_t>(cut->first.begin(), cut->first.end()), literal.parts->first) << where;
  EXPECT_EQ(std::vector<std::size_t>(cut->second.begin(), cut->second.end()), literal.parts->second) << where;
}

// Random regions cut as their plain cell profiles cut them: lines apart,
// touching and overlapping, baselines jittered within and past a cell,
// heights mixed, bands empty for about the minimum gap and lines sparse
// enough to sit near the threshold, zero and NaN heights and widths,
// infinite widths and extents too tall for a profile; regions of up to 32
// spans and more, in index order, backwards and shuffled, with and without
// their line maps, and budgets that just pay for the profile or fall one
// cell short. The same cut or none, the same parts in region order, the
// same charge.
TEST(XYCutVerticalCut, CutsAsThePlainCellProfileCuts) {
  struct Shape {
    const char* name;
    float leading;
    float jitter;        // of each baseline around its line's
    float height_spread; // added to 10 at random
  };
  const Shape shapes[] = {
      {"lines apart", 14, 0.6f, 0}, {"lines touching", 10, 0.6f, 0}, {"lines overlapping", 6, 2.0f, 4},
      {"baselines past a cell", 12, 3.0f, 1}, {"mixed heights", 16, 0.5f, 12},
  };
  std::mt19937 rng(29);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  for (const Shape& shape : shapes) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t count = std::vector<std::size_t>{3, 12, 31, 32, 33, 60, 150}[static_cast<std::size_t>(trial % 7)];
      std::vector<TextSpan> spans;
      float line_y = 700;
      while (spans.size() < count) {
        // Sparse lines sit near the threshold; some bands are left about
        // the minimum gap high.
        const bool sparse = chance(0.2);
        const int words = 1 + static_cast<int>(rng() % 6);
        for (int w = 0; w < words && spans.size() < count; ++w) {
          const float y = line_y + uniform(-shape.jitter, shape.jitter) * 0.5f;
          float width = sparse ? uniform(1, 6) : (chance(0.5) ? 5.0f * static_cast<float>(2 + rng() % 9) : uniform(3, 50));
          float height = 10 + (shape.height_spread > 0 ? uniform(0, shape.height_spread) : 0.0f);
          if (chance(0.03)) width = 0;
          if (chance(0.02)) width = testing::kNaN;
          if (chance(0.01)) width = testing::kInf;
          if (chance(0.03)) height = 0;
          if (chance(0.02)) height = testing::kNaN;
          TextSpan s = text_span(4, 40 + 60 * static_cast<float>(w), y, width, height);
          if (chance(0.01)) s.bbox.y = testing::kNaN;
          spans.push_back(std::move(s));
        }
        line_y -= shape.leading + (chance(0.15) ? uniform(13, 17) : 0.0f);
      }
      if (trial % 13 == 12) spans.back().bbox.y = -200'000;  // a profile too tall to build
      std::vector<std::size_t> by_index = all_of(spans);
      std::vector<std::size_t> backwards(by_index.rbegin(), by_index.rend());
      std::vector<std::size_t> shuffled = by_index;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      shuffled.resize(std::max<std::size_t>(1, shuffled.size() * 3 / 4));
      for (const auto* order : {&by_index, &backwards, &shuffled}) {
        const std::span<const std::size_t> region(*order);
        XYCutPage probe(spans);
        const VerticalExtent extent = region_vertical_extent(probe, region);
        const LiteralBandCut literal = literal_band_cut(spans, region, extent, 0.3f, 15);
        for (const bool mapped : {false, true}) {
          for (const std::uint64_t short_by : {std::uint64_t{0}, std::uint64_t{1}}) {
            const std::uint64_t budget = literal.charge + (literal.too_tall ? 1'000 : 0) - short_by;
            if (literal.charge == 0 && short_by == 1) continue;
            XYCutPage page(spans, budget);
            const LineMap lines(page, region);
            const auto cut = xycut_vertical_cut(page, region, 0.3f, 15, extent, mapped ? &lines : nullptr);
            const std::string where = std::string(shape.name) + " trial " + std::to_string(trial) + " n " +
                                      std::to_string(region.size()) + (mapped ? " mapped" : "") + " short " +
                                      std::to_string(short_by);
            if (literal.too_tall) {
              EXPECT_FALSE(cut) << where;
              EXPECT_EQ(page.budget_left(), budget) << where;
              continue;
            }
            expect_cut_as_literal(page, cut, literal, short_by, where);
          }
        }
      }
    }
  }
}

// The gap the plain cell profile of a region's band cut finds, as
// literal_band_cut builds it, when it is at least min_gap high.
bool literal_band(const std::vector<TextSpan>& spans, std::span<const std::size_t> region, const VerticalExtent& extent,
                  float valley_ratio, float min_gap) {
  const auto cells_of = [](float v) { return platform::saturating_cast<std::uint64_t>(std::ceil(v)); };
  const std::uint64_t size = cells_of(extent.y_max - extent.y_min);
  std::vector<float> profile(size, 0.0f);
  for (const std::size_t i : region) {
    const Rect& b = spans[i].bbox;
    const std::uint64_t hi = std::min(size, cells_of((b.y + b.height) - extent.y_min));
    for (std::uint64_t k = cells_of(b.y - extent.y_min); k < hi; ++k) profile[k] += (b.x + b.width) - b.x;
  }
  const auto gap = find_widest_gap(profile, valley_ratio, min_gap);
  return gap && !(min_gap > gap->width);
}

// Regions whose lines bar every band are answered from their lines, without
// a profile: their plain profile must then have no band, and the cut must
// charge the cells that profile takes and cut as it cuts. Six lines of four
// words 25 wide (each line's total 100), whole baselines, and one change
// each: cores one cell longer than the merge distance or not, stretches
// between them one cell short of the minimum gap or at it, lines
// overlapping, two lines of one word whose width is below the threshold,
// on it (cells not below it, but too near for the lines to tell) or above
// it, zero, NaN and infinite widths and heights (an infinite width is the
// peak, and every other cell below the threshold), and a line whose
// baselines round to two keys. Float margins: thin lines whose cells,
// summed in region order, fall just below the threshold their sum by x
// reaches, and a peak line whose region-order sum rounds above its sum by
// x, raising the threshold past thin lines that sum by x would clear.
// Lines of two words 25 apart, the first reaching a cell above the
// other's top or below its baseline: their cores leave stretches of the
// minimum gap, which the reaching cells shorten by one where that word is
// not below the threshold, and not where it is.
// `bars`: whether the lines tell the answer; `band`: whether the profile
// has a band.
TEST(XYCutVerticalCut, LinesThatBarEveryBandAnswerAsTheirCellProfile) {
  const float at_threshold = 0.3f * 100.0f;
  // Two float steps above 30: on the threshold of a peak of 100 + 2^-17,
  // below that of 100 + 2^-16.
  const float past_threshold = std::nextafter(std::nextafter(30.0f, 31.0f), 31.0f);
  const struct {
    const char* name;
    float height, leading;
    float thin_width;  // the word width of lines 2 and 3, 0: four words as the others
    float odd_width, odd_height;  // of the first word of line 4, 0: as the others
    bool bars, band;
    bool split = false;  // line 1's words at y + 0.4 and y + 0.6, two keys
    // Two words this wide at x 0 after the others in region order, on lines
    // 2 and 3 (whose thin word then sits at x 40) or on line 0.
    float dust = 0;
    bool dust_on_peak = false;
    // When set: line 0 (the top) one word 29 wide this high; line 5 (the
    // bottom) this high.
    float top_height = 0;
    float bottom_height = 0;
    // When set, each line holds two words: one 25 wide, after one this wide
    // at x 0 that reaches a unit higher (up) or lower.
    float reaching_width = 0;
    bool reaching_up = true;
    // When set, the four words of line 0 (the top, read last) are this wide.
    float top_width = 0;
  } cases[] = {
      {"cores of 10 cells, 2 apart", 10, 12, 0, 0, 0, true, false},
      {"cores one cell past the merge", 9, 12, 0, 0, 0, true, false},
      {"cores as long as the merge", 8, 12, 0, 0, 0, false, true},
      {"stretches a cell short of the gap", 10, 24, 0, 0, 0, true, false},
      {"stretches of the gap", 10, 25, 0, 0, 0, false, true},
      {"lines overlapping", 10, 8, 0, 0, 0, false, false},
      {"thin lines below the threshold", 10, 12, 29, 0, 0, false, true},
      {"thin lines on the threshold", 10, 12, at_threshold, 0, 0, false, false},
      {"thin lines above the threshold", 10, 12, 31, 0, 0, true, false},
      {"a zero width", 10, 12, 0, -1, 0, false, false},
      {"a NaN width", 10, 12, 0, testing::kNaN, 0, false, false},
      {"an infinite width", 10, 12, 0, testing::kInf, 0, false, true},
      {"a zero height", 10, 12, 0, 0, -1, false, false},
      {"a NaN height", 10, 12, 0, 0, testing::kNaN, false, false},
      {"a line split across two keys", 10, 12, 0, 0, 0, true, false, true},
      // 30 + 9e-7 + 9e-7 stays 30 in region order; by x it is 30 + 2^-19.
      {"thin lines whose sum by x reaches the threshold", 10, 12, 30, 0, 0, false, true, false, 9e-7f},
      // 100 + 4e-6 + 4e-6 is 100 + 2^-16 in region order; by x 100 + 2^-17.
      {"a peak line summing above its sum by x", 10, 12, past_threshold, 0, 0, false, true, false, 4e-6f, true},
      // A run below the threshold up to the last cell is still a band.
      {"a thin top line as high as the gap", 10, 12, 0, 0, 0, false, true, false, 0, false, 20},
      // A core too short to merge across, but no cell of it below the threshold.
      {"a short bottom line", 10, 12, 0, 0, 0, true, false, false, 0, false, 0, 5},
      {"words reaching up, above the threshold", 10, 25, 0, 0, 0, true, false, false, 0, false, 0, 0, 40},
      {"words reaching down, above the threshold", 10, 25, 0, 0, 0, true, false, false, 0, false, 0, 0, 40, false},
      {"words reaching up, below the threshold", 10, 25, 0, 0, 0, false, true, false, 0, false, 0, 0, 10},
      {"words reaching down, below the threshold", 10, 25, 0, 0, 0, false, true, false, 0, false, 0, 0, 10, false},
      // 10.714287 is the threshold of the lines it sums to with 25, and the
      // float below it is below it: too near for the lines to tell either.
      {"words reaching up, on the threshold", 10, 25, 0, 0, 0, false, false, false, 0, false, 0, 0, 10.714287f},
      {"words reaching up, a float below the threshold", 10, 25, 0, 0, 0, false, true, false, 0, false, 0, 0,
       10.714286f},
      // Thin lines clear of the threshold of the lines read before them, and
      // below or above that of the top line's 200 read after them.
      {"thin lines under the threshold of a top line read last", 10, 12, 40, 0, 0, false, true, false, 0, false, 0, 0,
       0, true, 50},
      {"thin lines over the threshold of a top line read last", 10, 12, 61, 0, 0, true, false, false, 0, false, 0, 0,
       0, true, 50},
      // Words reaching a cell past lines of 40 bar by their least weight at
      // the lines' threshold, not at the 22.5 of a top line of 75 read last:
      // then only the cores bar, and they leave stretches of the gap.
      {"words reaching up, clear of the lines' threshold, not of a top line read last", 10, 25, 0, 0, 0, false, true,
       false, 0, false, 0, 0, 15, true, 60},
      {"words reaching down, clear of the lines' threshold, not of a top line read last", 10, 25, 0, 0, 0, false, true,
       false, 0, false, 0, 0, 15, false, 60},
  };
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (int line = 0; line < 6; ++line) {
      const float y = 500 - c.leading * static_cast<float>(line);
      const bool thin = c.thin_width > 0 && (line == 2 || line == 3);
      const bool dusty = c.dust > 0 && (c.dust_on_peak ? line == 0 : thin);
      const bool top = line == 0 && c.top_height > 0;
      for (int w = 0; w < (thin || top ? 1 : c.reaching_width > 0 ? 2 : 4); ++w) {
        // A thin word at x 0 weighs its width exactly (so does 30 at x 40).
        const float thin_x = dusty ? 40 : 0;
        TextSpan s =
            text_span(4, thin ? thin_x : 40 + 60 * static_cast<float>(w), y, thin ? c.thin_width : 25, c.height);
        if (line == 4 && w == 0 && c.odd_width != 0) s.bbox.width = c.odd_width < 0 ? 0 : c.odd_width;
        if (line == 4 && w == 0 && c.odd_height != 0) s.bbox.height = c.odd_height < 0 ? 0 : c.odd_height;
        if (line == 1 && c.split) s.bbox.y += w % 2 == 0 ? 0.4f : 0.6f;
        if (top) s.bbox = {0, y, 29, c.top_height};
        if (line == 5 && c.bottom_height > 0) s.bbox.height = c.bottom_height;
        if (line == 0 && c.top_width > 0) s.bbox.width = c.top_width;
        if (w == 0 && c.reaching_width > 0) {
          s.bbox.x = 0;
          s.bbox.width = c.reaching_width;
          s.bbox.height += 1;
          if (!c.reaching_up) s.bbox.y -= 1;
        }
        spans.push_back(std::move(s));
      }
      for (int d = 0; dusty && d < 2; ++d) spans.push_back(text_span(4, 0, y, c.dust, c.height));
    }
    const auto region = all_of(spans);
    XYCutPage page(spans);
    const VerticalExtent extent = region_vertical_extent(page, region);
    const std::uint64_t size = cells_up(extent.y_max - extent.y_min);
    const LineMap lines(page, region);
    const auto cells = cells_of_bandless_lines(page, lines, extent.y_min, size, 0.3f, 15);
    EXPECT_EQ(cells.has_value(), c.bars) << c.name;
    EXPECT_EQ(literal_band(spans, region, extent, 0.3f, 15), c.band) << c.name;
    const LiteralBandCut literal = literal_band_cut(spans, region, extent, 0.3f, 15);
    if (cells) EXPECT_EQ(size + *cells, literal.charge) << c.name;
    XYCutPage paying(spans, literal.charge);
    const auto cut = xycut_vertical_cut(paying, region, 0.3f, 15, extent, &lines);
    EXPECT_EQ(paying.budget_left(), 0u) << c.name;
    EXPECT_EQ(cut.has_value(), literal.parts.has_value()) << c.name;
  }
}

// Random regions of lines a few cells apart, as tables and lists lay them
// out: baselines jittered within a cell, lines of four to eight words and
// some of one or two, sparse enough to sit near the threshold, some bands left about the
// minimum gap high, and in some regions heights cut short and zero, NaN
// and infinite sizes, in index order and shuffled (the float sums follow the
// region's order), at several ratios and minimum gaps (none, above 1 and
// infinite ratios; none, negative, huge and infinite gaps). Wherever the lines
// tell there is no band the plain profile has none and takes the cells
// told; the cut with the lines is the cut without them, at the same
// charge, and a budget a cell short is spent.
TEST(XYCutVerticalCut, BandlessLinesAgreeWithTheCellProfile) {
  std::mt19937 rng(41);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
  const struct {
    float valley_ratio, min_gap;
  } settings[] = {{0.3f, 15}, {0.05f, 15}, {0.9f, 15},           {0.3f, 6},  {0.3f, 30},    {0.3f, testing::kNaN},
                  {0.0f, 15}, {1.5f, 15},  {testing::kInf, 15}, {0.3f, 0},  {0.3f, -1},    {0.3f, 1e30f},
                  {0.3f, testing::kInf}};
  std::size_t told = 0;
  std::size_t untold = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const float leading = std::vector<float>{12, 12, 11, 14, 10}[static_cast<std::size_t>(trial % 5)];
    const std::size_t line_count = 2 + rng() % 40;
    const int columns = 4 + trial / 5 % 5;
    std::vector<TextSpan> spans;
    float line_y = 700;
    for (std::size_t line = 0; line < line_count; ++line) {
      const bool sparse = chance(0.04);
      const int words = sparse ? 1 + static_cast<int>(rng() % 2) : columns;
      for (int w = 0; w < words; ++w) {
        float width = sparse ? uniform(2, 12) : uniform(10, 50);
        float height = 10;
        // Odd sizes in a quarter of the regions.
        if (trial % 4 == 3) {
          if (chance(0.02)) height = uniform(1, 9);
          if (chance(0.01)) width = 0;
          if (chance(0.01)) width = testing::kNaN;
          if (chance(0.005)) width = testing::kInf;
          if (chance(0.01)) height = 0;
          if (chance(0.005)) height = testing::kNaN;
        }
        spans.push_back(text_span(4, 36 + 68 * static_cast<float>(w), line_y + uniform(-0.3f, 0.3f), width, height));
      }
      line_y -= leading + (chance(0.1) ? uniform(2, 6) : 0.0f);
    }
    std::vector<std::size_t> by_index = all_of(spans);
    std::vector<std::size_t> shuffled = by_index;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const auto& s = settings[static_cast<std::size_t>(trial) % std::size(settings)];
    for (const auto* order : {&by_index, &shuffled}) {
      const std::span<const std::size_t> region(*order);
      XYCutPage probe(spans);
      const VerticalExtent extent = region_vertical_extent(probe, region);
      const std::uint64_t size = cells_up(extent.y_max - extent.y_min);
      const LineMap probe_lines(probe, region);
      const auto cells = cells_of_bandless_lines(probe, probe_lines, extent.y_min, size, s.valley_ratio, s.min_gap);
      const LiteralBandCut literal = literal_band_cut(spans, region, extent, s.valley_ratio, s.min_gap);
      const std::string where = "trial " + std::to_string(trial) + (order == &shuffled ? " shuffled" : "");
      if (cells) {
        ++told;
        EXPECT_FALSE(literal_band(spans, region, extent, s.valley_ratio, s.min_gap)) << where;
        EXPECT_EQ(size + *cells, literal.charge) << where;
      } else {
        ++untold;
      }
      for (const std::uint64_t short_by : {std::uint64_t{0}, std::uint64_t{1}}) {
        XYCutPage page(spans, literal.charge - short_by);
        const LineMap lines(page, region);
        const auto cut = xycut_vertical_cut(page, region, s.valley_ratio, s.min_gap, extent, &lines);
        expect_cut_as_literal(page, cut, literal, short_by, where);
      }
    }
  }
  // Both answers drawn often.
  EXPECT_GT(told, 80u);
  EXPECT_GT(untold, 100u);
}

// The band cut given a region's line map alone works its extent out where
// the lines prove there is no band: its cut, charge and warning are those
// of the cut given region_vertical_extent, for regions whose least y is
// in their first line or not (NaN and zero), with tall spans whose tops
// lie far above the lines' keys, tops too high for a profile, infinite
// ones, and bands, in index order and shuffled, at budgets that hold and
// a cell short.
TEST(XYCutVerticalCut, ExtentFromTheLinesAgreesWithTheRegionsExtent) {
  const struct Case {
    const char* name;
    float bottom_y;      // the lowest line's y; the others 12 apart above it
    float tall = 0;      // a span of the top line this high
    bool band = false;   // a band 40 high above the third line
    bool nan_y = false;  // a span of the middle line at NaN
    float sign_y = 0;    // a span of the lowest line at this y instead (a zero of either sign)
  } cases[] = {
      {"lines well above 0", 500},
      {"lines across 0", -30},
      {"the lowest line at 0.3", 0.3f},
      {"a tall span", 500, 60},
      {"a span too tall for a profile", 500, 3e6f},
      {"an infinitely tall span", 500, testing::kInf},
      {"a band", 500, 0, true},
      {"a span at NaN", 500, 0, false, true},
      {"zeros of both signs at the bottom", 0, 0, false, false, -0.0f},
      {"a negative zero below the others", 0.2f, 0, false, false, -0.0f},
      {"lines below 0 with a tall span", -300, 40},
  };
  const struct {
    float valley_ratio, min_gap;
  } settings[] = {{0.3f, 15}, {0.05f, 6}, {0.9f, 30}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (int line = 0; line < 7; ++line) {
      const float y = c.bottom_y + 12 * static_cast<float>(6 - line) + (c.band && line <= 2 ? 40.0f : 0.0f);
      for (int w = 0; w < 4; ++w) {
        // The words of a line a little apart in y, within its key.
        const float jitter = 0.1f * static_cast<float>((3 * w + 1) % 4);
        TextSpan s =
            text_span(4, 36 + 68 * static_cast<float>(w), y + jitter, 20 + 7 * static_cast<float>((line + w) % 4));
        if (line == 0 && w == 1 && c.tall != 0) s.bbox.height = c.tall;
        if (line == 3 && w == 2 && c.nan_y) s.bbox.y = testing::kNaN;
        if (line == 6 && w == 3 && (c.sign_y != 0 || std::signbit(c.sign_y))) s.bbox.y = c.sign_y;
        spans.push_back(std::move(s));
      }
    }
    // A span outside the region: its map is not the page's.
    spans.push_back(text_span(4, 36, 900, 20));
    std::vector<std::size_t> by_index(spans.size() - 1);
    std::iota(by_index.begin(), by_index.end(), std::size_t{0});
    std::vector<std::size_t> shuffled = by_index;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto& setting : settings) {
      for (const auto* order : {&by_index, &shuffled}) {
        const std::span<const std::size_t> region(*order);
        const std::string where = std::string(c.name) + (order == &shuffled ? " shuffled" : "") + " at ratio " +
                                  std::to_string(setting.valley_ratio);
        XYCutPage probe(spans);
        const LineMap probe_lines(probe, region);
        ASSERT_FALSE(probe_lines.of_page()) << where;
        // The plain cut's charge: budgets of it and a cell less.
        xycut_vertical_cut(probe, region, setting.valley_ratio, setting.min_gap,
                           region_vertical_extent(probe, region), &probe_lines);
        const std::uint64_t charge = limits::kXYCutProjectionCellBudget - probe.budget_left();
        for (const std::uint64_t short_by : {std::uint64_t{0}, std::uint64_t{1}}) {
          XYCutPage plain(spans, charge - short_by);
          const LineMap plain_lines(plain, region);
          const auto expected = xycut_vertical_cut(plain, region, setting.valley_ratio, setting.min_gap,
                                                   region_vertical_extent(plain, region), &plain_lines);
          XYCutPage page(spans, charge - short_by);
          const LineMap lines(page, region);
          const auto cut = xycut_vertical_cut(page, region, setting.valley_ratio, setting.min_gap, lines);
          EXPECT_EQ(page.budget_left(), plain.budget_left()) << where;
          EXPECT_EQ(page.spent(), plain.spent()) << where;
          EXPECT_EQ(page.warned(), plain.warned()) << where;
          ASSERT_EQ(cut.has_value(), expected.has_value()) << where;
          if (!cut) continue;
          EXPECT_EQ(std::vector<std::size_t>(cut->first.begin(), cut->first.end()),
                    std::vector<std::size_t>(expected->first.begin(), expected->first.end()))
              << where;
          EXPECT_EQ(std::vector<std::size_t>(cut->second.begin(), cut->second.end()),
                    std::vector<std::size_t>(expected->second.begin(), expected->second.end()))
              << where;
        }
      }
    }
  }
}

// Rows of a left column at x 50 and a right column at `right_x`.
std::vector<TextSpan> columns(std::size_t rows, float left_width, float right_x, float right_width,
                              std::size_t left_chars = 60, std::size_t right_chars = 60) {
  std::vector<TextSpan> spans;
  for (std::size_t r = 0; r < rows; ++r) {
    const float y = 700 - 14 * static_cast<float>(r);
    spans.push_back(text_span(left_chars, 50, y, left_width));
    spans.push_back(text_span(right_chars, right_x, y, right_width));
  }
  return spans;
}

TEST(XYCutColumnCut, SplitsTwoColumnsAtTheirGutter) {
  const auto spans = columns(10, 250, 320, 250);
  XYCutPage page(spans);
  const auto cut = xycut_horizontal_cut(XYCutParameters{}, page, all_of(spans));
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->first.size(), 10u);
  ASSERT_EQ(cut->second.size(), 10u);
  for (const std::size_t i : cut->first) EXPECT_EQ(spans[i].bbox.x, 50.0f);
  for (const std::size_t i : cut->second) EXPECT_EQ(spans[i].bbox.x, 320.0f);
}

// Three spans or fewer are never cut, yet they pay the budget as any region
// does: one span 100 wide builds a 100-cell profile with no range in it (a
// lone span is wide), finds no gap and pays 100 x 15 cells for the narrow
// gutter search.
TEST(XYCutColumnCut, SmallRegionsStillPayTheirProfiles) {
  const std::vector<TextSpan> one = {text_span(20, 50, 700, 100)};
  const struct {
    std::uint64_t budget;
    bool spent;
  } cases[] = {{99, true}, {100, true}, {1599, true}, {1600, false}};
  for (const auto& c : cases) {
    XYCutPage page(one, c.budget);
    EXPECT_FALSE(xycut_horizontal_cut(XYCutParameters{}, page, all_of(one)));
    EXPECT_EQ(page.spent(), c.spent) << c.budget;
  }
}

TEST(XYCutColumnCut, RefusesNarrowSidesAndLopsidedSplits) {
  // A column of line numbers 20 wide beside the text.
  const auto numbered = columns(10, 20, 100, 60, 2, 20);
  XYCutPage numbered_page(numbered);
  EXPECT_FALSE(xycut_horizontal_cut(XYCutParameters{}, numbered_page, all_of(numbered)));

  // 12 spans: one on the left (tall enough to show in the profile) is below
  // the least side of 2; two are enough.
  for (const std::size_t left : {1u, 2u}) {
    std::vector<TextSpan> spans;
    for (std::size_t k = 0; k < left; ++k) spans.push_back(text_span(20, 50, 700 - 50 * static_cast<float>(k), 80, 40));
    for (std::size_t k = left; k < 12; ++k) spans.push_back(text_span(40, 200, 600 - 14 * static_cast<float>(k), 150));
    XYCutPage page(spans);
    EXPECT_EQ(xycut_horizontal_cut(XYCutParameters{}, page, all_of(spans)).has_value(), left == 2) << left;
  }
}

// A right column near the region's right edge is a side from 60 units
// wide, measured over every span at or past the split: one the profile
// leaves out (a single letter) widens it, one without an x does not.
TEST(XYCutColumnCut, ARightColumnNearTheEdgeIsASideFromSixtyWide) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float right_width;
    float extra_x;  // a one-letter span past the split on the first row, if a number or NaN
    bool add_extra;
    bool cut;
  } cases[] = {
      {59.5f, 0, false, false}, {60.0f, 0, false, true},    {61.0f, 0, false, true},
      {55.0f, 225, true, true}, {55.0f, 226, true, false}, {55.0f, kNaN, true, false},
  };
  for (const auto& c : cases) {
    auto spans = columns(10, 100, 230, c.right_width);
    if (c.add_extra) spans.push_back(text_span(1, c.extra_x, 700, 4));
    XYCutPage page(spans);
    const auto cut = xycut_horizontal_cut(XYCutParameters{}, page, all_of(spans));
    EXPECT_EQ(cut.has_value(), c.cut) << c.right_width << " " << c.extra_x;
  }
}

TEST(XYCutColumnCut, OneCharacterSpansAreLeftOutOfTheProfile) {
  std::vector<TextSpan> glyphs;
  for (int r = 0; r < 10; ++r)
    for (float x : {50.0f, 400.0f}) glyphs.push_back(text_span(1, x, 700 - 14 * static_cast<float>(r), 100));
  XYCutPage page(glyphs);
  EXPECT_FALSE(xycut_horizontal_cut(XYCutParameters{}, page, all_of(glyphs)));
}

TEST(XYCutColumnCut, ATitleOverBothColumnsDoesNotStopTheCut) {
  auto spans = columns(10, 250, 320, 250);
  spans.push_back(text_span(110, 50, 760, 520, 18, 18));
  XYCutPage page(spans);
  const auto cut = xycut_horizontal_cut(XYCutParameters{}, page, all_of(spans));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->first.size(), 11u);  // the title starts on the left
  // Two titles over a left column that reaches only half as far down as
  // the right one: no cut.
  std::vector<TextSpan> short_left;
  for (int r = 0; r < 4; ++r) short_left.push_back(text_span(60, 50, 700 - 20 * static_cast<float>(r), 250, 20));
  for (int r = 0; r < 20; ++r) short_left.push_back(text_span(60, 320, 700 - 14 * static_cast<float>(r), 250));
  short_left.push_back(text_span(110, 50, 730, 520, 18, 18));
  short_left.push_back(text_span(110, 50, 760, 520, 18, 18));
  XYCutPage short_page(short_left);
  EXPECT_FALSE(xycut_horizontal_cut(XYCutParameters{}, short_page, all_of(short_left)));
  short_left.resize(24);  // without the titles the heights are not compared
  XYCutPage untitled(short_left);
  EXPECT_TRUE(xycut_horizontal_cut(XYCutParameters{}, untitled, all_of(short_left)));
}

TEST(XYCutColumnCut, ProseRunningThroughTheGutterIsNotCut) {
  // Every line carries a one-letter word inside the gutter right after the
  // left column's text (one letter: left out of the profile), on either
  // side of the split at 310.
  const auto plain = columns(8, 250, 320, 250);
  XYCutPage clear(plain);
  EXPECT_TRUE(xycut_horizontal_cut(XYCutParameters{}, clear, all_of(plain)));
  for (const float word_x : {305.0f, 312.0f}) {
    auto spans = plain;
    for (int r = 0; r < 8; ++r) spans.push_back(text_span(1, word_x, 700 - 14 * static_cast<float>(r), 5));
    XYCutPage bridged(spans);
    EXPECT_FALSE(xycut_horizontal_cut(XYCutParameters{}, bridged, all_of(spans))) << word_x;
  }
}

TEST(XYCutColumnCut, LabelsRunningAcrossToTheRightEdgeStopTheCut) {
  // Label / value rows in two columns, and rows whose label runs across to
  // the right column's edge: three of them refuse the cut, two do not. A
  // label without a width reaches as far as its text would, past every
  // edge the left column has.
  const struct {
    int across;
    float label_width;
  } cases[] = {{2, 350}, {4, 350}, {2, testing::kNaN}, {4, testing::kNaN}};
  for (const auto& c : cases) {
    std::vector<TextSpan> spans;
    for (int r = 0; r < 20; ++r) {
      const float y = 700 - 14 * static_cast<float>(r);
      spans.push_back(r < c.across ? text_span(100, 50, y, c.label_width) : text_span(30, 50, y, 150));
      spans.push_back(text_span(30, 250, y, 150));
    }
    XYCutPage page(spans);
    EXPECT_EQ(xycut_horizontal_cut(XYCutParameters{}, page, all_of(spans)).has_value(), c.across < 3)
        << c.across << " " << c.label_width;
  }
}

TEST(XYCutNarrowGutter, FindsAValleyBetweenTwoPeaks) {
  // No cell below 0.3 x peak, but a smoothed valley of cells 50 to 70.
  std::vector<float> profile(120, 10.0f);
  for (int k = 50; k <= 70; ++k) profile[static_cast<std::size_t>(k)] = 4.0f;
  profile[20] = 12.0f;
  profile[100] = 12.0f;
  EXPECT_FALSE(find_widest_gap(profile, 0.3f, 15));
  const auto split = find_narrow_gutter(profile, 7, 15, 100.0f);
  ASSERT_TRUE(split);
  EXPECT_EQ(*split, 157.0f);  // the valley's first lowest cell plus x_min
  // The same valley too close to an end.
  std::vector<float> edge(40, 10.0f);
  for (int k = 8; k <= 12; ++k) edge[static_cast<std::size_t>(k)] = 1.0f;
  edge[2] = 12.0f;
  edge[30] = 12.0f;
  EXPECT_FALSE(find_narrow_gutter(edge, 2, 15, 0.0f));
}

TEST(XYCutNarrowGutter, SmoothingClipsItsWindowAtBothEnds) {
  std::vector<float> out;
  smooth_profile(std::vector<float>{3, 0, 0, 6}, 1, out);
  EXPECT_EQ(out, (std::vector<float>{1.5f, 1.0f, 2.0f, 3.0f}));
}

// Empty cells are skipped in the window sums: the bits match a plain sum of
// every cell, with signed zeros, NaN, infinities and tiny values about.
TEST(XYCutNarrowGutter, SmoothingMatchesThePlainWindowSum) {
  std::mt19937 random(8);
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-40f, -3.5f, 1e30f};
  for (int round = 0; round < 500; ++round) {
    std::vector<float> profile(random() % 80);
    for (float& v : profile) {
      const unsigned pick = random() % 10;
      v = pick < 5 ? 0.0f : pick < 8 ? static_cast<float>(random() % 1000) / 7.0f : specials[random() % 7];
    }
    const std::uint64_t half = random() % 9;
    std::vector<float> out;
    smooth_profile(profile, half, out);
    ASSERT_EQ(out.size(), profile.size());
    for (std::size_t j = 0; j < profile.size(); ++j) {
      const std::size_t lo = half >= j ? 0 : j - half;
      const std::size_t hi = std::min(profile.size() - 1, j + half);
      float sum = 0;
      for (std::size_t k = lo; k <= hi; ++k) sum += profile[k];
      const float plain = sum / static_cast<float>(hi - lo + 1);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[j]), std::bit_cast<std::uint32_t>(plain)) << round << " " << j;
    }
  }
}

// Whole-number profiles take a running window sum: its bits must match the
// plain sum wherever every partial sum is exact, and the plain sum must be
// kept where one is not.
TEST(XYCutNarrowGutter, RunningSumOfWholeCellsMatchesThePlainWindowSum) {
  const auto plain = [](const std::vector<float>& profile, std::uint64_t half) {
    std::vector<float> out;
    for (std::size_t j = 0; j < profile.size(); ++j) {
      const std::size_t lo = half >= j ? 0 : j - half;
      const std::size_t hi = std::min<std::uint64_t>(profile.size() - 1, j + half);
      float sum = 0;
      for (std::size_t k = lo; k <= hi; ++k) sum += profile[k];
      out.push_back(sum / static_cast<float>(hi - lo + 1));
    }
    return out;
  };
  const auto same_bits = [](const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
    return true;
  };
  constexpr float kTwo24 = 16777216.0f;
  const struct {
    std::vector<float> profile;
    std::uint64_t half;
  } cases[] = {
      {{1, kTwo24, 1}, 1},                   // magnitudes add up past 2^24: a running sum would end at 2^24 - 1
      {{kTwo24 / 2, kTwo24 / 2}, 1},         // exactly 2^24
      {{-3, 0, -0.0f, 5, -0.0f, 2}, 1},      // negative cells and signed zeros
      {{kTwo24, -kTwo24, 0.5f, 1}, 2},       // not whole
      {{0.1f, 0.2f, 0.3f, 0.7f, 0.1f}, 1},  // not whole: a running sum rounds differently
      {{7}, 5},
      {{4, 4, 4, 4, 4, 4, 4, 4, 4}, 100},    // a window wider than the profile
  };
  for (const auto& c : cases) {
    std::vector<float> out;
    smooth_profile(c.profile, c.half, out);
    EXPECT_TRUE(same_bits(out, plain(c.profile, c.half))) << c.profile.size() << " " << c.half;
  }
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::vector<float> profile(1 + random() % 120);
    const std::uint32_t scale = std::uint32_t{1} << (random() % 18);
    for (float& v : profile) {
      const unsigned pick = random() % 10;
      v = pick < 4 ? 0.0f : pick == 4 ? -0.0f : static_cast<float>(static_cast<std::int32_t>(random() % scale) - (pick == 5 ? static_cast<std::int32_t>(scale / 2) : 0));
    }
    const std::uint64_t half = random() % 12;
    std::vector<float> out;
    smooth_profile(profile, half, out);
    ASSERT_TRUE(same_bits(out, plain(profile, half))) << round;
  }
}

// The exact case is taken exactly when every cell is whole, at most 2^24 in
// magnitude, and the magnitudes add up to at most 2^24: one spoiling cell at
// each position of profiles long enough for several four-cell steps and a
// tail, and totals on either side of 2^24 spread over the steps' lanes.
TEST(XYCutNarrowGutter, SmoothingReportsExactSumsForEveryCellPosition) {
  constexpr float kTwo24 = 16777216.0f;
  const float spoilers[] = {0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 3e9f, 2 * kTwo24, 1e-40f};
  std::vector<float> out;
  for (std::size_t size = 1; size <= 13; ++size) {
    std::vector<float> profile(size, 3.0f);
    profile[size / 2] = -4.0f;
    EXPECT_TRUE(smooth_profile(profile, 2, out)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (const float spoiler : spoilers) {
        std::vector<float> spoiled = profile;
        spoiled[at] = spoiler;
        EXPECT_FALSE(smooth_profile(spoiled, 2, out)) << size << " " << at << " " << spoiler;
      }
      // The total at 2^24 and just past it, the large cell in any lane.
      std::vector<float> edge(size, 0.0f);
      edge[at] = -(kTwo24 - static_cast<float>(size - 1));
      for (std::size_t k = 0; k < size; ++k)
        if (k != at) edge[k] = 1.0f;
      EXPECT_TRUE(smooth_profile(edge, 1, out)) << size << " " << at;
      edge[at] -= 2.0f;  // 2^24 + 1 has no float: two past
      EXPECT_FALSE(smooth_profile(edge, 1, out)) << size << " " << at;
    }
  }
  // Cells at 2^24 each, 2^32 in all per four-cell lane: no lane may wrap.
  EXPECT_FALSE(smooth_profile(std::vector<float>(1024, kTwo24), 3, out));
}

// The gutter search against its literal reading: the plain window sums and
// every comparison in the NaN-greatest order, over whole, fractional and
// NaN cells.
TEST(XYCutNarrowGutter, GutterMatchesTheLiteralSearch) {
  const auto literal = [](const std::vector<float>& profile, std::uint64_t half, float min_gap,
                          float x_min) -> std::optional<float> {
    std::vector<float> s;
    for (std::size_t j = 0; j < profile.size(); ++j) {
      const std::size_t lo = half >= j ? 0 : j - half;
      const std::size_t hi = std::min<std::uint64_t>(profile.size() - 1, j + half);
      float sum = 0;
      for (std::size_t k = lo; k <= hi; ++k) sum += profile[k];
      s.push_back(sum / static_cast<float>(hi - lo + 1));
    }
    if (s.size() < 2) return std::nullopt;
    const auto cmp = [](float a, float b) { return platform::compare_f32_nan_greatest(a, b); };
    const std::size_t mid = s.size() / 2;
    std::size_t a = 0;
    for (std::size_t k = 1; k < mid; ++k)
      if (cmp(s[k], s[a]) >= 0) a = k;
    std::size_t b = mid;
    for (std::size_t k = mid + 1; k < s.size(); ++k)
      if (cmp(s[k], s[b]) >= 0) b = k;
    if (s[a] == 0.0f || s[b] == 0.0f || a + 1 >= b) return std::nullopt;
    std::size_t g = a + 1;
    for (std::size_t k = a + 2; k < b; ++k)
      if (cmp(s[k], s[g]) < 0) g = k;
    if (s[g] > 0.5f * min_of(s[a], s[b])) return std::nullopt;
    const auto margin = platform::saturating_cast<std::uint64_t>(min_gap);
    if (g < margin || margin > s.size() - g) return std::nullopt;
    return static_cast<float>(g) + x_min;
  };
  std::mt19937 random(21);
  for (int round = 0; round < 3000; ++round) {
    std::vector<float> profile(2 + random() % 90);
    const unsigned kind = random() % 3;  // whole, fractional, with NaN
    for (float& v : profile) {
      const unsigned pick = random() % 10;
      v = pick < 3 ? 0.0f : static_cast<float>(random() % 12);
      if (kind == 1 && pick == 9) v += 0.5f;
      if (kind == 2 && pick == 9) v = std::numeric_limits<float>::quiet_NaN();
    }
    // A valley in the middle half of the time.
    if (random() % 2)
      for (std::size_t k = profile.size() / 3; k < 2 * profile.size() / 3; ++k) profile[k] = random() % 4 == 0 ? 1.0f : 0.0f;
    const std::uint64_t half = random() % 6;
    const float min_gap = static_cast<float>(random() % 20);
    const auto got = find_narrow_gutter(profile, half, min_gap, 10.0f);
    const auto want = literal(profile, half, min_gap, 10.0f);
    ASSERT_EQ(got.has_value(), want.has_value()) << round;
    if (got) ASSERT_EQ(*got, *want) << round;
  }
}

}  // namespace
}  // namespace pdf_kolim::xycut
