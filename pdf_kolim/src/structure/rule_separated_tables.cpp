/*
 * Long horizontal rules are grouped into stacks of similar extent, each stack is reduced to
 * distinct levels, and the text between two neighbouring levels is handed to the aligned-text
 * detector. Spans are handled as indices from a centre index and cloned only once a band has
 * passed the cheap tests. Results from all stacks are then compared pairwise to remove overlapping
 * ones. Joining tables that continue each other is a separate step, merge_stacked_tables, which
 * callers run on the result with their own gap limit.
 */
#include "structure/rule_separated_tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>

#include "platform/float_order.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "structure/aligned_text_tables.h"
#include "structure/rulings.h"
#include "structure/span_centre_index.h"
#include "structure/spatial_table_detector.h"

namespace pdf_kolim {
namespace {

constexpr float kStackShare = 0.85F;
constexpr float kLevelSnap = 4.0F;
constexpr float kLeastBandWidth = 100.0F;
constexpr float kBandMargin = 2.0F;
constexpr float kOutsideShare = 0.3F;
constexpr float kRemovalShare = 0.5F;

// Each step points a node at its grandparent, which shortens the path for later lookups; this is
// why the parent array is modified by a search.
std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return c >= 0xAA && platform::unicode::is_alphabetic(c);
}

// A band of single characters (a drop cap column, a vertical word).
bool single_character_band(const std::vector<TextSpan>& band) {
  std::size_t singles = 0, letters = 0;
  for (const TextSpan& s : band) {
    const std::string_view t = platform::unicode::trim_white_space(s.text);
    if (t.empty()) continue;
    std::size_t pos = 0;
    const char32_t c = platform::utf8::next_code_point(t, pos);
    // The text must be used up by one code point, not one byte, so an accented letter still counts
    // as single.
    if (pos != t.size()) continue;
    ++singles;
    letters += is_letter(c);
  }
  // True when at least a third of the spans are single letters or at least half are single
  // characters: 3 letters among 9 spans are enough, as are 4 digits among 8. Blank spans count
  // towards the band size.
  return band.size() <= 3 * letters || band.size() <= 2 * singles;
}

float top_of(const Rect& r) { return r.y + r.height; }

// Centres all finite and less than half the row tolerance apart fall into one
// row band, and one row band never makes an aligned-text table: such a band
// (one line between two rules of a ruled grid) is passed over uncopied.
bool single_text_line(const std::vector<std::uint64_t>& members, std::span<const TextSpan> spans,
                      float row_tolerance) {
  float low = std::numeric_limits<float>::infinity(), high = -low;
  for (std::uint64_t s : members) {
    const float cy = centre_y_of(spans[s]);
    // A centre that is not finite proves nothing about lines, so the band goes on to the full
    // detector.
    if (!std::isfinite(cy)) return false;
    low = std::min(low, cy), high = std::max(high, cy);
  }
  return high - low < 0.5F * row_tolerance;  // half: no rounding of the running mean matters
}

}  // namespace

