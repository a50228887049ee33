// A leaf's line order read off its line map must be the line-key sort's,
// bit for bit, wherever it is taken, and it must decline where the sort's
// row bands do not stand apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "layout/line_keys.h"
#include "pipeline/reading_order/xycut/leaf_order.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "pipeline/reading_order/xycut/page.h"
#include "pipeline/reading_order/xycut/partition.h"
#include "span_builders.h"

namespace pdf_kolim::xycut {
namespace {

using testing::RandomPages;
using testing::SpanSpec;
using testing::make_span;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rows of words on shared or jittered baselines, the rows nearer or
// further apart than join reach and their baselines on either side of a
// band edge; x from a small set so that ties are common, -0 and +0
// included; two sizes, boxes with no height, now and then a turned span
// or a y, height or size that is not finite; drawn in row order with some
// words late.
std::vector<TextSpan> row_page(RandomPages& rng, std::size_t rows) {
  std::vector<TextSpan> spans;
  const float step = rng.pick({2.0f, 3.0f, 4.0f, 4.5f, 5.0f, 12.0f});
  const float base = rng.pick({600.0f, 601.2f, 601.5f, 602.6f, 0.3f, -40.6f, 4.5f, 3.0e6f});
  const float jitter = rng.pick({0.0f, 0.0f, 0.3f, 0.6f, 1.6f});
  const int odd = static_cast<int>(rng.pick({0.0f, 0.0f, 2.0f, 6.0f}));
  for (std::size_t r = 0; r < rows; ++r) {
    const float row_y = base - step * static_cast<float>(r);
    const std::size_t words = 1 + rng.below(6);
    for (std::size_t w = 0; w < words; ++w) {
      SpanSpec spec;
      spec.text = "ab";
      spec.x = rng.chance(25) ? rng.pick({0.0f, -0.0f, 20.0f, 40.0f}) : 20.0f * static_cast<float>(w);
      spec.y = row_y + (jitter > 0.0f ? rng.uniform(-jitter, jitter) : 0.0f);
      if (rng.chance(5)) spec.y = rng.pick({-0.0f, 0.0f, 0.4f, -0.4f});
      spec.width = rng.pick({8.0f, 15.0f, 30.0f});
      spec.height = rng.pick({10.0f, 10.0f, 4.0f, 0.0f});
      spec.font_size = rng.pick({10.0f, 10.0f, 4.0f, 0.5f});
      spec.rotation = rng.chance(3) ? rng.pick({90.0f, 0.3f, -0.0f}) : 0.0f;
      if (odd > 0) {
        spec.x = rng.salt(spec.x, odd);
        spec.y = rng.salt(spec.y, odd);
        spec.height = rng.salt(spec.height, odd);
        spec.font_size = rng.salt(spec.font_size, odd);
      }
      spans.push_back(make_span(spec));
    }
  }
  for (std::size_t i = 0; i + 5 < spans.size(); i += 7)
    if (rng.chance(30)) std::swap(spans[i], spans[i + 5]);
  return spans;
}

std::vector<std::size_t> line_key_order(const XYCutPage& page, std::span<const std::size_t> region) {
  return sort_by_line_keys(page.spans(), page.placements(), std::vector<std::size_t>(region.begin(), region.end()));
}

// The map's order of `region` in `order`, when taken.
bool map_order(const XYCutPage& page, std::span<const std::size_t> region, const LineMap& map,
               std::vector<std::size_t>& order) {
  order.resize(region.size());
  return banded_order_from_lines(page, region, map, order.data());
}

// Built for the region, and filtered from a larger one at an x or by
// sides, as the partition hands its leaves their maps: wherever the map
// is read, the order is the line-key sort's.
TEST(XYCutLeafOrder, MapOrderIsTheLineKeyOrderWhereverTaken) {
  RandomPages rng(53);
  std::size_t taken = 0;
  std::size_t declined = 0;
  std::vector<std::size_t> order;
  for (int round = 0; round < 4000; ++round) {
    const auto spans = row_page(rng, 1 + rng.below(round < 3900 ? 24 : 400));
    const XYCutPage page(spans);
    std::vector<std::size_t> parent;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (!rng.chance(10)) parent.push_back(i);
    if (rng.chance(20)) std::reverse(parent.begin(), parent.end());
    if (parent.empty()) continue;
    const auto check = [&](std::span<const std::size_t> region, const LineMap& map) {
      if (map_order(page, region, map, order)) {
        ++taken;
        ASSERT_EQ(order, line_key_order(page, region)) << round;
      } else {
        ++declined;
      }
    };
    const LineMap built(page, parent);
    check(parent, built);
    // The parts of a cut keep the parent's order.
    const float split = spans[parent[rng.below(parent.size())]].bbox.x + rng.pick({0.0f, 5.0f});
    std::vector<std::size_t> parts[2];
    std::vector<std::uint8_t> side(spans.size(), 0);
    const bool at_x = round % 2 == 0;
    for (const std::size_t i : parent) {
      const std::uint8_t which = at_x ? (spans[i].bbox.x < split ? 1 : 2) : (rng.chance(50) ? 1 : 2);
      side[i] = which;
      parts[which - 1].push_back(i);
    }
    if (parts[0].empty() || parts[1].empty()) continue;
    const auto both = at_x ? LineMap::filtered_at_x(page, parts[0], parts[1], built, split)
                           : LineMap::filtered_parts(page, parts[0], parts[1], built, side);
    check(parts[0], both.first);
    check(parts[1], both.second);
  }
  // Both ways are walked often.
  EXPECT_GT(taken, 500u);
  EXPECT_GT(declined, 1000u);
}

// Rows whose keys are multiples of 3 or not, spaced about the least
// spacing of keys that shows bands apart (6) and about join reach, their
// y anywhere within half a unit of the key, -0 and +0, and far out where
// floats are coarse; each row of one height (small and large ones whose
// differences bring tops about join reach, none, not finite) or not,
// upright (+0, -0) or not, x apart or tied (-0 and +0 too): the map's
// lines often plain, often just not.
std::vector<TextSpan> plain_rows(RandomPages& rng) {
  std::vector<TextSpan> spans;
  const float base = rng.pick({600.0f, 601.0f, 0.0f, 3.0f, -300.0f, 4194297.0f, -4194297.0f, 4194306.0f});
  float key = base;
  const std::size_t rows = 1 + rng.below(rng.chance(80) ? 8 : 40);
  for (std::size_t r = 0; r < rows; ++r) {
    const float height = rng.pick({10.0f, 10.0f, 2.0f, 0.5f, 1.5f, 8.0f, 9.0f, 0.0f, 1e30f, kInf, kNaN});
    const std::size_t words = 1 + rng.below(5);
    for (std::size_t w = 0; w < words; ++w) {
      SpanSpec spec;
      spec.text = "ab";
      spec.x = rng.chance(10) ? rng.pick({0.0f, -0.0f}) : 20.0f * static_cast<float>(w);
      spec.y = key + rng.pick({0.0f, 0.0f, 0.49f, -0.49f, 0.2f});
      if (key == 0.0f && rng.chance(30)) spec.y = -0.0f;
      spec.width = 15;
      spec.height = rng.chance(10) ? rng.pick({10.0f, 4.0f, 0.0f}) : height;
      spec.font_size = 10;
      spec.rotation = rng.chance(5) ? rng.pick({-0.0f, 90.0f, 1e-30f}) : 0.0f;
      spans.push_back(make_span(spec));
    }
    key -= rng.pick({12.0f, 6.0f, 6.0f, 5.0f, 4.0f, 3.0f, 7.0f, 9.0f});
  }
  for (std::size_t i = 0; i + 3 < spans.size(); i += 5)
    if (rng.chance(30)) std::swap(spans[i], spans[i + 3]);
  return spans;
}

// Where the lines' keys and heights settle the order, it is taken at
// once: the walk's answer and the line-key sort's wherever it is taken,
// and the walk's either way through the order from lines, on built maps
// and on the parts of cuts.
TEST(XYCutLeafOrder, PlainLinesGiveTheWalksAnswer) {
  RandomPages rng(97);
  std::size_t taken = 0;
  std::size_t walked_only = 0;
  std::size_t declined = 0;
  std::vector<std::size_t> order;
  std::vector<std::size_t> walked;
  std::vector<std::size_t> read_off;
  for (int round = 0; round < 6000; ++round) {
    const auto spans = rng.chance(80) ? plain_rows(rng) : row_page(rng, 1 + rng.below(12));
    const XYCutPage page(spans);
    std::vector<std::size_t> region(spans.size());
    std::iota(region.begin(), region.end(), std::size_t{0});
    const auto check = [&](std::span<const std::size_t> part, const LineMap& map) {
      order.assign(part.size(), 0);
      walked.assign(part.size(), 1);
      read_off.assign(part.size(), 2);
      const bool took = banded_order_plain(page, part, map, order.data());
      const bool walks = banded_order_walked(page, part, map, walked.data());
      const bool from_lines = banded_order_from_lines(page, part, map, read_off.data());
      ASSERT_EQ(from_lines, took || walks) << round;
      if (walks) ASSERT_EQ(read_off, walked) << round;
      if (!took) {
        ++(walks ? walked_only : declined);
        return;
      }
      ++taken;
      ASSERT_TRUE(walks) << round;
      ASSERT_EQ(order, walked) << round;
      ASSERT_EQ(order, line_key_order(page, part)) << round;
    };
    const LineMap built(page, region);
    check(region, built);
    const float split = rng.pick({10.0f, 30.0f});
    std::vector<std::size_t> parts[2];
    for (const std::size_t i : region) parts[spans[i].bbox.x < split ? 0 : 1].push_back(i);
    if (parts[0].empty() || parts[1].empty()) continue;
    const auto both = LineMap::filtered_at_x(page, parts[0], parts[1], built, split);
    check(parts[0], both.first);
    check(parts[1], both.second);
  }
  EXPECT_GT(taken, 300u);
  EXPECT_GT(walked_only, 1000u);
  EXPECT_GT(declined, 2000u);
}

struct Case {
  const char* name;
  std::vector<SpanSpec> spans;
  bool taken;
};

SpanSpec word(float x, float y, float height = 10, float font_size = 10, float rotation = 0) {
  return {"ab", x, y, 8, height, font_size, rotation};
}

// Where the line-key sort's bands do not stand apart, or its banded walk
// is not taken, the map's order is not either; where they do, lines of
// one band merge by x and equal x put higher y first.
TEST(XYCutLeafOrder, DeclinesWhereTheBandsDoNotStandApart) {
  const std::vector<Case> cases = {
      {"rows far apart", {word(0, 40), word(20, 40), word(0, 20), word(20, 20)}, true},
      {"two lines of one band merge by x", {word(20, 10.2f), word(0, 9.4f), word(10, 10.2f), word(30, 9.4f)}, true},
      {"equal x puts higher y first", {word(0, 9.4f), word(0, 10.2f), word(0, 9.4f), word(10, 30)}, true},
      {"-0 and +0 are one x and one y", {word(-0.0f, 0.0f), word(0.0f, -0.0f), word(5, 0.2f), word(0, 40)}, true},
      {"rows within reach by bottom", {word(0, 12.6f), word(20, 12.6f), word(0, 10), word(20, 10)}, false},
      {"rows within reach by top", {word(0, 20, 2), word(20, 20, 2), word(0, 10, 10), word(20, 10, 10)}, false},
      {"a turned span", {word(0, 40), word(20, 40, 10, 10, 90), word(0, 20), word(20, 20)}, false},
      {"a tilted span", {word(0, 40), word(20, 40, 10, 10, 0.3f), word(0, 20), word(20, 20)}, false},
      {"a NaN y", {word(0, 40), word(20, kNaN), word(0, 20), word(20, 20)}, false},
      {"an infinite y", {word(0, 40), word(20, kInf), word(0, 20), word(20, 20)}, false},
      {"an infinite top", {word(0, 40), word(20, 40, 0, kInf), word(0, 20), word(20, 20)}, false},
      {"a top past the greatest float", {word(0, 3e38f, 1e38f), word(0, 20), word(20, 20)}, false},
      {"bands too far from the first span's", {word(0, 20), word(0, 20000), word(0, 40)}, false},
      // The first span's band is 10; the others may lie 1024 bands above
      // it and 1023 below.
      {"a band at the most bands above", {word(0, 30), word(0, 30 + 3 * 1024)}, true},
      {"a band one past the most above", {word(0, 30), word(0, 30 + 3 * 1025)}, false},
      {"a band at the most bands below", {word(0, 30), word(0, 30 - 3 * 1023)}, true},
      {"a band one past the most below", {word(0, 30), word(0, 30 - 3 * 1024)}, false},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (const SpanSpec& spec : c.spans) spans.push_back(make_span(spec));
    const XYCutPage page(spans);
    std::vector<std::size_t> region(spans.size());
    std::iota(region.begin(), region.end(), std::size_t{0});
    const LineMap map(page, region);
    std::vector<std::size_t> order;
    ASSERT_EQ(map_order(page, region, map, order), c.taken) << c.name;
    if (c.taken) {
      ASSERT_EQ(order, line_key_order(page, region)) << c.name;
    }
  }
}

// A line joining a band merges into it by x whatever its length, equal x
// keeping the higher line's span first, with or without a tie in the line.
TEST(XYCutLeafOrder, LongLinesMergeIntoTheirBand) {
  for (const std::size_t words : {3, 64, 65, 200}) {
    for (const bool tie : {false, true}) {
      std::vector<TextSpan> spans;
      for (std::size_t k = 0; k < 5; ++k) spans.push_back(make_span(word(7.0f * static_cast<float>(k), 10.2f)));
      for (std::size_t k = 0; k < words; ++k) spans.push_back(make_span(word(3.5f * static_cast<float>(k), 9.4f)));
      if (tie) spans.push_back(make_span(word(7.0f, 9.6f)));
      spans.push_back(make_span(word(0, 40)));
      const XYCutPage page(spans);
      std::vector<std::size_t> region(spans.size());
      std::iota(region.begin(), region.end(), std::size_t{0});
      std::vector<std::size_t> order;
      ASSERT_TRUE(map_order(page, region, LineMap(page, region), order)) << words << " " << tie;
      ASSERT_EQ(order, line_key_order(page, region)) << words << " " << tie;
    }
  }
}

// Past the longest list the banded walk tries, its other walks may order
// otherwise: the map's order is not taken, though the rows stand apart.
TEST(XYCutLeafOrder, DeclinesListsPastTheBandedWalksSize) {
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < 4097; ++k)
    spans.push_back(make_span(word(20.0f * static_cast<float>(k % 8), 50000.0f - 5.0f * static_cast<float>(k / 8))));
  const XYCutPage page(spans);
  std::vector<std::size_t> region(spans.size());
  std::iota(region.begin(), region.end(), std::size_t{0});
  std::vector<std::size_t> order;
  EXPECT_FALSE(map_order(page, region, LineMap(page, region), order));
  region.pop_back();
  ASSERT_TRUE(map_order(page, region, LineMap(page, region), order));
  EXPECT_EQ(order, line_key_order(page, region));
}

// The partition hands each leaf the map of exactly its own region: every
// block of a page cut into many leaves (each region a leaf candidate, two
// columns now and then) is the line-key sort of its spans, whose region
// order is page order, as every cut keeps it.
TEST(XYCutLeafOrder, PartitionLeavesAreTheLineKeyOrder) {
  RandomPages rng(71);
  XYCutParameters params;
  params.min_region_spans = 1;
  for (int round = 0; round < 400; ++round) {
    auto spans = row_page(rng, 1 + rng.below(60));
    if (rng.chance(50)) {
      const std::size_t n = spans.size();
      for (std::size_t i = 0; i < n; ++i) {
        TextSpan right = spans[i];
        right.bbox.x += 300.0f;
        spans.push_back(std::move(right));
      }
    }
    XYCutPage page(spans);
    const XYCutBlocks blocks = xycut_partition(params, page);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::span<const std::size_t> block = blocks.block(k);
      std::vector<std::size_t> region(block.begin(), block.end());
      std::sort(region.begin(), region.end());
      ASSERT_EQ(std::vector<std::size_t>(block.begin(), block.end()), line_key_order(page, region))
          << round << " block " << k;
    }
  }
}

}  // namespace
}  // namespace pdf_kolim::xycut
