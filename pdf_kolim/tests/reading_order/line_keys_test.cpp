#include "layout/line_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory_resource>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "layout/gapped_row.h"
#include "layout/sorting/partition_point_from.h"
#include "layout/sorting/radix_pass.h"
#include "layout/sorting/sorted_chunks.h"
#include "layout/span_compare.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::at;
using testing::kInf;
using testing::kNaN;
using testing::make_span;
using testing::RandomPages;
using testing::SpanSpec;

// The line assignment written out step by step, every line looked at for
// every span: the yardstick the indexed version must match key for key.
std::vector<float> literal_line_keys(const std::vector<TextSpan>& spans, const std::vector<std::size_t>& list) {
  const std::size_t n = list.size();
  std::vector<float> keys(n);
  for (std::size_t p = 0; p < n; ++p) keys[p] = spans[list[p]].bbox.y;
  if (n == 0) return keys;

  auto height = [](const TextSpan& s) {
    if (s.bbox.height > 0 && std::isfinite(s.bbox.height)) return s.bbox.height;
    return std::isnan(s.font_size) ? 1.0f : std::max(s.font_size, 1.0f);
  };
  auto extent = [&](const TextSpan& s) { return std::fabs((s.bbox.y + height(s)) - s.bbox.y); };
  auto width = [](const TextSpan& s) { return s.bbox.width > 0 && std::isfinite(s.bbox.width) ? s.bbox.width : 0.0f; };
  auto quadrant = [](const TextSpan& s) {
    if (!std::isfinite(s.rotation_degrees)) return 0;
    float m = std::fmod(std::round(s.rotation_degrees / 90.0f), 4.0f);
    if (m < 0) m += 4.0f;
    return static_cast<int>(m);
  };
  auto bucket = [](const TextSpan& s) { return platform::saturating_cast<std::int32_t>(std::round(2.0f * s.font_size)); };
  auto blank = [](const TextSpan& s) { return platform::unicode::trim_white_space(s.text).empty(); };

  std::map<std::int32_t, std::size_t> counts;
  for (std::size_t i : list)
    if (spans[i].font_size > 0 && std::isfinite(spans[i].font_size)) ++counts[bucket(spans[i])];
  std::optional<std::int32_t> dominant;
  std::size_t most = 0;
  for (const auto& [b, c] : counts)
    if (c > most) dominant = b, most = c;

  float max_extent = 0;
  for (std::size_t i : list)
    if (std::isfinite(extent(spans[i]))) max_extent = std::max(max_extent, extent(spans[i]));

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const float ya = spans[list[a]].bbox.y, yb = spans[list[b]].bbox.y;
    if (std::isnan(ya)) return !std::isnan(yb);
    if (std::isnan(yb)) return false;
    return ya > yb;
  });

  struct Line {
    std::size_t anchor;
    std::vector<std::size_t> members;
  };
  std::vector<Line> lines;
  std::vector<std::pair<float, std::size_t>> index;  // (anchor y, line id), y ascending
  std::vector<std::optional<std::size_t>> anchor_of(n);

  auto distance = [&](const TextSpan& s, const TextSpan& a) {
    float d = std::fabs(s.bbox.y - a.bbox.y);
    const float es = extent(s), ea = extent(a);
    if (es > 0 && ea > 0 && std::max(es, ea) > 2 * std::min(es, ea)) return d;
    const float t = std::fabs((s.bbox.y + height(s)) - (a.bbox.y + height(a)));
    return t < d ? t : d;
  };

  for (int pass = 1; pass <= 2; ++pass) {
    for (std::size_t p : order) {
      if (anchor_of[p]) continue;
      const TextSpan& s = spans[list[p]];
      const bool body = dominant && bucket(s) == *dominant;
      if (body != (pass == 1)) continue;
      if (!std::isfinite(s.bbox.y)) continue;

      const float w = extent(s) + 3.0f + max_extent;
      const float lo = s.bbox.y - w, hi = s.bbox.y + w;
      std::vector<std::size_t> candidates;
      for (const auto& [y, id] : index)
        if (lo <= y && y <= hi) candidates.push_back(id);
      std::sort(candidates.begin(), candidates.end());

      std::optional<std::size_t> best;
      float best_d = 0;
      for (std::size_t id : candidates) {
        const TextSpan& a = spans[lines[id].anchor];
        if (quadrant(a) != quadrant(s)) continue;
        const float d = distance(s, a);
        if (std::isnan(d)) continue;
        if (!best || d < best_d) best = id, best_d = d;
      }

      bool join = best && best_d <= 3.0f;
      if (join && !blank(s)) {
        for (std::size_t m : lines[*best].members) {
          const TextSpan& t = spans[m];
          const float xs = s.bbox.x, ws = width(s), xm = t.bbox.x, wm = width(t);
          if (blank(t) || !std::isfinite(xs) || !std::isfinite(xs + ws) || !std::isfinite(xm) ||
              !std::isfinite(xm + wm))
            continue;
          const float overlap = std::min(xs + ws, xm + wm) - std::max(xs, xm);
          if (overlap > 0 && overlap > std::max(0.25f * std::max(std::min(ws, wm), 0.0f), 2.0f)) {
            join = false;
            break;
          }
        }
      }
      if (join) {
        anchor_of[p] = lines[*best].anchor;
        lines[*best].members.push_back(list[p]);
        continue;
      }
      const std::size_t id = lines.size();
      lines.push_back({list[p], {list[p]}});
      const auto at_y = std::upper_bound(index.begin(), index.end(), s.bbox.y,
                                         [](float y, const auto& entry) { return y < entry.first; });
      index.insert(at_y, {s.bbox.y, id});
      anchor_of[p] = list[p];
    }
  }
  for (std::size_t p = 0; p < n; ++p)
    if (anchor_of[p]) keys[p] = spans[*anchor_of[p]].bbox.y;
  return keys;
}

std::vector<std::size_t> all_of(const std::vector<TextSpan>& spans) {
  std::vector<std::size_t> list(spans.size());
  std::iota(list.begin(), list.end(), std::size_t{0});
  return list;
}

std::vector<float> keys_of(const std::vector<TextSpan>& spans) {
  return order_spans_by_rotation(spans, all_of(spans));
}

TEST(LineKeys, SmallSpanJoinsWithinThreeByItsBottom) {
  // Body spans of height 10 and size 10; a size-4 span of height 4 beside
  // them, less than half their height, so only the bottoms are compared.
  for (const auto& [rise, expected] : {std::pair{2.5f, 100.0f}, std::pair{3.5f, 103.5f}}) {
    const std::vector<TextSpan> spans{at("body", 0, 100), at("body", 20, 100),
                                      make_span({"sup", 40, 100 + rise, 5, 4, 4})};
    const auto keys = keys_of(spans);
    EXPECT_EQ(keys[2], expected) << rise;
    EXPECT_EQ(keys[0], 100.0f);
  }
}

TEST(LineKeys, OverlapAndRotationKeepSpansApart) {
  // 8 wide, 0.5 apart in y: an overlap of 2.5 is over 2 and over a quarter
  // of the width (a second text layer); 1.5 is not.
  auto pair_keys = [](float overlap) {
    return keys_of({at("first", 0, 100.5f, 8), at("second", 8 - overlap, 100, 8)});
  };
  EXPECT_EQ(pair_keys(2.5f), (std::vector<float>{100.5f, 100}));
  EXPECT_EQ(pair_keys(1.5f), (std::vector<float>{100.5f, 100.5f}));
  // Blank spans never veto and are never vetoed.
  EXPECT_EQ(keys_of({at("a", 0, 100.5f, 8), at(" ", 0, 100, 8)}), (std::vector<float>{100.5f, 100.5f}));

  // A quarter-turned span right beside an upright line stays on its own.
  const std::vector<TextSpan> spans{at("a", 0, 100), at("b", 20, 100), make_span({"up", 40, 100.2f, 10, 10, 10, 90})};
  EXPECT_EQ(keys_of(spans), (std::vector<float>{100, 100, 100.2f}));
}

TEST(LineKeys, OverlapVetoFindsEveryMemberWhateverOrderTheyJoinedIn) {
  // Five 30-wide words 40 apart join in the order of their heights, not of
  // their left edges; a span laid over any one of them is a second layer,
  // one in a gap between them joins the line. Lines of more members than
  // are scanned one by one go through the index instead.
  const float heights[] = {700.0f, 700.4f, 700.1f, 700.3f, 700.2f, 700.35f, 700.05f, 700.25f, 700.15f, 700.45f};
  for (const std::size_t members : {std::size_t{5}, std::size_t{10}, std::size_t{40}}) {
    std::vector<TextSpan> line;
    float top = 0;
    for (std::size_t m = 0; m < members; ++m) {
      const float y = heights[m % 10] - 0.001f * static_cast<float>(m / 10);
      top = std::max(top, y);
      line.push_back(at("word", 40.0f * static_cast<float>(m), y, 30));
    }
    for (std::size_t m = 0; m < members; ++m) {
      const float x = 40.0f * static_cast<float>(m);
      for (const auto& [offset, vetoed] : {std::pair{5.0f, true}, std::pair{31.0f, false}}) {
        auto spans = line;
        spans.push_back(at("over", x + offset, 699.9f, offset < 30 ? 20.0f : 8.0f));
        const auto keys = keys_of(spans);
        EXPECT_EQ(keys.back(), vetoed ? 699.9f : top) << members << " members, x " << x + offset;
      }
    }
  }
}

void expect_matches_literal(const std::vector<TextSpan>& spans, const std::vector<std::size_t>& list,
                            const char* what);

// The line order as a stable sort of the list by the span comparison of
// the line keys, then higher y.
std::vector<std::size_t> line_order_by_keys(const std::vector<TextSpan>& spans, const std::vector<std::size_t>& list) {
  const auto keys = order_spans_by_rotation(spans, list);
  std::vector<std::size_t> at(list.size());
  std::iota(at.begin(), at.end(), std::size_t{0});
  std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
    const TextSpan& sa = spans[list[a]];
    const TextSpan& sb = spans[list[b]];
    const auto c = compare_spans_reading_order(sa.rotation_degrees, keys[a], sa.bbox.x, sb.rotation_degrees, keys[b],
                                               sb.bbox.x);
    if (c != 0) return c < 0;
    return compare_f32_nan_greatest(sb.bbox.y, sa.bbox.y) < 0;
  });
  std::vector<std::size_t> out;
  for (const std::size_t k : at) out.push_back(list[k]);
  return out;
}