std::vector<ExtractedTable> detect_rule_separated_tables(std::span<const TextSpan> spans,
                                                         std::span<const Ruling> horizontal,
                                                         const TableDetectionConfig& config) {
  const std::vector<const Ruling*> rules = long_rulings(horizontal);
  if (rules.size() < 2) return {};
  const std::size_t n = rules.size();
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  // Stacks: rules whose extents overlap by 85 % of their union.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const Ruling& a = *rules[i];
      const Ruling& b = *rules[j];
      const float u = std::max(a.end, b.end) - std::min(a.start, b.start);
      // Guards the division below; the negated form also skips a NaN union.
      if (!(u > 0)) continue;
      const float o = std::min(a.end, b.end) - std::max(a.start, b.start);
      // Extents 50 to 550 and 60 to 550 share 490 of 500, or 0.98, and join; 0 to 100 and 0 to 80
      // reach only 0.8. Disjoint rules give a negative share. Joining is transitive, so two rules
      // of one stack may themselves overlap by less than 85 %.
      if (o / u >= kStackShare) {
        const std::size_t ri = find_root(parent, i), rj = find_root(parent, j);
        if (ri != rj) parent[ri] = rj;
      }
    }
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> representative;
  std::vector<std::size_t> slot(n, SIZE_MAX);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t root = find_root(parent, i);
    if (slot[root] == SIZE_MAX) slot[root] = groups.size(), groups.emplace_back(), representative.push_back(root);
    groups[slot[root]].push_back(i);
  }
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), 0);
  // Stacks are ordered by the position of their first member; the root index, unique to each
  // stack, settles ties and keeps the result order deterministic.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto c = platform::compare_f32_nan_greatest(rules[groups[a][0]]->position, rules[groups[b][0]]->position);
    if (c != 0) return c < 0;
    return representative[a] < representative[b];
  });
  const SpanCentreIndex index(spans);
  std::vector<ExtractedTable> found;
  for (std::size_t g : order) {
    const auto& members = groups[g];
    std::vector<float> levels;
    // The first position seen stands for its level and is not averaged. For 700, 703, 706 the
    // levels are 700 and 706, as 703 lies within 4 of 700 while 706 does not.
    for (std::size_t m : members) {
      const float p = rules[m]->position;
      if (std::none_of(levels.begin(), levels.end(), [p](float l) { return std::fabs(l - p) <= kLevelSnap; }))
        levels.push_back(p);
    }
    if (levels.size() < 2) continue;
    // Descending order makes levels[k] the upper edge of a band and levels[k + 1] the lower one.
    std::stable_sort(levels.begin(), levels.end(), [](float a, float b) { return less_nan_last(b, a); });
    // The members by position, so a level's rules are one bisected range.
    std::vector<const Ruling*> by_position;
    for (std::size_t m : members)
      if (!std::isnan(rules[m]->position)) by_position.push_back(rules[m]);
    std::sort(by_position.begin(), by_position.end(),
              [](const Ruling* a, const Ruling* b) { return a->position < b->position; });
    // The union of the extents of all rules within 4 of the level; a rule at 703 serves both 700
    // and 706. With no rule in range the extent stays inverted, infinity to minus infinity, and
    // the band fails the width test below.
    auto extent = [&](float level) {
      float start = std::numeric_limits<float>::infinity(), end = -start;
      auto it = std::lower_bound(by_position.begin(), by_position.end(), level - kLevelSnap,
                                 [](const Ruling* r, float v) { return r->position < v; });
      for (; it != by_position.end() && (*it)->position <= level + kLevelSnap; ++it)
        if (std::fabs((*it)->position - level) <= kLevelSnap)
          start = std::min(start, (*it)->start), end = std::max(end, (*it)->end);
      return std::pair{start, end};
    };
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
      const float u = levels[k], v = levels[k + 1];
      const auto [us, ue] = extent(u);
      const auto [vs, ve] = extent(v);
      // Only the stretch covered by both edges counts as the band's width.
      const float left = std::max(us, vs), right = std::min(ue, ve);
      if (!(right - left >= kLeastBandWidth)) continue;
      // Holds span indices and hides the outer list of the same name, which holds the stack's
      // rules.
      std::vector<std::uint64_t> members;
      float inside = 0, outside = 0;
      for (std::uint64_t s : index.in_band(v - kBandMargin, u + kBandMargin)) {
        // A negative or NaN width weighs nothing, so it cannot distort the share of text outside.
        const float weight = std::max(0.0F, spans[s].bbox.width);
        const float cx = centre_x_of(spans[s]);
        if (cx < left - kBandMargin || cx > right + kBandMargin) {
          outside += weight;
        } else {
          members.push_back(s);
          inside += weight;
        }
      }
      // Text running past the rules speaks against a table between them: 300 inside and 150
      // outside fails, because 150 exceeds 0.3 * 450 = 135.
      if (members.empty() || outside > kOutsideShare * (inside + outside)) continue;
      if (single_text_line(members, spans, config.row_tolerance)) continue;
      std::vector<TextSpan> band;
      band.reserve(members.size());
      for (std::uint64_t s : members) band.push_back(spans[s].clone());
      if (single_character_band(band)) continue;
      auto tables = detect_aligned_text_table(band, config);
      std::move(tables.begin(), tables.end(), std::back_inserter(found));
    }
  }
  // Of two results covering each other by more than half the smaller box,
  // the smaller survives.
  std::vector<bool> kept(found.size(), true);
  for (std::size_t i = 0; i < found.size(); ++i)
    for (std::size_t j = i + 1; j < found.size() && kept[i]; ++j) {
      // A table already removed does not remove others, so the outcome depends on the order of the
      // results.
      if (!kept[j] || !found[i].bbox || !found[j].bbox) continue;
      const Rect& a = *found[i].bbox;
      const Rect& b = *found[j].bbox;
      const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
      const float h = std::min(top_of(a), top_of(b)) - std::max(a.y, b.y);
      if (!(w > 0 && h > 0)) continue;
      const float ai = a.width * a.height, aj = b.width * b.height;
      float s = std::min(ai, aj);
      if (std::isnan(s)) s = ai;
      if (!(s > 0) || !(w * h / s > kRemovalShare)) continue;
      // On equal areas the later table survives. With areas 5000 and 2000 and an overlap of 1200,
      // the share is 0.6 of the smaller box and the larger table goes.
      if (aj <= ai)
        kept[i] = false;
      else
        kept[j] = false;
    }
  std::vector<ExtractedTable> out;
  for (std::size_t i = 0; i < found.size(); ++i)
    if (kept[i]) out.push_back(std::move(found[i]));
  return out;
}

std::vector<ExtractedTable> merge_stacked_tables(std::vector<ExtractedTable> tables, float x_tolerance,
                                                 float gap_limit) {
  if (tables.size() < 2) return tables;
  std::stable_sort(tables.begin(), tables.end(), [](const ExtractedTable& a, const ExtractedTable& b) {
    // A table without a box sorts as if its top were at minus infinity, and it is never merged.
    const float at = a.bbox ? top_of(*a.bbox) : -std::numeric_limits<float>::infinity();
    const float bt = b.bbox ? top_of(*b.bbox) : -std::numeric_limits<float>::infinity();
    return less_nan_last(bt, at);
  });
  std::vector<ExtractedTable> out;
  for (ExtractedTable& c : tables) {
    if (!out.empty()) {
      // Only the last output table is a merge partner. Its box grows with each merge, so the next
      // table is measured against everything joined so far.
      ExtractedTable& p = out.back();
      if (p.bbox && c.bbox && p.col_count != 0 && p.col_count == c.col_count) {
        const Rect& pb = *p.bbox;
        const Rect& cb = *c.bbox;
        // Positive for a gap, negative for an overlap: a box starting at y 500 above one whose top
        // is 490 gives 10. With heights 40 and 30 an overlap of up to 15 is still accepted.
        const float g = pb.y - top_of(cb);
        float smaller = std::min(pb.height, cb.height);
        if (std::isnan(smaller)) smaller = pb.height;
        if (std::fabs(pb.x - cb.x) <= x_tolerance && std::fabs(pb.width - cb.width) <= x_tolerance && g <= gap_limit &&
            -g <= 0.5F * smaller) {
          p.bbox = enclose(pb, cb);
          // The sort by top edge is what lets the rows be appended in reading order.
          std::move(c.rows.begin(), c.rows.end(), std::back_inserter(p.rows));
          continue;
        }
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace pdf_kolim
