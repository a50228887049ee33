// Random pages salted with NaN, infinities and 1e38 in every field: every
// span routine runs without undefined behaviour (the sanitizer build checks
// that), in-place filters keep their survivors in order, and selections
// leave their input as it was.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/spans/column_gutter_inputs.h"
#include "document/spans/conversion_selections.h"
#include "document/spans/index_selections.h"
#include "document/spans/measurement_lists.h"
#include "document/spans/page_font_stats.h"
#include "document/spans/script_position.h"
#include "document/spans/span_filters.h"
#include "document/spans/table_selection.h"
#include "span_builders.h"

namespace pdf_kolim {
namespace {

using testing::numbered;
using testing::RandomPages;

// Field by field with floats compared by their bits, so that NaN equals
// itself.
bool same_span(const TextSpan& a, const TextSpan& b) {
  // Comparing bits also tells 0.0 from -0.0, so a routine that merely rewrote the sign of a zero
  // would be caught.
  const auto bits = [](const TextSpan& s) {
    return std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(s.bbox.x), std::bit_cast<std::uint32_t>(s.bbox.y),
                                      std::bit_cast<std::uint32_t>(s.bbox.width),
                                      std::bit_cast<std::uint32_t>(s.bbox.height),
                                      std::bit_cast<std::uint32_t>(s.font_size),
                                      std::bit_cast<std::uint32_t>(s.rotation_degrees)};
  };
  return a.text == b.text && a.font_name == b.font_name && a.sequence == b.sequence &&
         a.artifact_type == b.artifact_type && bits(a) == bits(b);
}

bool same_spans(const std::vector<TextSpan>& a, const std::vector<TextSpan>& b) {
  // Checked first because the loop indexes b by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_span(a[i], b[i])) return false;
  }
  return true;
}

// Survivors are a subsequence of `before` in order, each unchanged.
void expect_ordered_subset(const std::vector<TextSpan>& before, const std::vector<TextSpan>& after,
                           const char* name) {
  // The lowest sequence number the next survivor may have. Survivors 0, 2, 5 move it to 1, 3, 6; a
  // second 2 would then fail, as would a 1 after it. This needs every span's sequence to equal its
  // index in `before`.
  std::size_t next = 0;
  for (const TextSpan& s : after) {
    // The bound must hold before the sequence is used as an index below. A failed ASSERT leaves
    // only this helper, so the test goes on with the next filter.
    ASSERT_LT(s.sequence, before.size()) << name;
    ASSERT_GE(s.sequence, next) << name;
    ASSERT_TRUE(same_span(s, before[s.sequence])) << name;
    next = s.sequence + 1;
  }
}

std::vector<Rect> random_rects(RandomPages& rng) {
  std::vector<Rect> rects;
  // The list may be empty, so callers must check before taking the first rectangle.
  const std::size_t n = rng.below(4);
  for (std::size_t i = 0; i < n; ++i) {
    rects.push_back({rng.salt(rng.uniform(0, 300), 20), rng.salt(rng.uniform(600, 720), 20),
                     rng.salt(rng.uniform(0, 200), 20), rng.salt(rng.uniform(0, 50), 20)});
  }
  return rects;
}