TEST(LineKeys, LineOrderWhateverTheDrawingOrder) {
  // The line order of lists already in that order, drawn column after
  // column (most entries move far), drawn backwards, and with turned spans
  // scattered through them, of one angle or of several in turn.
  const auto reference = line_order_by_keys;
  auto two_columns = [](std::size_t lines, const std::vector<float>& turns, bool column_by_column) {
    std::vector<TextSpan> spans;
    for (std::size_t outer = 0; outer < (column_by_column ? 2 : lines); ++outer)
      for (std::size_t inner = 0; inner < (column_by_column ? lines : 2); ++inner)
        for (int word = 0; word < 4; ++word) {
          const std::size_t column = column_by_column ? outer : inner;
          const std::size_t line = column_by_column ? inner : outer;
          const float x = 36.0f + 300.0f * static_cast<float>(column) + 60.0f * static_cast<float>(word);
          const float y = 750.0f - 12.0f * static_cast<float>(line) + 0.25f * static_cast<float>(word % 2);
          const std::size_t at = line * 4 + static_cast<std::size_t>(word);
          const bool up = !turns.empty() && at % 7 == 3;
          spans.push_back(make_span({"word", x, y, 40, 10, 10, up ? turns[at / 7 % turns.size()] : 0.0f}));
        }
    return spans;
  };
  for (const std::size_t lines : {std::size_t{1}, std::size_t{3}, std::size_t{20}, std::size_t{60}}) {
    for (const std::vector<float>& turns : {std::vector<float>{}, {90.0f}, {90.0f, 270.0f, 45.0f, 90.0f}}) {
      for (const bool column_by_column : {false, true}) {
        const auto spans = two_columns(lines, turns, column_by_column);
        auto list = all_of(spans);
        const auto sorted = reference(spans, list);
        EXPECT_EQ(sort_by_line_keys(spans, list), sorted) << lines << " lines";
        EXPECT_EQ(sort_by_line_keys(spans, sorted), sorted) << lines << " lines, sorted";
        std::reverse(list.begin(), list.end());
        EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << lines << " lines, reversed";
      }
    }
  }
  // One line far up or down the page (at the ends of the bands a page
  // mostly keeps, past them, at an infinite or NaN y), and words stacked
  // in twos or threes half a point apart at one x: lines of their own
  // that share a band, so that the order of equal x goes by y, higher
  // first. Drawn lowest first, and backwards.
  for (const float far : {700.0f, 3072.0f, -3069.0f, -3072.0f, 3075.0f, 1e6f, kInf, -kInf, kNaN})
    for (const int stacked : {1, 2, 3}) {
      std::vector<TextSpan> spans;
      for (int line = 0; line < 6; ++line)
        for (int word = 0; word < 5; ++word)
          for (int k = 0; k < stacked; ++k) {
            const float y = line == 3 ? far : 700.0f - 14.0f * static_cast<float>(line);
            spans.push_back(at("word", 36.0f + 50.0f * static_cast<float>(word), y + 0.5f * static_cast<float>(k), 40));
          }
      auto list = all_of(spans);
      EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << far << ", " << stacked << " stacked";
      std::reverse(list.begin(), list.end());
      EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list))
          << far << ", " << stacked << " stacked, reversed";
    }
  // Ties only here and there, as a page wrapped once has them where its
  // second sweep starts lines at the first's left edges: a word stacked
  // half a point above another at the front of the order, at its end, or
  // now and then among words of no tie. Drawn lowest first, and backwards.
  for (const int where : {0, 1, 2}) {
    std::vector<TextSpan> spans;
    for (int line = 0; line < 6; ++line)
      for (int word = 0; word < 5; ++word) {
        const float x = 36.0f + 50.0f * static_cast<float>(word);
        const float y = 700.0f - 14.0f * static_cast<float>(line);
        spans.push_back(at("word", x, y, 40));
        const bool stacked = where == 0   ? line == 0 && word == 0
                             : where == 1 ? line == 5 && word == 4
                                          : (line + word) % 4 == 1;
        if (stacked) spans.push_back(at("word", x, y + 0.5f, 40));
      }
    auto list = all_of(spans);
    EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << where << ": ties here and there";
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << where << ": ties here and there, reversed";
  }
  // Drawn in `passes` sweeps down the page, each taking every passes-th
  // line: that many ascending runs, around the most a merge takes. One
  // word moved to the front or the back adds a run of one.
  for (std::size_t passes = 1; passes <= 6; ++passes) {
    for (const std::size_t lines : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{30}}) {
      std::vector<TextSpan> spans;
      for (std::size_t first = 0; first < passes; ++first)
        for (std::size_t line = first; line < lines; line += passes)
          for (int word = 0; word < 3; ++word)
            spans.push_back(make_span({"word", 36.0f + 60.0f * static_cast<float>(word),
                                       750.0f - 12.0f * static_cast<float>(line), 40, 10, 10}));
      auto list = all_of(spans);
      EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << passes << " passes, " << lines << " lines";
      std::rotate(list.begin(), list.begin() + 1, list.end());
      EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << passes << " passes, first word last";
      std::rotate(list.rbegin(), list.rbegin() + 2, list.rend());
      EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << passes << " passes, last word first";
    }
  }
  // Lines of words a little above or below their baseline, so that each
  // line's words are visited out of drawing order: drawn in reading order
  // with a word now and then drawn late, or shuffled, odd and even counts.
  RandomPages pages(5);
  for (const std::size_t n : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8}, std::size_t{33},
                              std::size_t{300}, std::size_t{301}}) {
    std::vector<TextSpan> spans;
    for (std::size_t k = 0; k < n; ++k)
      spans.push_back(at("word", 36.0f * static_cast<float>(k % 15), 750.0f - 12.0f * static_cast<float>(k / 15) +
                                                                         pages.uniform(-0.3f, 0.3f), 30));
    auto list = all_of(spans);
    for (std::size_t k = 0; k + 7 < n; k += 13) std::swap(list[k], list[k + 7]);
    EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << n << " jittered words";
    for (std::size_t k = n; k > 1; --k) std::swap(list[k - 1], list[pages.below(k)]);
    EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list)) << n << " jittered words, shuffled";
  }
  // Jittered lines drawn in `passes` sweeps down the page, as a page
  // wrapped once or notes drawn over the body are: each sweep out of order
  // word by word (each line's words visited out of drawing order, and in
  // some lists drawn right to left), so that neither a merge of runs nor
  // steps over the whole list finish it. One word in seven a size larger.
  for (std::size_t passes = 1; passes <= 5; ++passes)
    for (const std::size_t n : {std::size_t{40}, std::size_t{299}, std::size_t{600}})
      for (const bool right_to_left : {false, true}) {
        std::vector<TextSpan> spans;
        const std::size_t per_pass = (n + passes - 1) / passes;
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t in_pass = k % per_pass;
          const std::size_t word = right_to_left ? 5 - in_pass % 6 : in_pass % 6;
          const float y = 750.0f - 14.0f * static_cast<float>(in_pass / 6) + 5.0f * static_cast<float>(k / per_pass) +
                          pages.uniform(-0.3f, 0.3f);
          TextSpan s = at("word", 36.0f + 60.0f * static_cast<float>(word) + 7.0f * static_cast<float>(k / per_pass),
                          y, 40);
          if (k % 7 == 3) s.font_size = s.bbox.height = 12;
          spans.push_back(std::move(s));
        }
        const auto list = all_of(spans);
        EXPECT_EQ(sort_by_line_keys(spans, list), reference(spans, list))
            << passes << " jittered sweeps, " << n << " words";
        expect_matches_literal(spans, list, "jittered sweeps");
      }
}

TEST(LineKeys, WholePageOrderMatchesTheOrderOfTheListedPage) {
  // The whole-page order lists no positions: it must give what listing
  // every span in order gives, on random pages with odd values, jittered
  // lines of words drawn with some words late, boxes at the edges of the
  // floats, on either side of the radix sort, and on an empty page.
  RandomPages pages(77);
  struct Case {
    const char* name;
    std::function<std::vector<TextSpan>()> make;
  };
  const float kMax = std::numeric_limits<float>::max();
  const std::vector<float> odd{kMax, -kMax, 0.0f, -0.0f, kInf, -kInf, kNaN, 1.0f, 10.0f};
  const std::vector<Case> cases{
      {"empty", [] { return std::vector<TextSpan>{}; }},
      {"one span", [] { return std::vector<TextSpan>{at("a", 1, 2)}; }},
      {"random", [&] { return pages.page(1 + pages.below(300), 2); }},
      {"random, many odd values", [&] { return pages.page(1 + pages.below(300), 25); }},
      {"jittered words drawn late",
       [&] {
         std::vector<TextSpan> spans;
         for (std::size_t k = 0; k < 300; ++k)
           spans.push_back(at("word", 36.0f * static_cast<float>(k % 15),
                              750.0f - 12.0f * static_cast<float>(k / 15) + pages.uniform(-0.3f, 0.3f), 30));
         for (std::size_t k = 0; k + 7 < spans.size(); k += 13) std::swap(spans[k], spans[k + 7]);
         return spans;
       }},
      {"turned and upright words",
       [&] {
         std::vector<TextSpan> spans = pages.page(200, 2);
         for (std::size_t k = 0; k < spans.size(); k += 7) spans[k].rotation_degrees = pages.pick({90, 270, 45, kNaN});
         return spans;
       }},
      {"float edges",
       [&] {
         std::vector<TextSpan> spans;
         for (std::size_t k = 0; k < 120; ++k)
           spans.push_back(make_span({k % 4 == 0 ? " " : "w", k % 9 == 0 ? 3e38f : 40.0f * static_cast<float>(k % 10),
                                      odd[k / 2 % odd.size()], odd[k % odd.size()], odd[k / 3 % odd.size()],
                                      odd[k / 5 % odd.size()]}));
         return spans;
       }},
      {"radix sorted", [&] { return pages.page(kRadixSortFrom + pages.below(50), 5); }},
  };
  for (const Case& c : cases)
    for (int round = 0; round < 20; ++round) {
      const auto spans = c.make();
      const auto whole = sort_by_line_keys(spans);
      EXPECT_EQ(std::vector<std::size_t>(whole.begin(), whole.end()), sort_by_line_keys(spans, all_of(spans)))
          << c.name << ", round " << round;
    }
}

TEST(LineKeys, BodySpansAnchorLinesBeforeLargerOnes) {
  // The heading span is highest, but body-size spans are placed first, so
  // the line takes a body span's y.
  const std::vector<TextSpan> spans{make_span({"Heading", 0, 101, 60, 20, 20}), at("body", 80, 100),
                                    at("body", 100, 100), at("body", 120, 100)};
  EXPECT_EQ(keys_of(spans), (std::vector<float>{100, 100, 100, 100}));
}

TEST(LineKeys, OddInputs) {
  // A NaN y keeps NaN and anchors nothing; one listed span keeps its own y.
  const std::vector<TextSpan> spans{at("a", 0, kNaN), at("b", 20, 100), at("c", 40, 99), at("d", 60, kInf)};
  const auto keys = keys_of(spans);
  EXPECT_TRUE(std::isnan(keys[0]));
  EXPECT_EQ(keys[1], 100);
  EXPECT_EQ(keys[2], 100);
  EXPECT_EQ(keys[3], kInf);
  const std::vector<std::size_t> one{2};
  EXPECT_EQ(order_spans_by_rotation(spans, one), (std::vector<float>{99}));
  EXPECT_TRUE(order_spans_by_rotation(spans, {}).empty());
  EXPECT_TRUE(line_keys_and_positions(spans, {}).empty());
  EXPECT_TRUE(line_keys_and_key_order(std::vector<TextSpan>{}).positions.empty());
  // A position outside the spans, first or after rows on one baseline.
  for (const std::vector<std::size_t>& outside : {std::vector<std::size_t>{0, 4}, std::vector<std::size_t>{1, 3, 9}}) {
    EXPECT_THROW(order_spans_by_rotation(spans, outside), std::logic_error);
    EXPECT_THROW(line_keys_and_positions(spans, outside), std::logic_error);
  }
}

bool same_key(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Whether the spans, keyed by the literal rule, stand in key order: no
// span comes before the one listed ahead of it by the row order's
// comparator (band of the key, x, then higher y first).
bool literal_in_key_order(const std::vector<TextSpan>& spans) {
  const std::vector<float> keys = literal_line_keys(spans, all_of(spans));
  for (std::size_t i = 1; i < spans.size(); ++i) {
    const Rect& a = spans[i - 1].bbox;
    const Rect& b = spans[i].bbox;
    const auto c = compare_span_order_keys(span_order_key(0, keys[i], b.x), span_order_key(0, keys[i - 1], a.x));
    if (c < 0 || (c == 0 && platform::compare_f32_nan_greatest(b.y, a.y) > 0)) return false;
  }
  return true;
}

void expect_matches_literal(const std::vector<TextSpan>& spans, const std::vector<std::size_t>& list,
                            const char* what) {
  const auto fast = order_spans_by_rotation(spans, list);
  const auto slow = literal_line_keys(spans, list);
  ASSERT_EQ(fast.size(), slow.size());
  for (std::size_t p = 0; p < fast.size(); ++p)
    ASSERT_TRUE(same_key(fast[p], slow[p])) << what << ": position " << p << " got " << fast[p] << " want "
                                            << slow[p] << " (" << spans.size() << " spans)";
  // The same keys beside the boxes' x and y.
  const auto keyed = line_keys_and_positions(spans, list);
  ASSERT_EQ(keyed.size(), slow.size());
  for (std::size_t p = 0; p < keyed.size(); ++p) {
    const Rect& box = spans[list[p]].bbox;
    ASSERT_TRUE(same_key(keyed[p].key, slow[p]) && same_key(keyed[p].x, box.x) && same_key(keyed[p].y, box.y))
        << what << ": position " << p;
  }
  // A whole page in order is keyed alike without a list of its positions.
  if (list == all_of(spans)) {
    const auto whole = line_keys_and_key_order(spans).positions;
    ASSERT_EQ(whole.size(), keyed.size());
    for (std::size_t p = 0; p < whole.size(); ++p)
      ASSERT_TRUE(same_key(whole[p].key, keyed[p].key) && same_key(whole[p].x, keyed[p].x) &&
                  same_key(whole[p].y, keyed[p].y))
          << what << ": whole page, position " << p;
    // And with whether they stand in key order.
    const LineKeyedPage page = line_keys_and_key_order(spans);
    ASSERT_EQ(page.positions.size(), keyed.size());
    for (std::size_t p = 0; p < keyed.size(); ++p)
      ASSERT_TRUE(same_key(page.positions[p].key, keyed[p].key) && same_key(page.positions[p].x, keyed[p].x) &&
                  same_key(page.positions[p].y, keyed[p].y))
          << what << ": page in key order or not, position " << p;
    ASSERT_EQ(page.in_key_order, literal_in_key_order(spans)) << what << ": whether in key order";
  }
  // The line order read through placements kept beside other facts (a
  // stride past a placement's size) is the order read through the spans.
  struct Kept {
    SpanPlacement placement;
    float other[5];
  };
  std::vector<Kept> kept;
  for (const TextSpan& s : spans)
    kept.push_back({{s.bbox, s.font_size, s.rotation_degrees, platform::f32_nan_greatest_rank(s.bbox.x)}, {}});
  const SpanPlacements placements{reinterpret_cast<const std::byte*>(kept.data()), sizeof(Kept)};
  const auto listed = sort_by_line_keys(spans, list);
  ASSERT_EQ(sort_by_line_keys(spans, placements, list), listed) << what << ": through placements";
  if (list == all_of(spans)) {
    const auto whole = sort_by_line_keys(spans, placements);
    ASSERT_TRUE(std::equal(whole.begin(), whole.end(), listed.begin(), listed.end()))
        << what << ": whole page through placements";
  }
}

TEST(LineKeys, MatchesTheLiteralRuleOnRandomPages) {
  RandomPages pages(20240611);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t n = 1 + pages.below(round < 3800 ? 60 : 400);
    const auto spans = pages.page(n, round % 3 == 0 ? 15 : 2);
    std::vector<std::size_t> list = all_of(spans);
    expect_matches_literal(spans, list, "whole page");
    // A shuffled subset with repeats, as the column passes hand it over.
    std::vector<std::size_t> subset;
    for (std::size_t k = 0; k < n; ++k)
      if (pages.chance(60)) subset.push_back(pages.below(n));
    expect_matches_literal(spans, subset, "subset");
  }
}

TEST(LineKeys, LineOrderOfRowsAsDrawnMatchesTheKeys) {
  // Pages whose upright rows stand apart, the kind ordered from drawing
  // order, beside pages that miss that by a little in one way each: rows
  // about 3 apart or wobbling, words overlapping about the floor, a second
  // sweep drawn over the rows or beside them (rising back far or a little),
  // a taller word reaching the top of the row above, rows of other heights,
  // coordinates that are not finite, rows so far up that their bands merge,
  // rows of one word, rows beside turned notes and rows of several sizes.
  // Rows straddle a band boundary, so that a word keyed apart from its row
  // moves in the order.
  // Each drawn as built, with words drawn out of turn, each row right to
  // left, reversed and shuffled, as a whole list and as a subset, ordered
  // as its line keys order it.
  using Pick = std::function<float(RandomPages&)>;
  const auto pick = [](std::initializer_list<float> values) -> Pick {
    const std::vector<float> list(values);
    return [list](RandomPages& r) { return list[r.below(list.size())]; };
  };
  struct Layout {
    int columns = 1;
    int rows = 20;
    int words = 8;                                               // at most, a row
    Pick step = [](RandomPages&) { return 12.0f; };               // from the row above
    Pick gap = [](RandomPages&) { return 3.0f; };                 // between words
    Pick width = [](RandomPages& r) { return 6.0f + static_cast<float>(r.below(30)); };
    Pick height = [](RandomPages&) { return 10.0f; };             // of a row's words
    Pick size = [](RandomPages&) { return 10.0f; };               // of a row's words
    float wobble = 0.3f;                                         // of a word's y about its row's
    bool scattered = false;                                      // rows starting anywhere across
    float top = 700.5f;
    // A second sweep down the rows, its words starting this far right of
    // the first sweep's (none when NaN).
    float sweep = kNaN;
    std::function<void(RandomPages&, TextSpan&)> odd = nullptr;
    int rounds = 12;
  };
  struct Case {
    const char* what;
    Layout layout;
  };
  const std::vector<Case> cases = {
      {"one column", {}},
      {"two columns", {.columns = 2}},
      {"rows about 3 apart", {.step = pick({2.9f, 3.0f, 3.1f, 3.5f, 12.0f})}},
      {"rows wobbling", {.wobble = 2.5f}},
      {"words overlapping about the floor", {.gap = pick({-1.9f, -2.0f, -2.1f, -4.0f, 3.0f, 3.0f})}},
      {"narrow words overlapping a little",
       {.gap = pick({-2.1f, -2.5f, -3.0f, 3.0f, 3.0f}), .width = pick({6.0f, 7.0f, 8.0f, 20.0f})}},
      {"a second sweep over the rows", {.sweep = 5}},
      {"a second sweep beside the rows", {.sweep = 400}},
      // Rising back over a whole page, or over rows too close to rise far.
      {"a second sweep over a page of rows", {.rows = 60, .sweep = 5, .rounds = 4}},
      {"a second sweep beside a page of rows", {.rows = 60, .sweep = 400, .rounds = 4}},
      {"a second sweep over close rows", {.step = pick({4.5f}), .sweep = 5}},
      {"a taller word reaching the top of the row above",
       {.words = 3, .step = pick({6.0f, 12.0f}), .wobble = 1.0f, .scattered = true,
        .odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(20)) s.bbox.height = r.pick({11.0f, 15.0f, 16.0f});
        }}},
      {"rows of other heights", {.step = pick({3.5f, 5.0f, 12.0f}), .height = pick({4.0f, 5.0f, 6.0f, 10.0f})}},
      // A row of 16 two rows below one of 8 meets its top.
      {"rows 4 apart of heights 8 and 16",
       {.rows = 30, .words = 2, .step = pick({4.0f}), .height = pick({8.0f, 16.0f}), .scattered = true}},
      {"coordinates not finite",
       {.odd =
            [](RandomPages& r, TextSpan& s) {
              if (!r.chance(3)) return;
              const float odd = r.pick({kNaN, kInf, -kInf});
              (r.chance(50) ? s.bbox.y : r.chance(50) ? s.bbox.x : s.bbox.height) = odd;
            }}},
      {"rows far up the page", {.top = 1e7f}},
      // Floats this far apart past the saturated bands: one band.
      {"rows past the bands",
       {.step = pick({4096.0f}), .height = pick({2048.0f}), .top = 8e9f, .odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(30)) s.bbox.y = -s.bbox.y;
        }}},
      {"rows of one word", {.rows = 200, .words = 1, .step = pick({4.0f, 12.0f})}},
      // Upright rows with turned notes in a right margin, or beside a word
      // of the rows, or with a tilted word sharing the upright quadrant
      // (ranked apart from it, or with it).
      {"turned notes in a margin",
       {.odd = [](RandomPages& r, TextSpan& s) {
          if (!r.chance(10)) return;
          s.rotation_degrees = r.pick({90.0f, 90.0f, 270.0f, 180.0f});
          s.bbox.x = 560.0f + static_cast<float>(r.below(3));
        }}},
      {"turned notes among the words",
       {.odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(10)) s.rotation_degrees = 90.0f;
        }}},
      // Turned words stand as tall as they are long: notes of many lengths
      // miss the walks over rows and are found line by line.
      {"turned notes of many lengths in a margin",
       {.odd = [](RandomPages& r, TextSpan& s) {
          if (!r.chance(10)) return;
          s.rotation_degrees = 90.0f;
          s.bbox.height = r.pick({10.0f, 20.0f, 35.0f, 50.0f});
          s.bbox.x = 580.0f + static_cast<float>(r.below(20));
        }}},
      {"turned notes and a tilted word",
       {.odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(10)) s.rotation_degrees = r.pick({90.0f, 30.0f, 0.3f, -0.0f});
        }}},
      {"more rows than a line word tells apart", {.rows = 2100, .words = 1, .step = pick({4.0f}), .rounds = 1}},
      // Rows of several sizes, the larger ones ordered after the body: rows
      // of one height, rows of a size and height of their own close enough
      // that a member of one lies within reach of the next row's anchor,
      // two columns under rows of a heading's size, and words of another
      // size within the rows.
      {"rows of two sizes", {.size = pick({10.0f, 10.0f, 10.0f, 14.0f})}},
      {"rows of several sizes close together",
       {.step = pick({3.5f, 4.5f, 5.0f, 6.5f, 12.0f}), .height = pick({4.0f, 6.0f, 10.0f}),
        .size = pick({10.0f, 10.0f, 14.0f, 20.0f}), .wobble = 1.5f}},
      {"two columns under rows of a heading's size",
       {.columns = 2, .height = pick({10.0f, 10.0f, 20.0f}), .size = pick({10.0f, 10.0f, 20.0f})}},
      {"a few rows of two sizes, a member of one near the next one's anchor",
       {.rows = 4, .words = 3, .step = pick({4.0f, 4.5f}), .size = pick({10.0f, 14.0f}), .wobble = 1.5f,
        .rounds = 60}},
      {"words of another size within the rows",
       {.odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(15)) s.font_size = 14;
        }}},
      {"words of another size within a few close rows",
       {.rows = 4, .words = 3, .step = pick({3.5f, 4.5f}), .wobble = 1.5f,
        .odd = [](RandomPages& r, TextSpan& s) {
          if (r.chance(30)) s.font_size = 14;
        },
        .rounds = 60}},
  };
  RandomPages pages(8117);
  for (const Case& c : cases) {
    const Layout& l = c.layout;
    for (int round = 0; round < l.rounds; ++round) {
      std::vector<TextSpan> spans;
      const auto sweep = [&](float shift) {
        for (int column = 0; column < l.columns; ++column) {
          float y = l.top;
          for (int row = 0; row < l.rows; ++row) {
            y -= l.step(pages);
            float x = 36.0f + 280.0f * static_cast<float>(column) + shift +
                      (l.scattered ? static_cast<float>(pages.below(500)) : 0.0f);
            const int words = 1 + static_cast<int>(pages.below(static_cast<std::size_t>(l.words)));
            const float height = l.height(pages);
            const float size = l.size(pages);
            for (int w = 0; w < words; ++w) {
              const float width = l.width(pages);
              TextSpan s = make_span({"word", x, y + pages.uniform(-l.wobble, l.wobble), width, height, size});
              if (l.odd) l.odd(pages, s);
              spans.push_back(std::move(s));
              x += width + l.gap(pages);
            }
          }
        }
      };
      sweep(0);
      if (!std::isnan(l.sweep)) sweep(l.sweep);
      std::vector<std::size_t> drawn = all_of(spans);
      const auto expect_ordered = [&](const char* how) {
        std::vector<TextSpan> page;
        for (const std::size_t k : drawn) page.push_back(spans[k]);
        const auto list = all_of(page);
        EXPECT_EQ(sort_by_line_keys(page, list), line_order_by_keys(page, list)) << c.what << ", " << how;
        const auto whole = sort_by_line_keys(page);
        EXPECT_EQ(std::vector<std::size_t>(whole.begin(), whole.end()), line_order_by_keys(page, list))
            << c.what << ", " << how << ", whole page";
        std::vector<std::size_t> subset;
        for (std::size_t k = 0; k < page.size(); ++k)
          if (k % 3 != 1) subset.push_back(k);
        EXPECT_EQ(sort_by_line_keys(page, subset), line_order_by_keys(page, subset)) << c.what << ", " << how << ", subset";
        expect_matches_literal(page, list, c.what);
      };
      expect_ordered("as built");
      for (std::size_t k = 0; k + 7 < drawn.size(); k += 13) std::swap(drawn[k], drawn[k + 7]);
      expect_ordered("words drawn out of turn");
      drawn = all_of(spans);
      for (std::size_t k = 0; k < drawn.size();) {
        std::size_t end = k + 1;
        while (end < drawn.size() && spans[drawn[end]].bbox.x > spans[drawn[end - 1]].bbox.x) ++end;
        std::reverse(drawn.begin() + static_cast<std::ptrdiff_t>(k), drawn.begin() + static_cast<std::ptrdiff_t>(end));
        k = end;
      }
      expect_ordered("rows right to left");
      std::reverse(drawn.begin(), drawn.end());
      expect_ordered("reversed");
      for (std::size_t k = drawn.size(); k > 1; --k) std::swap(drawn[k - 1], drawn[pages.below(k)]);
      expect_ordered("shuffled");
    }
  }
}

TEST(LineKeys, PrintedLinesNearTheGroupingMarginsMatchTheLiteralRule) {
  // Lines of words whose baselines wobble, set at steps and wobbles on
  // either side of what makes each line a group apart from the next (a
  // line's wobble under 2.5, lines 4 apart), with tall spans whose tops
  // reach into the line above, words drawn over others, turned words,
  // headings of a larger size, coordinates around a million, and odd
  // values; drawn line after line with words drawn late, or shuffled.
  struct Case {
    const char* name;
    float step;    // between baselines
    float wobble;  // the most a word's baseline leaves its line's
    int tall;      // one word in `tall` is `taller` times as high (0: none)
    float taller;
    int layered;   // one word in `layered` is drawn again over itself, shifted (0: none)
    int turned;    // one word in `turned` is turned a quarter (0: none)
    int heading;   // one line in `heading` is set larger (0: none)
    float origin;  // the first baseline
    int odd;       // percent of odd coordinates
  };
  const std::vector<Case> cases{
      {"lines apart", 12, 0.3f, 0, 3, 0, 0, 0, 750, 0},
      {"one baseline a line", 12, 0, 0, 3, 0, 0, 0, 750, 0},
      {"wobble at the spread", 7, 2.5f, 0, 3, 0, 0, 0, 750, 0},
      {"wobble past the spread", 7, 2.6f, 0, 3, 0, 0, 0, 750, 0},
      {"wobble past join reach", 9, 3.2f, 0, 3, 0, 0, 0, 750, 0},
      {"lines at the gap", 4, 0, 0, 3, 0, 0, 0, 750, 0},
      {"lines under the gap", 3.9f, 0, 0, 3, 0, 0, 0, 750, 0},
      {"lines at join reach", 3, 0, 0, 3, 0, 0, 0, 750, 0},
      {"close lines that wobble", 4.5f, 0.4f, 0, 3, 0, 0, 0, 750, 0},
      {"tall words", 12, 0.3f, 5, 3, 0, 0, 0, 750, 0},
      {"tall words on close lines", 5, 0.2f, 3, 3, 0, 0, 0, 750, 0},
      {"words reaching the top of the line above", 7, 0.3f, 3, 1.7f, 0, 0, 0, 750, 0},
      {"words reaching past the top of the line above", 6, 0.3f, 2, 1.7f, 0, 0, 0, 750, 0},
      {"words drawn over others", 12, 0.3f, 0, 3, 9, 0, 0, 750, 0},
      {"turned words", 12, 0.3f, 0, 3, 0, 6, 0, 750, 0},
      {"turned and tall words", 12, 0.3f, 4, 3, 0, 3, 0, 750, 0},
      {"headings", 12, 0.3f, 0, 3, 0, 0, 5, 750, 0},
      {"around a million", 12, 0.3f, 0, 3, 0, 0, 0, 1e6f - 200, 0},
      {"past a million", 12, 0.3f, 0, 3, 0, 0, 0, 1e6f + 100, 0},
      {"below minus a million", 12, 0.3f, 0, 3, 0, 0, 0, -1e6f + 100, 0},
      {"odd values", 12, 0.3f, 4, 3, 9, 6, 5, 750, 3},
  };
  RandomPages pages(4417);
  for (const Case& c : cases)
    for (int round = 0; round < 12; ++round) {
      std::vector<TextSpan> spans;
      const std::size_t lines = 1 + pages.below(40);
      for (std::size_t line = 0; line < lines; ++line) {
        const bool heading = c.heading > 0 && line % static_cast<std::size_t>(c.heading) == 1;
        const float size = heading ? 14.0f : 10.0f;
        const float base = c.origin - c.step * static_cast<float>(line);
        float x = 36;
        for (int word = 0, words = 2 + static_cast<int>(pages.below(12)); word < words; ++word) {
          const float width = 10.0f + static_cast<float>(pages.below(40));
          const float y = pages.salt(base + (c.wobble > 0 ? pages.uniform(-c.wobble, 0) : 0.0f), c.odd);
          const bool tall = c.tall > 0 && pages.below(static_cast<std::size_t>(c.tall)) == 0;
          TextSpan s = make_span({"word", pages.salt(x, c.odd), y, width, tall ? c.taller * size : size, size});
          if (c.turned > 0 && pages.below(static_cast<std::size_t>(c.turned)) == 0) {
            s.rotation_degrees = pages.pick({90.0f, 90.0f, 270.0f});
            s.bbox.x = 580 + static_cast<float>(pages.below(20));
            std::swap(s.bbox.width, s.bbox.height);
          }
          spans.push_back(s);
          if (c.layered > 0 && pages.below(static_cast<std::size_t>(c.layered)) == 0) {
            s.bbox.x += pages.pick({0.0f, 1.5f, 6.0f});
            spans.push_back(s);
          }
          x += width + 3;
        }
      }
      auto list = all_of(spans);
      for (std::size_t k = 0; k + 7 < list.size(); k += 13) std::swap(list[k], list[k + 7]);
      expect_matches_literal(spans, list, c.name);
      for (std::size_t k = list.size(); k > 1; --k) std::swap(list[k - 1], list[pages.below(k)]);
      expect_matches_literal(spans, list, c.name);
    }
}