TEST(SpanRoutinesProperty, FiltersKeepOrderAndSelectionsKeepInput) {
  // All random values of a round come from its seed, so a failing round can be run again alone.
  // Adding or moving a draw changes every later value of that round.
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    RandomPages rng(seed);
    const std::vector<TextSpan> page = numbered(rng.page(rng.below(60), 25));
    std::vector<TextSpan> salted = page;
    for (TextSpan& s : salted) {
      // Just two font names are used, so the body font found at the end can be checked against a
      // closed set.
      s.font_name = rng.chance(50) ? "Body" : "Head";
      if (rng.chance(10)) s.artifact_type = ArtifactType::Page;
    }
    const std::vector<Rect> rects = random_rects(rng);
    const float a = rng.salt(650, 20), b = rng.salt(10, 20);
    std::unordered_set<std::size_t> positions;
    std::vector<bool> flags;
    // One flag per span, while the positions hold only the chosen indices, all within the page.
    for (std::size_t i = 0; i < salted.size(); ++i) {
      if (rng.chance(30)) positions.insert(i);
      flags.push_back(rng.chance(30));
    }

    // The lambdas capture by reference, and "retain" draws its salted bounds when it is called,
    // not when the table is built.
    const std::vector<std::pair<const char*, std::function<void(std::vector<TextSpan>&)>>> filters = {
        {"rects", [&](auto& v) { remove_spans_in_rects(v, rects); }},
        {"retain", [&](auto& v) { retain_spans_in_rect(v, rng.salt(-2, 20), 614, -2, rng.salt(794, 20)); }},
        {"artifacts", [](auto& v) { drop_artifact_spans(v); }},
        {"nonfinite", [](auto& v) { drop_nonfinite_spans(v); }},
        {"by index", [&](auto& v) { std::size_t p = 0; remove_spans_by_index(v, positions, p); }},
        {"flagged", [&](auto& v) { std::size_t p = 0; remove_flagged_spans(v, flags, p); }},
        {"upright", [](auto& v) { keep_upright_spans(v); }},
        {"empty", [](auto& v) { drop_empty_spans(v); }},
    };
    for (const auto& [name, filter] : filters) {
      // Each filter gets a fresh copy, so one filter's removals can't hide spans from the next.
      std::vector<TextSpan> v = salted;
      filter(v);
      expect_ordered_subset(salted, v, name);
    }
    std::vector<TextSpan> kept = salted, moved;
    move_spans_below(kept, moved, a, b);
    expect_ordered_subset(salted, kept, "move kept");
    expect_ordered_subset(salted, moved, "move moved");
    // The order checks alone would pass if a span vanished from both lists. Of 10 spans, 7 kept
    // and 2 moved fails here.
    EXPECT_EQ(kept.size() + moved.size(), salted.size());

    // Selections and gatherers: results are thrown away; the input must not
    // change and nothing may trip the sanitizers.
    const std::vector<TextSpan> input = salted;
    // Every index in ascending order, for the routines that take a list of positions.
    std::vector<std::size_t> all(input.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const float f = rng.salt(100, 30), g = rng.salt(600, 30);
    for (auto mode : {RegionMatch::Intersects, RegionMatch::Contained, RegionMatch::MinOverlap}) {
      spans_outside_regions(input, rects, mode, rng.salt(0.5f, 30));
      // With no rectangles, rects[0] would itself be undefined behaviour.
      if (!rects.empty()) spans_in_region(input, rects[0], mode, rng.salt(0.5f, 30));
    }
    rotated_spans(input);
    spans_in_vertical_band(input, f, g);
    spans_in_horizontal_range(input, f, g);
    finite_box_span_positions(input, 0, input.size());

    const auto measurable = collect_measurable_spans(input);
    collect_measurable_spans_with_y(input);
    interval_starts(narrow_span_intervals(measurable, g));
    span_intervals_up_to(measurable, f);
    span_intervals_by_index(input, all);
    std::size_t p = 0;
    span_indices_on_side(input, p, f, rng.chance(50));
    narrow_span_indices(input, 0, input.size(), g);

    // The second table stays as constructed, so the routines also meet one whose box was never
    // set.
    std::vector<ExtractedTable> tables(2);
    tables[0].bbox = Rect{rng.salt(100, 30), rng.salt(300, 30), rng.salt(200, 30), rng.salt(100, 30)};
    spans_outside_tables(input, tables);
    measurable_spans_outside_tables(input, tables);
    table_top_edges(tables);
    std::map<std::int32_t, float> rows;
    // Spans with the same row key overwrite each other, leaving the last one's x, which may be NaN
    // or infinite.
    for (const TextSpan& s : input) rows[span_row_key(s)] = s.bbox.x;
    finite_map_values(rows);

    text_span_indices(input, 0, input.size());
    numbered_marker_indices(input, 0, input.size());
    indices_in_y_band(input, all, f, g);
    indices_near_x(input, all, f);
    fresh_row_indices(input, all, f, g, std::vector<std::int32_t>{1, 2, 3}, positions);
    margin_strip_indices(input, all, rng.chance(50), f, g, rng.salt(30, 30));
    word_font_sizes(input, all);
    positive_heights(input, all);
    top_edges_by_index(input, all);
    // A page without spans gives one empty group, so a mean over nothing is tried too.
    mean_y_per_group(input, std::vector<std::vector<std::size_t>>{all});

    row_keys_by_position(input, all);
    multi_char_font_sizes(input);
    positive_font_sizes(input);
    non_blank_span_ys(input);
    span_x_intervals(span_refs_by_index(input, all));
    text_span_boxes(input);
    rect_x_intervals(rects);
    // When g is NaN the predicate rejects every candidate.
    aligned_span_xs(input, f, [&](float c) { return c < g; });

    const PageFontStats stats = page_font_stats(input);
    // Empty is allowed because a page may have no span to take a font from.
    EXPECT_TRUE(stats.body_font.empty() || stats.body_font == "Body" || stats.body_font == "Head");

    SpanRowMap row_map;
    for (std::size_t i = 0; i < input.size(); ++i) {
      row_map[script_row_key(input[i].bbox.y)].push_back(i);
    }
    const std::int32_t k = row_map.empty() ? 0 : row_map.begin()->first;
    // The window is two rows either side of the first key, clamped because signed overflow is
    // undefined. A key of INT32_MIN + 1 starts the window at INT32_MIN, while INT32_MIN + 3 starts
    // it at INT32_MIN + 1.
    neighbour_max_font_size(row_map, k > INT32_MIN + 2 ? k - 2 : INT32_MIN, k < INT32_MAX - 2 ? k + 2 : INT32_MAX,
                            input, f, 0);
    // The full key range: a loop counting through keys instead of map entries would take over four
    // billion steps and overflow at the end.
    neighbour_max_font_size(row_map, INT32_MIN, INT32_MAX, input, f, 0);

    // Checked once after all the calls, so a failure names the seed but not the routine that
    // changed the input.
    EXPECT_TRUE(same_spans(input, salted)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace pdf_kolim