TEST(LineKeys, ListsEitherSideOfTheRadixSortMatchTheLiteralRule) {
  // Jittered lines of words, one in five a size larger, drawn bottom line
  // first, so that the visiting order reverses the list and breaks ties of
  // equal y by position, on either side of the length from which it is
  // radix sorted.
  RandomPages pages(31);
  for (const std::size_t n : {kRadixSortFrom - 1, kRadixSortFrom}) {
    std::vector<TextSpan> spans;
    for (std::size_t k = 0; k < n; ++k) {
      const auto line = static_cast<float>(k / 16);
      TextSpan s = at("word", 36.0f * static_cast<float>(k % 16), 10.0f * line + pages.pick({0.0f, 0.3f, -0.3f}), 30);
      if (k % 5 == 0) s.font_size = s.bbox.height = 12;
      spans.push_back(std::move(s));
    }
    expect_matches_literal(spans, all_of(spans), "radix boundary");
  }
}

TEST(LineKeys, LongListsInVisitingOrderOrRowsReversedMatchTheLiteralRule) {
  // Rows 2.5 apart, each shifted clear of the one above, so that a row
  // joins the line of the row above when that one is placed first: the
  // odd count of rows pairs them differently from the top and from the
  // bottom. One word in five a size larger, at the length from which the
  // list is radix sorted; drawn top row first (both passes in visiting
  // order), bottom row first (both in reverse by rows), the body bottom
  // first and the larger words top first, and bottom first with one word
  // moved to the front (neither pass settled).
  enum Drawing { kTopFirst, kBottomFirst, kPassesApart, kOneMoved };
  constexpr std::size_t n = kRadixSortFrom;
  constexpr std::size_t kPerRow = 13;
  constexpr std::size_t kRows = (n + kPerRow - 1) / kPerRow;
  static_assert(kRows % 2 == 1);
  for (const Drawing drawing : {kTopFirst, kBottomFirst, kPassesApart, kOneMoved}) {
    std::vector<TextSpan> spans;
    for (std::size_t k = 0; k < n; ++k) {
      const bool larger = k % 5 == 0;
      const bool top_first = drawing == kTopFirst || (drawing == kPassesApart && larger);
      const std::size_t row = top_first ? kRows - 1 - k / kPerRow : k / kPerRow;
      const float x = 40.0f * static_cast<float>(k % kPerRow) + 20.0f * static_cast<float>(row % 2);
      TextSpan s = at("word", x, 2.5f * static_cast<float>(row), 15);
      if (larger) s.font_size = s.bbox.height = 12;
      spans.push_back(std::move(s));
    }
    if (drawing == kOneMoved) std::rotate(spans.begin(), spans.begin() + n / 2, spans.begin() + n / 2 + 1);
    expect_matches_literal(spans, all_of(spans), "long list");
  }
}

TEST(LineKeys, BodySizeOfListsWithFewOrManySizesMatchesTheLiteralRule) {
  // Lines of jittered words, each line holding every size once, the
  // largest listed first: all sizes tie unless one extra span breaks the
  // tie, with as many sizes as the counting table holds and more.
  struct Case {
    std::size_t sizes;
    std::optional<std::size_t> extra;  // size index of one more span
  };
  for (const Case c : {Case{2, std::nullopt}, Case{8, std::nullopt}, Case{8, 3}, Case{9, std::nullopt}, Case{9, 5},
                       Case{12, 7}}) {
    std::vector<TextSpan> spans;
    auto size_of = [&](std::size_t index) { return 6.0f + static_cast<float>(c.sizes - 1 - index); };
    if (c.extra) spans.push_back(make_span({"extra", 0, 500, 10, size_of(*c.extra), size_of(*c.extra)}));
    for (std::size_t line = 0; line < 12; ++line)
      for (std::size_t w = 0; w < c.sizes; ++w) {
        const std::size_t index = (w + line) % c.sizes;
        const float y = 30.0f * static_cast<float>(line) + 0.2f * static_cast<float>((w * 7 + line) % 5);
        spans.push_back(make_span({"w", 40.0f * static_cast<float>(w), y, 30, size_of(index), size_of(index)}));
      }
    expect_matches_literal(spans, all_of(spans), "sizes");
  }
}

TEST(LineKeys, SizesAlternatingOrCyclingMatchTheLiteralRule) {
  // Words whose sizes alternate between two, cycle through three, or come
  // in runs, among them sizes that round alike, zero of either sign, NaN
  // and sizes past the integer range.
  const std::vector<std::vector<float>> cycles = {
      {2.0f, 2.5f}, {2.5f, 2.0f, 2.0f}, {10.0f, 10.2f, 11.0f}, {0.0f, 10.0f}, {-0.0f, 0.0f, 10.0f},
      {kNaN, 10.0f}, {10.0f, kNaN, 0.0f}, {3e9f, 10.0f, -3e9f}, {kInf, 10.0f}};
  for (const auto& cycle : cycles)
    for (const std::size_t run : {1, 3}) {
      std::vector<TextSpan> spans;
      for (std::size_t k = 0; k < 90; ++k) {
        const float size = cycle[k / run % cycle.size()];
        const float x = 12.0f * static_cast<float>(k % 30), y = 100.0f + 9.0f * static_cast<float>(k / 30);
        spans.push_back(make_span({"w", x, y, 10, 8, size}));
      }
      expect_matches_literal(spans, all_of(spans), "cycling sizes");
    }
}

TEST(LineKeys, ListsOfOneSizeBucketOrNotMatchTheLiteralRule) {
  // Jittered lines, every span of one size bucket (one size, or two sizes
  // rounding alike) or not quite (an unsized span whose bucket differs,
  // one whose bucket is the body's), and no sized span at all; drawn top
  // line first (the visiting order nearly as listed), in two sweeps down
  // the page each taking every other line, and bottom line first; the
  // other size either away from the front or on the first listed span.
  struct Case {
    const char* what;
    float size;
    float other;       // the size of every seventh span
    int other_at = 3;  // from this one on
  };
  for (const Case c : {Case{"one size", 10, 10}, Case{"sizes of one bucket", 10, 10.2f},
                       Case{"unsized of another bucket", 10, 0}, Case{"unsized of the body bucket", 0.2f, 0},
                       Case{"nothing sized", 0, kNaN}, Case{"a larger size", 10, 14},
                       Case{"unsized first, of the body bucket", 0.2f, 0, 0},
                       Case{"unsized first, of another bucket", 10, 0, 0}, Case{"NaN first", 10, kNaN, 0},
                       Case{"sized only after the first", 0, 0.2f, 1}}) {
    for (const int drawing : {0, 1, 2}) {
      std::vector<TextSpan> spans;
      for (int k = 0; k < 200; ++k) {
        const int line = drawing == 0 ? k / 10 : drawing == 1 ? 2 * (k % 100 / 10) + k / 100 : 19 - k / 10;
        const float size = k % 7 == c.other_at ? c.other : c.size;
        const float y = 700.0f - 12.0f * static_cast<float>(line) + 0.1f * static_cast<float>(k * 7 % 5);
        spans.push_back(make_span({"w", 40.0f * static_cast<float>(k % 10), y, 30, 10, size}));
      }
      expect_matches_literal(spans, all_of(spans), c.what);
    }
  }
}

TEST(LineKeys, BoxesAtTheEdgesOfTheFloatsMatchTheLiteralRule) {
  // Widths, heights and sizes at the ends of the float range and around
  // zero (the greatest float, subnormals either side, signed zeros,
  // infinities, NaN), on lines of words whose left edges are ordinary or
  // huge, so that some right edges overflow.
  const float kMax = std::numeric_limits<float>::max();
  const float kTiny = std::numeric_limits<float>::denorm_min();
  const std::vector<float> odd{kMax, kTiny, -kTiny, 0.0f, -0.0f, kInf, -kInf, kNaN, 1.0f, 30.0f};
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < 400; ++k) {
    const float x = k % 9 == 0 ? 3e38f : 40.0f * static_cast<float>(k % 10);
    const float y = 700.0f - 12.0f * static_cast<float>(k / 10) + 0.2f * static_cast<float>(k % 3);
    spans.push_back(make_span({k % 4 == 0 ? " " : "w", x, y, odd[k % odd.size()], odd[k / 3 % odd.size()],
                               odd[k / 7 % odd.size()]}));
  }
  expect_matches_literal(spans, all_of(spans), "float edges");
}

TEST(LineKeys, TextsAroundWhiteSpaceMatchTheLiteralRule) {
  // A word overlapped by a span whose text is white space or not (control
  // bytes, the ends of printable ASCII, DEL, Unicode spaces, a space then
  // a letter), a little lower: only a text that is not white space keeps
  // it off the word's line.
  const std::vector<std::string> texts{"",   " ",    "\t",  "\x1F", "\x01", "!",           "~",
                                       "\x7F", "\x80", "a",  " a",   "\xC2\xA0", "\xE3\x80\x80", "\xC3\xA9"};
  std::vector<TextSpan> spans;
  for (std::size_t k = 0; k < 3 * texts.size(); ++k) {
    const float y = 700.0f - 12.0f * static_cast<float>(k);
    spans.push_back(at("word", 0, y, 30));
    spans.push_back(at(texts[k % texts.size()], 10.0f + static_cast<float>(k / texts.size()), y - 1, 30));
  }
  expect_matches_literal(spans, all_of(spans), "white space");
}

TEST(LineKeys, ManyDuplicatesAndLayersStayExact) {
  // Text drawn many times over itself, with jitter, next to a tall span.
  RandomPages pages(7);
  std::vector<TextSpan> spans;
  for (int i = 0; i < 600; ++i)
    spans.push_back(at("dup", pages.pick({0.0f, 0.0f, 3.0f, 0.001f}), 100 + pages.pick({0.0f, 0.25f, 1e-4f, 2.0f}),
                       pages.pick({10.0f, 30.0f, 2.0f, 1e3f})));
  spans.push_back(make_span({"tall", 5, -1e5f, 10, 1e6f}));
  expect_matches_literal(spans, all_of(spans), "layers");
}

TEST(LineKeys, CrowdedTopsStayExact) {
  // Many stacked lines whose tops nearly meet but whose heights differ
  // widely, so that walking the tops in order keeps meeting lines that do
  // not count; then lines of one height whose tops tie exactly.
  RandomPages pages(11);
  std::vector<TextSpan> spans;
  for (int i = 0; i < 300; ++i) {
    const float k = static_cast<float>(i);
    spans.push_back(make_span({"tall", pages.pick({0.0f, 0.5f}), -90 - 0.01f * k, 10, 100 + 0.01f * k, 10}));
    spans.push_back(make_span({"low", pages.pick({0.0f, 0.5f}), 0.004f * k, 10, 10, 4}));
    spans.push_back(make_span({"tie", 0, 1e-30f * k, 10, 10, 7}));
  }
  expect_matches_literal(spans, all_of(spans), "crowded tops");

  // The line nearest by top lies behind sixty nearer tops of lines three
  // times taller (compared by bottom only, and far away by it).
  std::vector<TextSpan> behind;
  for (int i = 0; i < 60; ++i)
    behind.push_back(make_span({"tall", 0, -90 + 0.03f * static_cast<float>(i), 10, 100, 10}));
  behind.push_back(make_span({"target", 500, -3.5f, 10, 15.5f, 10}));
  behind.push_back(make_span({"small", 600, 0, 10, 10, 4}));
  const auto keys = keys_of(behind);
  EXPECT_EQ(keys.back(), -3.5f);
  expect_matches_literal(behind, all_of(behind), "behind crowded tops");
}

TEST(LineKeys, PagesThatCrowdPartwayStayExact) {
  // Ordinary lines, then a word drawn eighty times over itself (each copy
  // opens a line of its own, so one window soon holds more lines than are
  // looked at one by one), then more lines; and lines long enough to be
  // indexed, some words overlapping their neighbours, in both passes.
  for (const bool stacked : {false, true}) {
    std::vector<TextSpan> spans;
    for (int line = 0; line < 20; ++line)
      for (int w = 0; w < 12; ++w)
        spans.push_back(make_span({"w", 36.0f + 40.0f * static_cast<float>(w), 700.0f - 12.0f * static_cast<float>(line),
                                   30, 10, 10}));
    if (stacked)
      for (int k = 0; k < 80; ++k) spans.push_back(make_span({"dup", 100, 560, 30, 10, 10}));
    for (const float size : {10.0f, 14.0f})
      for (int w = 0; w < 60; ++w) {
        const float x = 36.0f + 9.0f * static_cast<float>(w);
        const float y = size == 10.0f ? 400.0f : 300.0f;
        spans.push_back(make_span({"w", x, y + 0.1f * static_cast<float>(w % 3), 8, size, size}));
        if (w % 7 == 3) spans.push_back(make_span({"w", x + 4, y, 8, size, size}));
        if (w % 11 == 5) spans.push_back(make_span({"w", x + 1.5f, y, 8, size, size}));
      }
    expect_matches_literal(spans, all_of(spans), stacked ? "crowded partway" : "long lines");
  }
}

TEST(LineKeys, LongLinesJoinedInAnyOrderStayExact) {
  // One line of more words than an index chunk holds, joined left to right
  // (each finds its place just past the one before), right to left, from
  // both ends and in long strides (each is searched for); then smaller
  // words joining in the gaps, and words laid over some of either.
  constexpr int kWords = 600;
  const auto orders = {+[](int k) { return k; }, +[](int k) { return kWords - 1 - k; },
                       +[](int k) { return k % 2 ? kWords - 1 - k / 2 : k / 2; },
                       +[](int k) { return k * 37 % kWords; }};
  for (const auto order : orders) {
    std::vector<TextSpan> spans;
    for (int k = 0; k < kWords; ++k) {
      const float x = 10.0f * static_cast<float>(order(k));
      spans.push_back(make_span({"w", x, 500, 4, 10, 10}));
    }
    for (int k = 0; k < kWords; k += 3)
      spans.push_back(make_span({"gap", 10.0f * static_cast<float>(order(k)) + 5, 499.8f, 4, 9, 9}));
    for (int k = 0; k < kWords; ++k)
      spans.push_back(make_span({"over", 10.0f * static_cast<float>(order(k)) + (k % 2 ? 6 : 1), 499.7f, 4, 9, 9}));
    expect_matches_literal(spans, all_of(spans), "long line");
  }
}

TEST(LineKeys, LinesOfWordsStandingApartUntilOneOverlapsStayExact) {
  // One line of words 6 wide, touching or apart, joined left to right,
  // right to left or in two sweeps (the second filling the gaps), until the
  // word at `breaks` is moved left over its neighbour: by too little to
  // veto, or enough to be a second layer; before the line is indexed, as
  // it is, or after. Then one span starting at the last right edge, just
  // left of it, over the last word, or at no finite left edge.
  constexpr int kWords = 60;
  const auto orders = {+[](int k) { return k; }, +[](int k) { return kWords - 1 - k; },
                       +[](int k) { return k < kWords / 2 ? 2 * k : 2 * (k - kWords / 2) + 1; }};
  for (const auto order : orders)
    for (const float gap : {0.0f, 1.5f})
      for (const int breaks : {0, 1, 23, 24, 25, 26, 40, kWords})
        for (const float overlap : {1.5f, 3.0f}) {
          std::vector<TextSpan> line;
          for (int k = 0; k < kWords; ++k) {
            const int w = order(k);
            const float x = (6.0f + gap) * static_cast<float>(w) - (w == breaks ? overlap : 0.0f);
            line.push_back(make_span({"w", x, 500, 6, 10, 10}));
          }
          const float end = (6.0f + gap) * kWords - gap;
          for (const float x : {end, end - 0.5f, end - 4.0f, kNaN, kInf}) {
            auto spans = line;
            spans.push_back(make_span({"w", x, 499.5f, 6, 10, 10}));
            expect_matches_literal(spans, all_of(spans), "apart until one overlaps");
          }
        }
}

TEST(LineKeys, WordsOfTwoSizesFillingEachOthersGapsStayExact) {
  // Rows of words alternating in two sizes, as a grid of words does: the
  // body size's words join first, every other one, and the others fill the
  // gaps between them left to right or right to left, in rows shorter and
  // longer than a row takes insertions into; now and then a word of the
  // second sweep lies over a neighbour, by too little to veto or enough.
  for (const int words : {60, 250, 300})
    for (const bool leftward : {false, true})
      for (const float overlap : {0.0f, 1.5f, 5.0f}) {
        std::vector<TextSpan> spans;
        for (int row = 0; row < 3; ++row)
          for (int k = 0; k < words; ++k) {
            const int w = leftward ? words - 1 - k : k;
            const bool small = (row + w) % 2 == 1;
            // A small word ends 4 short of the next word's left edge.
            const float shift = overlap > 0.0f && !small && w % 41 == 3 ? 4.0f + overlap : 0.0f;
            const float x = 20.0f * static_cast<float>(w) - shift;
            const float y = 100.0f + 10.0f * static_cast<float>(row) - (small ? 0.0f : 0.5f);
            spans.push_back(make_span({"word", x, y, small ? 16.0f : 20.0f, small ? 2.3f : 2.9f, small ? 2.0f : 2.5f}));
          }
        expect_matches_literal(spans, all_of(spans), "two sizes filling gaps");
      }
}

TEST(LineKeys, SpansOnOneBaselineAfterALineOpensThereStayExact) {
  // Words on one baseline 1 below a line's anchor join that line, until one
  // lies over the word before and opens a line of its own on the baseline:
  // the words after it are nearer that one. Among them words of another
  // height, another size (placed in the second pass), turned ones and
  // blank ones, each of which searches alike but for what differs.
  struct Case {
    const char* what;
    SpanSpec odd;  // put in after the overlapping word; x and y are set here
  };
  const Case cases[] = {
      {"plain", {"w", 0, 0, 6, 10, 10}},   {"taller", {"w", 0, 0, 6, 14, 10}},
      {"smaller", {"w", 0, 0, 6, 10, 9}},  {"turned", {"w", 0, 0, 6, 10, 10, 90}},
      {"blank", {" ", 0, 0, 6, 10, 10}},   {"no height", {"w", 0, 0, 6, 0, 10}},
  };
  for (const Case& c : cases)
    for (const int overlap_at : {1, 3, 30}) {
      std::vector<TextSpan> spans{make_span({"anchor", 0, 101, 6, 10, 10})};
      for (int k = 0; k < 40; ++k) {
        const float x = 10.0f * static_cast<float>(k) + 20.0f;
        spans.push_back(make_span({"w", x, 100, 6, 10, 10}));
        if (k == overlap_at) spans.push_back(make_span({"over", x + 1, 100, 6, 10, 10}));
        if (k == overlap_at + 1) {
          SpanSpec odd = c.odd;
          odd.x = x + 3;
          odd.y = 100;
          spans.push_back(make_span(odd));
        }
      }
      expect_matches_literal(spans, all_of(spans), c.what);
      const auto keys = keys_of(spans);
      EXPECT_EQ(keys.back(), 100.0f) << c.what << ": the last word joins the line opened on its baseline";
    }
}

TEST(LineKeys, RowsThatOnlyLookApartMatchTheLiteralRule) {
  // Pages whose rows stand apart but for one span, each placed where a walk
  // that only looked at the last line opened, or at the bottoms alone,
  // would put it elsewhere than the search of every line. Each drawn as
  // listed and reversed.
  struct Case {
    const char* what;
    std::vector<SpanSpec> spans;
  };
  std::vector<Case> cases = {
      {"a line's top nearer than the last line's bottom",
       {{"a", 36, 100, 20, 9}, {"b", 336, 95.5f, 20, 18}, {"c", 636, 93.5f, 20, 15}}},
      {"a span within 3 of a line by top alone", {{"a", 36, 100, 20, 10}, {"b", 336, 96.5f, 20, 12}}},
      {"a top rising within 3 of a line", {{"a", 36, 100, 20, 4}, {"b", 336, 96.5f, 20, 10}, {"c", 636, 93, 20, 10}}},
      {"tops within 3 of extents over twice apart", {{"a", 36, 100, 20, 0.5f}, {"b", 336, 96.5f, 20, 1.5f}}},
      {"tops within 3 of extents just past twice apart", {{"a", 36, 100, 20, 1}, {"b", 336, 96.9f, 20, 2.005f}}},
      {"tops within 3 of extents twice apart", {{"a", 36, 100, 20, 1}, {"b", 336, 96.9f, 20, 2}}},
      {"a larger span within 3 of a body line by top",
       {{"a", 36, 100, 20, 10}, {"b", 90, 100, 20, 10}, {"L", 336, 94, 20, 14, 14}, {"d", 36, 80, 20, 10}}},
      {"a larger span within 3 of a body line by bottom",
       {{"a", 36, 100, 20, 10}, {"b", 90, 100, 20, 10}, {"L", 336, 98, 20, 14, 14}, {"d", 36, 80, 20, 10}}},
      {"a larger span within 3 of a lower body line",
       {{"a", 36, 100, 20, 10}, {"b", 90, 100, 20, 10}, {"d", 36, 80, 20, 10}, {"L", 336, 82.5f, 20, 14, 14}}},
      {"larger spans 3 and a little more from body lines",
       {{"a", 36, 100, 20, 10}, {"b", 90, 100, 20, 10}, {"L", 336, 103.01f, 20, 14, 14}, {"M", 436, 96.99f, 20, 4, 4}}},
      {"words overlapping just past the floor", {{"a", 36, 100, 6, 10}, {"b", 39.97f, 100.2f, 6, 10}}},
      {"words overlapping by the floor", {{"a", 36, 100, 6, 10}, {"b", 40, 100.2f, 6, 10}}},
      {"a word over two others", {{"a", 36, 100, 6, 10}, {"b", 43, 100, 6, 10}, {"c", 38, 99.5f, 9, 10}}},
      {"a turned span on a row", {{"a", 36, 100, 20, 10}, {"b", 336, 100.5f, 20, 10, 10, 90}}},
      {"a span of no finite height on a row",
       {{"a", 36, 100, 20, 10}, {"b", 336, 99, 20, kInf}, {"c", 436, 98.5f, 20, 10}}},
      {"a span of no finite x on a row", {{"a", 36, 100, 20, 10}, {"b", kNaN, 99, 20, 10}, {"c", 436, 98.5f, 20, 10}}},
  };
  // Rows drawn over one another, as a page wrapped once has them: a second
  // layer a little above or below the first, its words over the first's
  // or between them, and a third word nearer the one layer or the other.
  for (const float lift : {0.4f, -0.4f, 2.9f})
    for (const float shift : {0.0f, 12.0f}) {
      std::vector<SpanSpec> layers;
      for (int row = 0; row < 3; ++row)
        for (int word = 0; word < 3; ++word) {
          const float x = 36 + 30.0f * static_cast<float>(word);
          const float y = 100 - 12.0f * static_cast<float>(row);
          layers.push_back({"w", x, y, 20, 10});
          layers.push_back({"v", x + shift, y + lift, 20, 10});
        }
      layers.push_back({"t", 200, 100 + 0.3f * lift, 20, 10});
      cases.push_back({"rows drawn over one another", layers});
    }
  // A word over one of a row too long to be checked pair by pair.
  std::vector<SpanSpec> long_row;
  for (int k = 0; k < 20; ++k) long_row.push_back({"w", 36 + 30.0f * static_cast<float>(k), 100, 20, 10});
  for (const float over : {0.0f, 1.0f})
    for (const float y : {99.9f, 99.0f}) {
      long_row.push_back({"o", 36 + 30.0f * over + 5, y, 20, 10});
      cases.push_back({"a word over one of a long row", long_row});
      long_row.pop_back();
    }
  for (const Case& c : cases) {
    std::vector<TextSpan> spans;
    for (const SpanSpec& spec : c.spans) spans.push_back(make_span(spec));
    expect_matches_literal(spans, all_of(spans), c.what);
    std::reverse(spans.begin(), spans.end());
    expect_matches_literal(spans, all_of(spans), c.what);
  }
}

TEST(LineKeys, RowsStandingApartAndTheirNearMissesMatchTheLiteralRule) {
  // Rows of words that stand apart, which are lined up in one walk, beside
  // pages that miss that by a little in one way each: rows about 3 apart by
  // bottom or by top, tops rising while bottoms fall, extents more than
  // twice apart, words overlapping by about the floor, larger spans (the
  // second pass) about 3 from a body line, coordinates that are not
  // finite, and a second quadrant. Each drawn as built, reversed and
  // shuffled, with its words jittered.
  struct Row {
    float step = 12;        // from the row above
    float height = 10;      // of its words
    float overlap = -2;     // of each word over the one before (negative: a gap)
    float size = 10;        // font size of its words
    float rotation = 0;
  };
  struct Case {
    const char* what;
    std::function<Row(RandomPages&, int)> row;  // the row-th row
    std::function<void(RandomPages&, TextSpan&)> odd = nullptr;
  };
  const std::vector<Case> cases = {
      {"rows apart", [](RandomPages&, int) { return Row{}; }},
      {"rows about 3 apart by bottom",
       [](RandomPages& r, int) { return Row{r.pick({2.9f, 3.0f, 3.1f, 12.0f})}; }},
      {"tops rising as bottoms fall",
       [](RandomPages& r, int) { return Row{r.pick({0.5f, 2.0f, 3.5f, 4.5f, 6.0f}), r.pick({9.0f, 12.0f, 15.0f, 18.0f})}; }},
      {"extents over twice apart",
       [](RandomPages& r, int row) { return Row{r.pick({3.5f, 5.0f, 12.0f}), row % 3 ? 10.0f : 4.0f}; }},
      {"extents just twice apart",
       [](RandomPages& r, int row) { return Row{r.pick({3.5f, 12.0f}), row % 2 ? 10.0f : 5.0f}; }},
      {"words overlapping about the floor",
       [](RandomPages& r, int) { return Row{12, 10, r.pick({1.9f, 2.0f, 2.1f, 4.0f, -2.0f})}; }},
      {"larger rows about 3 from a body line",
       [](RandomPages& r, int row) {
         if (row % 4 != 3) return Row{};
         return Row{r.pick({-2.9f, -3.0f, 3.0f, 3.1f, 8.0f, 20.0f}), 14, -2, 14};
       }},
      {"larger rows about 3 from a body line by top",
       [](RandomPages& r, int row) {
         if (row % 4 != 3) return Row{};
         // A top 14 above a bottom 10 below the body row's: 4 - step apart.
         return Row{r.pick({0.9f, 1.0f, 1.1f, 7.0f}), 14, -2, 14};
       }},
      {"coordinates not finite", [](RandomPages&, int) { return Row{}; },
       [](RandomPages& r, TextSpan& s) {
         if (!r.chance(4)) return;
         const float odd = r.pick({kNaN, kInf, -kInf});
         (r.chance(50) ? s.bbox.y : r.chance(50) ? s.bbox.x : s.bbox.height) = odd;
       }},
      {"a second quadrant", [](RandomPages& r, int) { return Row{12, 10, -2, 10, r.chance(10) ? 90.0f : 0.0f}; }},
  };
  RandomPages pages(4711);
  for (const Case& c : cases) {
    for (int round = 0; round < 60; ++round) {
      std::vector<TextSpan> spans;
      float y = 700;
      const int rows = 2 + static_cast<int>(pages.below(30));
      for (int row = 0; row < rows; ++row) {
        const Row r = c.row(pages, row);
        y -= r.step;
        // Rows side by side half the time: rows that meet on one line
        // then overlap nowhere.
        float x = pages.pick({36.0f, 336.0f});
        const int words = 1 + static_cast<int>(pages.below(8));
        for (int w = 0; w < words; ++w) {
          const float width = 6 + static_cast<float>(pages.below(30));
          TextSpan s = make_span({"word", x, y + pages.pick({0.0f, 0.25f, -0.25f}), width, r.height, r.size,
                                  r.rotation});
          if (c.odd) c.odd(pages, s);
          spans.push_back(std::move(s));
          x += width - r.overlap;
        }
      }
      expect_matches_literal(spans, all_of(spans), c.what);
      std::reverse(spans.begin(), spans.end());
      expect_matches_literal(spans, all_of(spans), c.what);
      for (std::size_t k = spans.size(); k > 1; --k) std::swap(spans[k - 1], spans[pages.below(k)]);
      expect_matches_literal(spans, all_of(spans), c.what);
    }
  }
}

TEST(LineKeys, WordsOfASecondSizeOnBodyRowsMatchTheLiteralRule) {
  // Body rows of words standing apart (size 10, 12 apart), with words of
  // another size placed after them: on a row between its words, laid over
  // a word or over one another by about the overlap floor, between two
  // rows nearer either or equally near both, about 3 from a row by bottom
  // or by top alone (of extents about twice apart), in rows of their own
  // near a body row, and of two extents. Each drawn as built, reversed
  // and shuffled.
  struct Case {
    const char* what;
    // The second size's words, given the body rows' bottoms (row 0 the
    // highest) and the page's random source.
    std::function<std::vector<SpanSpec>(RandomPages&, const std::vector<float>&)> extra;
  };
  const auto between_words = [](RandomPages& r, float y, float lift, float height, float size) {
    std::vector<SpanSpec> out;
    for (int w = 0; w < 6; ++w)
      if (r.chance(70)) out.push_back({"s", 36 + 30.0f * static_cast<float>(w) + 21, y + lift, 8, height, size});
    return out;
  };
  const std::vector<Case> cases = {
      {"on a row between its words",
       [&](RandomPages& r, const std::vector<float>& rows) {
         std::vector<SpanSpec> out;
         for (const float y : rows)
           for (const SpanSpec& s : between_words(r, y, r.pick({0.0f, 0.5f, -0.5f}), 12, 12)) out.push_back(s);
         return out;
       }},
      {"laid over a word by about the floor",
       [&](RandomPages& r, const std::vector<float>& rows) {
         // Over the right or the left end of a word on a row of its own.
         auto out = between_words(r, rows[1], 0.3f, 12, 12);
         const float overlap = r.pick({1.9f, 2.0f, 2.1f, 4.0f});
         const float word = 36 + 30.0f * static_cast<float>(r.below(6));
         out.push_back({"o", r.chance(50) ? word + 20 - overlap : word - 8 + overlap, rows[2] + 0.5f, 8, 12, 12});
         return out;
       }},
      {"laid over one another by about the floor",
       [&](RandomPages& r, const std::vector<float>& rows) {
         const float overlap = r.pick({1.9f, 2.0f, 2.1f, 4.0f});
         return std::vector<SpanSpec>{{"o", 57, rows[0] + 0.4f, 8, 12, 12}, {"p", 65 - overlap, rows[0] + 0.2f, 8, 12, 12}};
       }},
      {"between two rows",
       [&](RandomPages& r, const std::vector<float>& rows) {
         return between_words(r, rows[2], r.pick({6.0f, 5.0f, 7.0f, 4.0f}), 10, 12);
       }},
      {"about 3 from a row by bottom",
       [&](RandomPages& r, const std::vector<float>& rows) {
         return between_words(r, rows[1], r.pick({2.9f, 3.0f, 3.1f, -2.9f, -3.0f, -3.1f}), 10, 12);
       }},
      {"about 3 from a row by top alone",
       [&](RandomPages& r, const std::vector<float>& rows) {
         // Tops 10 above the row's bottom; a height of 19.9 to 20.1 puts
         // the extents about twice apart.
         const float height = r.pick({14.0f, 19.9f, 20.0f, 20.1f});
         return between_words(r, rows[1], 10 - height + r.pick({0.0f, 2.9f, 3.1f}), height, 12);
       }},
      {"in a row of their own near a body row",
       [&](RandomPages& r, const std::vector<float>& rows) {
         const float lift = r.pick({4.0f, 6.0f, 8.0f});
         std::vector<SpanSpec> out{{"own", 400, rows[1] + lift, 20, 12, 12}};
         for (const SpanSpec& s : between_words(r, rows[1], lift - r.pick({1.0f, 2.0f, 3.0f}), 12, 12)) out.push_back(s);
         return out;
       }},
      {"of two extents",
       [&](RandomPages& r, const std::vector<float>& rows) {
         std::vector<SpanSpec> out;
         for (std::size_t k = 0; k < rows.size(); ++k)
           for (const SpanSpec& s : between_words(r, rows[k], 0.25f, k % 2 == 0 ? 4.0f : 12.0f, 12)) out.push_back(s);
         return out;
       }},
  };
  RandomPages pages(1618);
  for (const Case& c : cases) {
    for (int round = 0; round < 40; ++round) {
      std::vector<TextSpan> spans;
      std::vector<float> rows;
      const int row_count = 3 + static_cast<int>(pages.below(6));
      for (int row = 0; row < row_count; ++row) {
        rows.push_back(700 - 12.0f * static_cast<float>(row));
        for (int w = 0; w < 6; ++w) spans.push_back(at("word", 36 + 30.0f * static_cast<float>(w), rows.back(), 20));
      }
      for (const SpanSpec& spec : c.extra(pages, rows)) spans.push_back(make_span(spec));
      expect_matches_literal(spans, all_of(spans), c.what);
      std::reverse(spans.begin(), spans.end());
      expect_matches_literal(spans, all_of(spans), c.what);
      for (std::size_t k = spans.size(); k > 1; --k) std::swap(spans[k - 1], spans[pages.below(k)]);
      expect_matches_literal(spans, all_of(spans), c.what);
    }
  }
}

TEST(LineKeys, RowsWithOneWordLaidOverAnyMemberMatchTheLiteralRule) {
  // A row of words standing apart, as long as the pair-by-pair test reads
  // and either side of that, with one more word laid over any one member by
  // about the overlap floor, before or after it. The words' heights are
  // shuffled, so the members join in no order of their left edges and the
  // word laid over comes anywhere among them.
  struct Case {
    const char* what;
    std::size_t words;
  };
  const std::vector<Case> cases = {{"a pair", 2},           {"one block", 4},  {"a block and one", 5},
                                   {"three blocks", 12},    {"four blocks less one", 15},
                                   {"four blocks", 16},     {"four blocks and one", 17},
                                   {"six blocks", 24},      {"eight blocks", 32},
                                   {"past the pair by pair test", 33}, {"well past it", 45}};
  RandomPages pages(90210);
  for (const Case& c : cases) {
    for (std::size_t over = 0; over < c.words; ++over) {
      for (const float overlap : {1.9f, 2.0f, 2.1f, 4.0f}) {
        std::vector<TextSpan> spans;
        for (std::size_t w = 0; w < c.words; ++w)
          spans.push_back(at("word", 36.0f + 14.0f * static_cast<float>(w), 700.0f + pages.uniform(-0.5f, 0.5f), 10));
        const float x = pages.chance(50) ? 36.0f + 14.0f * static_cast<float>(over) + 10.0f - overlap
                                         : 36.0f + 14.0f * static_cast<float>(over) + overlap - 10.0f;
        spans.push_back(at("over", x, 700.0f + pages.uniform(-0.5f, 0.5f), 10));
        for (std::size_t k = spans.size(); k > 1; --k) std::swap(spans[k - 1], spans[pages.below(k)]);
        // A row above and below, so that the row is one of several.
        spans.push_back(at("above", 36, 712, 30));
        spans.push_back(at("below", 36, 688, 30));
        expect_matches_literal(spans, all_of(spans), c.what);
      }
    }
  }
}

TEST(LineKeys, RowBandsStandingApartOrNearlySoMatchTheLiteralRule) {
  // Ragged notes: lines of one to six words at varying indents, some two
  // leadings apart, their baselines jittered about the middle of a row
  // band or about its edge (the rows then straddle two bands), and pages
  // that miss bands standing apart by a little in one way each: rows about
  // 3 apart across a band edge by bottom, or by top while their bottoms
  // stand further, a heading of a larger size, every word drawn twice (a
  // second layer: ties of x everywhere), turned notes beside the rows, a row
  // far enough up that its band leaves the first one's reach, a coordinate
  // that is not finite.
  // Each page 180 to 720 high, wrapped as often as its words need, each
  // sweep starting over at the top (its words laid over the last's, so
  // that members veto); drawn as built, with a word drawn a row late, and
  // shuffled; ordered as a list and as a whole page, and keyed as the
  // literal rule keys them.
  struct Case {
    const char* what;
    float centre = 756;   // of the first row: 756 is the middle of a band
    float jitter = 0.3f;  // of each word's baseline
    std::function<float(RandomPages&)> leading = [](RandomPages& r) { return r.chance(25) ? 24.0f : 12.0f; };
    std::function<float(std::size_t)> height = [](std::size_t) { return 10.0f; };  // of the row-th row
    std::function<void(RandomPages&, std::vector<TextSpan>&)> odd = nullptr;
  };
  const std::vector<Case> cases = {
      {.what = "bands standing apart"},
      {.what = "rows straddling a band edge", .centre = 757.5f},
      {.what = "jitter reaching a band edge", .jitter = 1.45f},
      {.what = "rows about 3 apart across a band edge",
       .centre = 757.4f,
       .jitter = 0.05f,
       .leading = [](RandomPages& r) { return r.pick({2.9f, 3.0f, 3.1f, 12.0f}); }},
      {.what = "rows 3 apart across a band edge",
       .centre = 757.5f,
       .jitter = 0.0f,
       .leading = [](RandomPages& r) { return r.pick({3.0f, 12.0f}); }},
      // A row of height 16 under one of 10 rises 6 - leading to it by top.
      {.what = "tops about 3 apart, bottoms further",
       .jitter = 0.05f,
       .leading = [](RandomPages& r) { return r.pick({5.0f, 8.9f, 9.0f, 9.1f, 12.0f}); },
       .height = [](std::size_t row) { return row % 2 == 0 ? 10.0f : 16.0f; }},
      {.what = "a heading over the notes",
       .odd =
           [](RandomPages&, std::vector<TextSpan>& spans) {
             for (int w = 0; w < 3; ++w)
               spans.insert(spans.begin(),
                            make_span({"head", 36.0f + 90.0f * static_cast<float>(w), 790, 80, 20, 20}));
           }},
      {.what = "every word drawn twice, half a point up",
       .odd =
           [](RandomPages&, std::vector<TextSpan>& spans) {
             const std::size_t words = spans.size();
             for (std::size_t k = 0; k < words; ++k) {
               spans.push_back(spans[k]);
               spans.back().bbox.y += 0.5f;
             }
           }},
      {.what = "turned notes beside the rows",
       .odd =
           [](RandomPages& r, std::vector<TextSpan>& spans) {
             // Of a quarter turn or another angle, or of one the upright
             // quadrant holds; now and then a note of another size.
             const float angle = r.pick({90.0f, 270.0f, 180.0f, 45.0f, 0.3f, -0.0f});
             for (TextSpan& s : spans) {
               if (!r.chance(10)) continue;
               s.rotation_degrees = r.chance(80) ? angle : 90.0f;
               s.bbox.x = 580 + static_cast<float>(r.below(20));
               std::swap(s.bbox.width, s.bbox.height);
               if (r.chance(3)) s.font_size = 8;
             }
           }},
      {.what = "turned notes mostly of their own size, close together",
       .odd =
           [](RandomPages& r, std::vector<TextSpan>& spans) {
             // The body's size or their own decides which notes anchor lines.
             for (TextSpan& s : spans) {
               if (!r.chance(15)) continue;
               s.rotation_degrees = 90;
               s.font_size = r.chance(70) ? 8.0f : 10.0f;
               s.bbox = {500 + 12.0f * static_cast<float>(r.below(8)), 400 + r.pick({0.0f, 1.0f, 1.5f, 2.0f, 4.0f}),
                         10, 10};
             }
           }},
      {.what = "a row past the first band's reach",
       .odd = [](RandomPages& r, std::vector<TextSpan>& spans) { spans[r.below(spans.size())].bbox.y = 4000; }},
      {.what = "a coordinate not finite",
       .odd =
           [](RandomPages& r, std::vector<TextSpan>& spans) {
             TextSpan& s = spans[r.below(spans.size())];
             (r.chance(50) ? s.bbox.y : s.bbox.height) = r.pick({kNaN, kInf, -kInf});
           }},
  };
  RandomPages pages(2812);
  for (const Case& c : cases) {
    for (int round = 0; round < 40; ++round) {
      const float page_height = pages.pick({720, 360, 240, 180});
      const std::size_t n = 1 + pages.below(round < 20 ? 40 : 320);
      std::vector<TextSpan> spans;
      float y = c.centre;
      std::size_t row = 0;
      while (spans.size() < n) {
        float x = 36.0f + 10.0f * static_cast<float>(pages.below(12));
        const std::size_t words = 1 + pages.below(6);
        for (std::size_t w = 0; w < words && spans.size() < n; ++w) {
          const float width = 5.0f * static_cast<float>(2 + pages.below(9));
          const float jitter = c.jitter > 0 ? pages.uniform(-c.jitter, c.jitter) : 0.0f;
          spans.push_back(make_span({"word", x, y + jitter, width, c.height(row), 10}));
          x += width + 3;
        }
        ++row;
        y -= c.leading(pages);
        // The next sweep starts over at the top, its rows on the last's.
        if (y < c.centre - page_height) y = c.centre + pages.uniform(-1, 1);
      }
      if (c.odd) c.odd(pages, spans);
      const auto check = [&](const char* drawn) {
        const auto list = all_of(spans);
        const auto sorted = line_order_by_keys(spans, list);
        EXPECT_EQ(sort_by_line_keys(spans, list), sorted) << c.what << ", " << drawn << ", " << page_height << " high";
        const auto whole = sort_by_line_keys(spans);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), sorted.begin(), sorted.end()))
            << c.what << ", " << drawn << ", whole page";
        expect_matches_literal(spans, list, c.what);
      };
      check("as built");
      for (std::size_t k = 0; k + 7 < spans.size(); k += 13) std::swap(spans[k], spans[k + 7]);
      check("a word drawn a row late");
      for (std::size_t k = spans.size(); k > 1; --k) std::swap(spans[k - 1], spans[pages.below(k)]);
      check("shuffled");
    }
  }
}

TEST(LineKeys, RowsEachOnOneBaselineMatchTheLiteralRule) {
  // A grid of words of two sizes in turn, each row on one baseline, rows
  // 10 apart: drawn row by row, with a row drawn late, bottom up, as two
  // columns, and pages where one row or span comes within join reach of
  // another row by bottom or by top, where the literal rule keys it by the
  // other row's y (its words set between the grid's, so no member vetoes).
  constexpr int kRows = 12;
  constexpr int kColumns = 9;
  const auto grid = [](float top_row) {
    std::vector<TextSpan> spans;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const float size = (r + c) % 2 == 0 ? 2.5f : 2.0f;
        spans.push_back(make_span({"word", 20.0f + 20.0f * static_cast<float>(c),
                                   top_row - 10.0f * static_cast<float>(r), 4, size, size}));
      }
    return spans;
  };
  // The words of one row, set between the grid's columns (or `shift` on).
  const auto row_between = [](float y, float height, float shift = 10) {
    std::vector<TextSpan> row;
    for (int c = 0; c < kColumns; ++c)
      row.push_back(make_span({"late", 20.0f + shift + 20.0f * static_cast<float>(c), y, 4, height, height}));
    return row;
  };
  const auto append = [](std::vector<TextSpan>& spans, const std::vector<TextSpan>& more) {
    spans.insert(spans.end(), more.begin(), more.end());
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<TextSpan>&)> edit;
  };
  const std::vector<Case> cases = {
      {"rows in drawing order", [](std::vector<TextSpan>&) {}},
      {"a row drawn late",
       [](std::vector<TextSpan>& spans) {
         std::rotate(spans.begin() + 3 * kColumns, spans.begin() + 4 * kColumns, spans.end());
       }},
      {"a row drawn in two parts",
       [](std::vector<TextSpan>& spans) {
         std::rotate(spans.begin() + 5 * kColumns + 4, spans.begin() + 6 * kColumns, spans.end());
       }},
      {"rows bottom up",
       [](std::vector<TextSpan>& spans) {
         for (int r = 0; r < kRows / 2; ++r)
           std::swap_ranges(spans.begin() + r * kColumns, spans.begin() + (r + 1) * kColumns,
                            spans.begin() + (kRows - 1 - r) * kColumns);
       }},
      {"a second column on the same baselines",
       [&](std::vector<TextSpan>& spans) {
         std::vector<TextSpan> right = grid(400);
         for (TextSpan& s : right) s.bbox.x += 300;
         append(spans, right);
       }},
      {"a second column a point lower",
       [&](std::vector<TextSpan>& spans) {
         std::vector<TextSpan> right = grid(399);
         for (TextSpan& s : right) s.bbox.x += 300;
         append(spans, right);
       }},
      {"a row drawn late within reach of another by bottom",
       [&](std::vector<TextSpan>& spans) { append(spans, row_between(372.5f, 2)); }},
      {"a row drawn late just past reach by bottom",
       [&](std::vector<TextSpan>& spans) { append(spans, row_between(366.9f, 2)); }},
      {"a row drawn next within reach by bottom",
       [&](std::vector<TextSpan>& spans) {
         const std::vector<TextSpan> row = row_between(387, 2);
         spans.insert(spans.begin() + 2 * kColumns, row.begin(), row.end());
       }},
      {"a row within reach of another by top alone",
       [&](std::vector<TextSpan>& spans) {
         const std::vector<TextSpan> row = row_between(376.5f, 4);
         spans.insert(spans.begin() + 3 * kColumns, row.begin(), row.end());
       }},
      {"a tall row whose tops pass the next row's",
       [&](std::vector<TextSpan>& spans) {
         const std::vector<TextSpan> row = row_between(375.5f, 16);
         spans.insert(spans.begin() + 3 * kColumns, row.begin(), row.end());
       }},
      {"one word a little off its row's baseline",
       [](std::vector<TextSpan>& spans) { spans[4 * kColumns + 5].bbox.y += 0.25f; }},
      {"rows at zero of either sign",
       [&](std::vector<TextSpan>& spans) {
         append(spans, row_between(0.0f, 2));
         append(spans, row_between(-0.0f, 2, 5));
       }},
      {"a row at zero drawn late beside one at minus zero",
       [&](std::vector<TextSpan>& spans) {
         append(spans, row_between(-0.0f, 2));
         append(spans, row_between(50.0f, 2));
         append(spans, row_between(0.0f, 2, 5));
       }},
      {"a word drawn twice", [](std::vector<TextSpan>& spans) { spans.push_back(spans[2 * kColumns + 3]); }},
      {"a turned word on a row",
       [](std::vector<TextSpan>& spans) { spans[6 * kColumns + 2].rotation_degrees = 90; }},
      {"spans of no finite y among the rows",
       [](std::vector<TextSpan>& spans) {
         spans[2 * kColumns + 1].bbox.y = kNaN;
         spans[7 * kColumns + 8].bbox.y = kInf;
         spans[9 * kColumns].bbox.y = -kInf;
       }},
      {"a span of no finite top on a row",
       [](std::vector<TextSpan>& spans) {
         spans[3 * kColumns + 4].bbox.height = kInf;
         spans[3 * kColumns + 4].font_size = kInf;
       }},
      {"a span of no finite top on a lone row",
       [](std::vector<TextSpan>& spans) {
         spans.resize(kColumns);
         spans[4].bbox.height = kNaN;
         spans[4].font_size = kInf;
       }},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = grid(400);
    c.edit(spans);
    const auto list = all_of(spans);
    expect_matches_literal(spans, list, c.what);
    EXPECT_EQ(sort_by_line_keys(spans, list), line_order_by_keys(spans, list)) << c.what;
    // As a list of a part of the page, in its own order.
    std::vector<std::size_t> part;
    for (std::size_t k = 0; k < spans.size(); k += 2) part.push_back(k);
    expect_matches_literal(spans, part, c.what);
  }
}

TEST(LineKeys, RandomRowsOnBaselinesNearJoinReachMatchTheLiteralRule) {
  // Rows each on one baseline, their leadings about join reach or further,
  // their heights such that tops come within reach or not, words set over
  // or between those of other rows, now and then a baseline not finite;
  // drawn in up to a few sweeps down the page, each row in one piece or
  // two, and some rows bottom up.
  RandomPages pages(3031);
  for (int round = 0; round < 400; ++round) {
    const std::size_t rows = 1 + pages.below(14);
    std::vector<std::vector<TextSpan>> by_row(rows);
    float y = 500;
    for (std::vector<TextSpan>& row : by_row) {
      const float height = pages.pick({2, 2.5f, 4, 6, 10});
      const float shift = pages.pick({0, 5, 10});
      const std::size_t words = 1 + pages.below(6);
      for (std::size_t w = 0; w < words; ++w) {
        const float size = pages.chance(50) ? height : pages.pick({2, 2.5f, 10});
        row.push_back(make_span({"w", 20 + shift + 20.0f * static_cast<float>(w), y, 4, height, size}));
        if (pages.chance(3)) row.back().bbox.y = pages.pick({kNaN, kInf, -kInf});
      }
      y -= pages.pick({2.9f, 3.0f, 3.1f, 3.5f, 6.0f, 10.0f, 10.0f, 10.0f});
    }
    // Rows dealt to sweeps, each sweep drawn top down or, now and then,
    // bottom up; a row now and then split between two sweeps.
    const std::size_t sweeps = 1 + pages.below(pages.chance(80) ? 3 : 10);
    std::vector<std::vector<std::size_t>> sweep_rows(sweeps);
    for (std::size_t r = 0; r < rows; ++r) sweep_rows[pages.below(sweeps)].push_back(r);
    std::vector<TextSpan> spans;
    for (std::vector<std::size_t>& order : sweep_rows) {
      if (pages.chance(10)) std::reverse(order.begin(), order.end());
      for (const std::size_t r : order) {
        std::vector<TextSpan>& row = by_row[r];
        const std::size_t drawn = pages.chance(15) ? row.size() / 2 : row.size();
        spans.insert(spans.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(drawn));
        row.erase(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(drawn));
      }
    }
    for (const std::vector<TextSpan>& rest : by_row) spans.insert(spans.end(), rest.begin(), rest.end());
    expect_matches_literal(spans, all_of(spans), "random rows on baselines");
  }
}

TEST(LineKeys, WhetherAPageStandsInKeyOrderAsTheLiteralRuleKeysIt) {
  // Rows each on one baseline, 10 apart, words of two sizes in turn, drawn
  // row by row left to right, and edits that keep or break key order: ties
  // and NaN in x within a row and across rows, spans of no finite y first,
  // among the rows or last, rows drawn late or bottom up, rows nearer than
  // a band, and a word off its baseline (keyed by its line's first span).
  constexpr int kRows = 8;
  constexpr int kColumns = 6;
  const auto grid = [] {
    std::vector<TextSpan> spans;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const float size = (r + c) % 2 == 0 ? 2.5f : 2.0f;
        const float x = 20.0f + 20.0f * static_cast<float>(c);
        spans.push_back(make_span({"w", x, 400 - 10.0f * static_cast<float>(r), 4, size, size}));
      }
    return spans;
  };
  const auto word = [](int r, int c) { return static_cast<std::size_t>(r * kColumns + c); };
  const auto lone = [](float x, float y) { return make_span({"odd", x, y, 4, 2, 2}); };
  struct Case {
    const char* what;
    std::function<void(std::vector<TextSpan>&)> edit;
    bool in_order;
  };
  const std::vector<Case> cases = {
      {"rows in drawing order", [](std::vector<TextSpan>&) {}, true},
      {"two words of a row swapped",
       [&](std::vector<TextSpan>& spans) { std::swap(spans[word(3, 1)], spans[word(3, 2)]); }, false},
      {"a row's first two words swapped",
       [&](std::vector<TextSpan>& spans) { std::swap(spans[word(5, 0)], spans[word(5, 1)]); }, false},
      {"a word at the x of the one before", [&](std::vector<TextSpan>& spans) { spans[word(2, 4)].bbox.x = 80; },
       true},
      {"words at x -0 then +0",
       [&](std::vector<TextSpan>& spans) {
         spans[word(4, 0)].bbox.x = -0.0f;
         spans[word(4, 1)].bbox.x = 0.0f;
       },
       true},
      {"words at x +0 then -0",
       [&](std::vector<TextSpan>& spans) {
         spans[word(4, 0)].bbox.x = 0.0f;
         spans[word(4, 1)].bbox.x = -0.0f;
       },
       true},
      {"a row ending in words of NaN x",
       [&](std::vector<TextSpan>& spans) {
         spans[word(1, 4)].bbox.x = kNaN;
         spans[word(1, 5)].bbox.x = kNaN;
       },
       true},
      {"a word of NaN x before its row's last", [&](std::vector<TextSpan>& spans) { spans[word(1, 4)].bbox.x = kNaN; },
       false},
      {"a row's first word of NaN x", [&](std::vector<TextSpan>& spans) { spans[word(6, 0)].bbox.x = kNaN; }, false},
      {"a word of x +inf before its row's last", [&](std::vector<TextSpan>& spans) { spans[word(6, 3)].bbox.x = kInf; },
       false},
      {"a row ending in a word of x +inf", [&](std::vector<TextSpan>& spans) { spans[word(6, 5)].bbox.x = kInf; },
       true},
      {"a row right to left",
       [&](std::vector<TextSpan>& spans) {
         std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(word(2, 0)),
                      spans.begin() + static_cast<std::ptrdiff_t>(word(3, 0)));
       },
       false},
      {"a row drawn late",
       [&](std::vector<TextSpan>& spans) {
         std::rotate(spans.begin() + static_cast<std::ptrdiff_t>(word(2, 0)),
                     spans.begin() + static_cast<std::ptrdiff_t>(word(3, 0)), spans.end());
       },
       false},
      {"the last row drawn first",
       [&](std::vector<TextSpan>& spans) {
         std::rotate(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(word(kRows - 1, 0)), spans.end());
       },
       false},
      {"a row 3.5 below another, drawn next",
       [&](std::vector<TextSpan>& spans) {
         spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(word(3, 0)), lone(30, 376.5f));
       },
       true},
      {"spans of NaN y first, x ascending",
       [&](std::vector<TextSpan>& spans) {
         spans.insert(spans.begin(), {lone(-5, kNaN), lone(9, kNaN)});
       },
       true},
      {"spans of NaN y first, x descending",
       [&](std::vector<TextSpan>& spans) {
         spans.insert(spans.begin(), {lone(9, kNaN), lone(5, kNaN)});
       },
       false},
      {"a span of y +inf first", [&](std::vector<TextSpan>& spans) { spans.insert(spans.begin(), lone(500, kInf)); },
       true},
      {"a span of NaN y, then one of y +inf, first",
       [&](std::vector<TextSpan>& spans) {
         spans.insert(spans.begin(), {lone(500, kNaN), lone(500, kInf)});
       },
       true},
      {"a span of y -inf first", [&](std::vector<TextSpan>& spans) { spans.insert(spans.begin(), lone(5, -kInf)); },
       false},
      {"a span of y -inf last", [&](std::vector<TextSpan>& spans) { spans.push_back(lone(5, -kInf)); }, true},
      {"rows far past the bands' range, one band, x ascending",
       [&](std::vector<TextSpan>& spans) { spans.insert(spans.end(), {lone(10, -1e10f), lone(50, -2e10f)}); }, true},
      {"rows far past the bands' range, one band, x descending",
       [&](std::vector<TextSpan>& spans) { spans.insert(spans.end(), {lone(50, -1e10f), lone(10, -2e10f)}); }, false},
      {"a span of NaN y among the rows",
       [&](std::vector<TextSpan>& spans) {
         spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(word(4, 0)), lone(5, kNaN));
       },
       false},
      {"a word a little above its row's baseline",
       [&](std::vector<TextSpan>& spans) { spans[word(3, 4)].bbox.y += 0.25f; }, true},
      {"a row's first word a little below its baseline",
       [&](std::vector<TextSpan>& spans) { spans[word(3, 0)].bbox.y -= 0.25f; }, true},
      {"a row's second word a little above its first, at its x",
       [&](std::vector<TextSpan>& spans) {
         spans[word(3, 1)].bbox.y += 0.25f;
         spans[word(3, 1)].bbox.x = spans[word(3, 0)].bbox.x;
       },
       false},
  };
  for (const Case& c : cases) {
    std::vector<TextSpan> spans = grid();
    c.edit(spans);
    ASSERT_EQ(literal_in_key_order(spans), c.in_order) << c.what;
    expect_matches_literal(spans, all_of(spans), c.what);
  }
}

TEST(LineKeys, PagesOfSeveralQuadrantsMatchTheLiteralRule) {
  // Upright rows beside turned spans, each quadrant's rows standing apart
  // or not on their own: turned notes in rows apart, of heights that break
  // the walk, drawn over one another, sharing heights with upright rows,
  // at coordinates that are not finite, and in three quadrants. The
  // upright rows stand apart, or are drawn twice over in places. Each
  // drawn as built, reversed and shuffled.
  struct Turned {
    float rotation = 90;
    float height = 10;   // of each turned span
    float overlap = -4;  // of each turned span over the one before it on its row
    int most = 3;        // turned spans on a row at most
  };
  struct Case {
    const char* what;
    std::function<Turned(RandomPages&)> turned;
    bool upright_layered = false;  // upright words drawn over one another now and then
    std::function<void(RandomPages&, TextSpan&)> odd = nullptr;
  };
  const std::vector<Case> cases = {
      {"turned rows apart", [](RandomPages&) { return Turned{}; }},
      {"turned spans of many heights", [](RandomPages& r) { return Turned{90, r.pick({8.0f, 10.0f, 25.0f, 50.0f})}; }},
      {"turned spans drawn over one another",
       [](RandomPages& r) { return Turned{90, 10, r.pick({-4.0f, 1.9f, 2.1f, 6.0f})}; }},
      {"turned rows apart beside upright layers", [](RandomPages&) { return Turned{}; }, true},
      {"both quadrants layered", [](RandomPages& r) { return Turned{90, 10, r.pick({-4.0f, 6.0f})}; }, true},
      {"three quadrants", [](RandomPages& r) { return Turned{r.pick({90.0f, 270.0f, -90.0f, 180.0f})}; }},
      {"larger spans in every quadrant, placed after the body ones",
       [](RandomPages& r) { return Turned{r.pick({90.0f, 270.0f}), r.pick({10.0f, 25.0f})}; }, false,
       [](RandomPages& r, TextSpan& s) {
         if (r.chance(15)) s.font_size = 14;
       }},
      {"turned windows too crowded to walk",
       [](RandomPages&) { return Turned{90, 400, 6, 30}; }},
      {"long turned rows overlapping each other just short of a veto",
       [](RandomPages& r) { return Turned{90, 10, r.pick({1.9f, 2.1f}), 90}; }},
      {"coordinates not finite", [](RandomPages&) { return Turned{}; }, false,
       [](RandomPages& r, TextSpan& s) {
         if (!r.chance(5)) return;
         (r.chance(50) ? s.bbox.y : s.bbox.x) = r.pick({kNaN, kInf, -kInf});
       }},
  };
  RandomPages pages(2718);
  for (const Case& c : cases) {
    for (int round = 0; round < 40; ++round) {
      std::vector<TextSpan> spans;
      const int rows = 2 + static_cast<int>(pages.below(25));
      for (int row = 0; row < rows; ++row) {
        const float y = 700 - 12.0f * static_cast<float>(row);
        float x = 36;
        const int words = 1 + static_cast<int>(pages.below(12));
        for (int w = 0; w < words; ++w) {
          const float width = 6 + static_cast<float>(pages.below(30));
          spans.push_back(make_span({"word", x, y + pages.pick({0.0f, 0.25f, -0.25f}), width, 10, 10}));
          x += width + (c.upright_layered && pages.chance(10) ? -width / 2 : 3.0f);
        }
        // A few turned spans on a row of their own beside the text, or on
        // one of the upright rows' heights.
        if (!pages.chance(40)) continue;
        const Turned t = c.turned(pages);
        float tx = 560;
        for (int k = 1 + static_cast<int>(pages.below(static_cast<std::size_t>(t.most))); k > 0; --k) {
          spans.push_back(make_span({"note", tx, y + pages.pick({0.0f, 0.2f, -6.0f}), 10, t.height, 10, t.rotation}));
          tx += 10 - t.overlap;
        }
      }
      if (c.odd)
        for (TextSpan& s : spans) c.odd(pages, s);
      expect_matches_literal(spans, all_of(spans), c.what);
      std::reverse(spans.begin(), spans.end());
      expect_matches_literal(spans, all_of(spans), c.what);
      for (std::size_t k = spans.size(); k > 1; --k) std::swap(spans[k - 1], spans[pages.below(k)]);
      expect_matches_literal(spans, all_of(spans), c.what);
    }
  }
}

TEST(LineKeys, LongBaselineWithATallSpanFinishes) {
  // 100,000 words on one baseline and one span a million units tall, which
  // widens every candidate window to the whole page.
  std::vector<TextSpan> spans;
  spans.reserve(100'001);
  for (int i = 0; i < 100'000; ++i)
    spans.push_back(at("word", static_cast<float>(i) * 12.0f, 500 + static_cast<float>(i % 3) * 0.5f, 10));
  spans.push_back(make_span({"tall", -50, 0, 10, 1e6f}));
  const auto keys = keys_of(spans);
  for (int i = 0; i < 100'000; ++i) ASSERT_EQ(keys[static_cast<std::size_t>(i)], 501.0f);
}

TEST(LineKeys, KeysDoNotDependOnWhatTheThreadOrderedBefore) {
  // Each thread keeps its buffers from call to call. Pages of every size
  // and kind (rotated, crowded past the window walk, a large one that is
  // let go afterwards), each keyed after all the others in this thread,
  // match their keys from a thread that has keyed nothing yet.
  RandomPages pages(99);
  std::vector<std::vector<TextSpan>> book;
  for (const std::size_t n : {1, 2, 3, 40, 300, 2}) book.push_back(pages.page(n, 15));
  std::vector<TextSpan> crowded;
  for (int k = 0; k < 80; ++k) crowded.push_back(make_span({"dup", 100, 560, 30, 10, 10}));
  for (int w = 0; w < 30; ++w) crowded.push_back(at("w", 36.0f + 40.0f * static_cast<float>(w % 12), 700.0f - 12.0f * static_cast<float>(w / 12), 30));
  book.push_back(crowded);
  std::vector<TextSpan> large;
  for (int i = 0; i < 40'000; ++i)
    large.push_back(at("w", static_cast<float>(i % 50) * 11.0f, static_cast<float>(i / 50) * 12.0f, 10));
  book.push_back(large);
  book.push_back(pages.page(7, 2));

  std::vector<std::vector<float>> fresh(book.size());
  std::vector<std::vector<std::size_t>> fresh_order(book.size());
  for (std::size_t b = 0; b < book.size(); ++b)
    std::thread([&] {
      fresh[b] = keys_of(book[b]);
      fresh_order[b] = sort_by_line_keys(book[b], all_of(book[b]));
    }).join();
  for (int round = 0; round < 2; ++round)
    for (std::size_t b = 0; b < book.size(); ++b) {
      const auto keys = keys_of(book[b]);
      ASSERT_EQ(keys.size(), fresh[b].size());
      for (std::size_t p = 0; p < keys.size(); ++p)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(keys[p]), std::bit_cast<std::uint32_t>(fresh[b][p])) << b << " " << p;
      EXPECT_EQ(sort_by_line_keys(book[b], all_of(book[b])), fresh_order[b]) << b;
    }
}

// A search from any hint answers as the plain search does, most of all where
// the walk from the hint runs into the end of a chunk that is not the last.
TEST(SortedChunks, SearchFromAnyHintMatchesThePlainSearch) {
  SortedChunks<int, std::less<int>> set(std::pmr::new_delete_resource());
  for (int v = 0; v < 1200; ++v) set.insert(v / 3 * 2);  // runs of equal entries, several chunks
  std::vector<int> probes = {-1, 10'000};
  for (auto p = set.begin(); p != set.end(); p = set.next(p))
    for (int d = -1; d <= 1; ++d) probes.push_back(set.at(p) + d);
  std::size_t chunk_tails = 0;
  for (auto hint = set.begin(); hint != set.end(); hint = set.next(hint)) {
    chunk_tails += set.next(hint).index == 0;
    for (int d = -1; d <= 17; ++d) {
      const int probe = set.at(hint) + d;
      ASSERT_EQ(set.upper_bound_from(hint, probe), set.upper_bound(probe))
          << "hint value " << set.at(hint) << " probe " << probe;
    }
  }
  for (const int probe : probes) ASSERT_EQ(set.upper_bound_from(set.end(), probe), set.upper_bound(probe));
  EXPECT_GT(chunk_tails, 2u);  // the walk met the ends of inner chunks
}

// Whatever the hint, the search from it answers as the plain one: hints
// before, at and after the answer, a few steps short of it and more steps
// short than are walked, at either end, and ranges of none, one and equal
// entries.
TEST(PartitionPointFrom, MatchesThePlainSearchFromAnyHint) {
  const std::vector<std::vector<int>> ranges = {{}, {5}, {1, 2, 3}, {4, 4, 4, 4}, {0, 1, 1, 2, 3, 5, 8, 13, 21, 34,
                                                                                   55, 89, 144, 233, 377, 610}};
  for (const auto& range : ranges)
    for (int probe = -1; probe <= 611; probe += probe < 40 ? 1 : 57) {
      const auto below = [probe](int v) { return v <= probe; };
      const auto want = std::partition_point(range.begin(), range.end(), below);
      for (auto hint = range.begin();; ++hint) {
        ASSERT_EQ(partition_point_from(range.begin(), range.end(), hint, below), want)
            << "probe " << probe << " hint at " << hint - range.begin() << " of " << range.size();
        if (hint == range.end()) break;
      }
    }
}

// Entries put in at any place, in strides that walk the free room forward,
// back, across the whole list and nowhere, and through every growth step,
// read back and are searched from any hint as those of a plain list.
TEST(GappedRow, ReadsAndSearchesAsAPlainList) {
  std::mt19937 rng(5);
  const auto strides = {+[](std::size_t, std::size_t n, std::mt19937&) { return n; },
                        +[](std::size_t k, std::size_t n, std::mt19937&) { return std::min(n, 2 * k % (n + 1)); },
                        +[](std::size_t, std::size_t, std::mt19937&) { return std::size_t{0}; },
                        +[](std::size_t k, std::size_t n, std::mt19937&) { return k % 2 ? n : std::size_t{1} % (n + 1); },
                        +[](std::size_t, std::size_t n, std::mt19937& r) { return r() % (n + 1); }};
  for (const auto stride : strides)
    for (const std::size_t reserved : {0, 3, 40}) {
      GappedRow<int> row(std::pmr::new_delete_resource());
      row.reserve(reserved);
      std::vector<int> plain;
      for (std::size_t k = 0; k < 70; ++k) {
        const std::size_t at = stride(k, plain.size(), rng);
        const int value = static_cast<int>(k);
        row.insert(at, value);
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), value);
        ASSERT_EQ(row.size(), plain.size());
        std::vector<int> seen;
        row.for_each([&](int v) { seen.push_back(v); });
        ASSERT_EQ(seen, plain) << "after " << k;
        for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(row[i], plain[i]);
        // Searched by position in the list, which is sorted by construction.
        std::vector<std::size_t> rank(plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) rank[static_cast<std::size_t>(plain[i])] = i;
        for (std::size_t cut = 0; cut <= plain.size(); ++cut) {
          const auto before_cut = [&](int v) { return rank[static_cast<std::size_t>(v)] < cut; };
          for (std::size_t hint = 0; hint <= plain.size() + 1; ++hint)
            ASSERT_EQ(row.partition_point_from(hint, before_cut), cut) << "hint " << hint << " of " << plain.size();
        }
      }
      row.clear();
      EXPECT_EQ(row.size(), 0u);
      row.push_back(7);
      EXPECT_EQ(row[0], 7);
    }
}

// Only elements made without a value are left unset: those given one, by
// resize with a value, push_back, insert or a copy, hold it.
TEST(DefaultInitAllocator, ElementsGivenAValueHoldIt) {
  std::vector<int, platform::DefaultInitAllocator<int>> list(3, 7);
  list.push_back(8);
  list.insert(list.begin(), 6);
  list.resize(7, 9);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{6, 7, 7, 7, 8, 9, 9}));
  list.resize(9);
  for (std::size_t k = 7; k < list.size(); ++k) list[k] = static_cast<int>(k);
  const auto copy = list;
  EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), (std::vector<int>{6, 7, 7, 7, 8, 9, 9, 7, 8}));
  std::vector<std::string, platform::DefaultInitAllocator<std::string>> texts(2);
  texts.emplace_back(3, 'a');
  EXPECT_EQ(texts, (std::vector<std::string, platform::DefaultInitAllocator<std::string>>{"", "", "aaa"}));
}

}  // namespace
}  // namespace pdf_kolim
