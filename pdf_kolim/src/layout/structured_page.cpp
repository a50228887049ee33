// Regions of a structured page: span roles, the two-column test and the
// block builder that gathers spans into regions.
#include "pdf_kolim/structured_page.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "platform/unicode_props.h"

namespace pdf_kolim {
namespace {

std::string_view trimmed(const TextSpan& span) { return platform::unicode::trim_white_space(span.text); }

// Accepts one to four bytes that are all decimal digits, or all lowercase roman numeral letters:
// "12" and "xiii" pass, while "xviii" at five bytes and "IV" in capitals do not. The order of the
// letters is not checked.
bool is_label_text(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) return true;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == 'c' || c == 'd' || c == 'i' || c == 'l' || c == 'm' || c == 'v' || c == 'x';
  });
}

bool is_column_role(const PageRegionKind& kind) {
  return kind.role == PageRegionRole::BodyBlock || kind.role == PageRegionRole::MarginalLabel;
}

// A usable horizontal extent: finite positive width, finite x, visible text.
bool has_extent(const TextSpan& span) {
  // A NaN width already fails the first comparison; an infinite one passes it and is caught by the
  // finite test.
  return span.bbox.width > 0 && std::isfinite(span.bbox.width) && std::isfinite(span.bbox.x) && !trimmed(span).empty();
}

// What a block with a column must share with a span to take it in.
using ColumnKey = std::tuple<std::uint8_t, std::uint8_t, std::size_t, std::optional<std::size_t>>;

// Works on corners rather than sizes: x 10 width 20 with x 25 width 30 gives x 10 width 45. fmin
// and fmax return the other operand when one is NaN.
Rect unite(const Rect& a, const Rect& b) {
  const float x0 = std::fmin(a.x, b.x);
  const float y0 = std::fmin(a.y, b.y);
  const float x1 = std::fmax(a.x + a.width, b.x + b.width);
  const float y1 = std::fmax(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

PageRegionKind structured_region_kind(const TextSpan& span) {
  // The artifact type is tested before the heading level and the text, so a page number "12"
  // marked as an artifact does not become a marginal label.
  if (span.artifact_type) {
    switch (*span.artifact_type) {
      case ArtifactType::PaginationHeader: return {PageRegionRole::Header, 0};
      case ArtifactType::PaginationFooter: return {PageRegionRole::Footer, 0};
      case ArtifactType::PaginationPageNumber: return {PageRegionRole::PageNumber, 0};
      default: return {PageRegionRole::Artifact, 0};
    }
  }
  if (span.heading_level) return {PageRegionRole::StructuralHeading, *span.heading_level};
  // Characters are counted, so multi-byte text is never a label; byte
  // length bounds it the same way for ASCII.
  if (is_label_text(trimmed(span))) return {PageRegionRole::MarginalLabel, 0};
  return {PageRegionRole::BodyBlock, 0};
}

ColumnGutter detect_two_column_gutter(const std::vector<const TextSpan*>& spans, float page_width) {
  if (spans.size() < 4 || !(page_width > 0)) return {};
  std::vector<std::pair<float, float>> extents;
  for (const TextSpan* s : spans)
    if (has_extent(*s)) extents.emplace_back(s->bbox.x, s->bbox.x + s->bbox.width);
  if (extents.size() < 4) return {};
  float lo = extents[0].first, hi = extents[0].second;
  for (const auto& [a, b] : extents) {
    lo = std::fmin(lo, a);
    hi = std::fmax(hi, b);
  }
  const float span_width = hi - lo;
  if (0.25f * page_width > span_width) return {};
  std::vector<std::pair<float, float>> kept;
  // A line that crosses both columns would bridge the gap between them, so anything wider than 0.6
  // of the occupied width is left out of the search.
  for (const auto& e : extents)
    if (e.second - e.first <= 0.6f * span_width) kept.push_back(e);
  if (kept.size() < 4) return {};
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  float reach = kept[0].second, best = 0, gutter = 0;
  std::size_t split = 0;
  // Sweeps by left edge. With extents 50-250, 60-280, 320-520 and 330-540 on a page 600 wide, the
  // reach is 280 when 320 comes up: gap 40, gutter 300, split 2, ratio 0.5, so two columns.
  for (std::size_t k = 1; k < kept.size(); ++k) {
    const float gap = kept[k].first - reach;
    if (gap > best) {
      best = gap;
      gutter = (kept[k].first + reach) * 0.5f;
      split = k;
    }
    // The maximum is kept because a span that starts later may end earlier than one before it.
    reach = std::fmax(reach, kept[k].second);
  }
  const float ratio = gutter / page_width;
  // Only the widest gap is judged; when it fails, no narrower one is tried.
  const bool two = best >= 8 && ratio >= 0.3f && ratio <= 0.7f && split >= 2 && kept.size() - split >= 2;
  return two ? ColumnGutter{true, gutter} : ColumnGutter{};
}

StructuredPage build_structured_page(std::size_t page_index, float page_width, float page_height,
                                     std::vector<TextSpan> spans, const std::set<std::uint32_t>& label_mcids,
                                     const std::map<std::uint32_t, std::size_t>& mcid_sections) {
  StructuredPage page{page_index, page_width, page_height, {}};
  std::vector<const TextSpan*> candidates;
  for (const TextSpan& s : spans)
    if (is_column_role(structured_region_kind(s))) candidates.push_back(&s);
  // The candidates point into spans, so everything that reads them must be done before the loop
  // below moves spans out.
  const ColumnGutter gutter = detect_two_column_gutter(candidates, page_width);
  float narrow_limit = -std::numeric_limits<float>::infinity();
  {
    bool any = false;
    float lo = 0, hi = 0;
    for (const TextSpan* s : candidates) {
      if (!has_extent(*s)) continue;
      lo = any ? std::fmin(lo, s->bbox.x) : s->bbox.x;
      hi = any ? std::fmax(hi, s->bbox.x + s->bbox.width) : s->bbox.x + s->bbox.width;
      any = true;
    }
    if (any) narrow_limit = 0.6f * (hi - lo);
  }
  // Holds indices rather than pointers, since adding a region can reallocate the list.
  std::map<ColumnKey, std::size_t> first_with_key;
  for (TextSpan& span : spans) {
    const std::string_view text = trimmed(span);
    if (text.empty()) continue;
    PageRegionKind kind = span.mcid && label_mcids.contains(*span.mcid) ? PageRegionKind{PageRegionRole::MarginalLabel, 0}
                                                                       : structured_region_kind(span);
    std::optional<std::size_t> column;
    // The limit uses the detector's 0.6 over the same extents, so a span too wide for the gutter
    // search gets no column here either. Others go by their centre: x 50 width 200 against a
    // gutter at 300 has its centre at 150, column 0.
    if (is_column_role(kind) && gutter.two_column && !(span.bbox.width > narrow_limit))
      column = gutter.gutter_x > span.bbox.x + 0.5f * span.bbox.width ? 0 : 1;
    std::optional<std::size_t> section;
    if (span.mcid)
      if (auto found = mcid_sections.find(*span.mcid); found != mcid_sections.end()) section = found->second;
    StructuredBlock* target = nullptr;
    // The 0 for a missing column cannot collide with column 0, because the key is used only when a
    // column is set.
    const ColumnKey key{static_cast<std::uint8_t>(kind.role), kind.level, column.value_or(0), section};
    if (column) {
      // The first block with the key; remembered so that many sections or
      // columns do not make every span scan the whole block list.
      if (auto found = first_with_key.find(key); found != first_with_key.end()) target = &page.regions[found->second];
    } else if (!page.regions.empty()) {
      StructuredBlock& last = page.regions.back();
      // Without a column only the latest region can be extended, so these blocks follow span
      // order, whereas a column block resumes even after other regions came between.
      if (last.kind == kind && !last.column_index && last.section_id == section) target = &last;
    }
    if (target) {
      target->text += ' ';
      // The text is a view into the span's own string, so it is copied before the span is moved.
      target->text += text;
      target->bbox = unite(target->bbox, span.bbox);
      target->spans.push_back(std::move(span));
    } else {
      // Recorded before the push, when the size is still the new block's index.
      if (column) first_with_key.emplace(key, page.regions.size());
      StructuredBlock block{column, section, std::string(text), {}, span.bbox, kind};
      block.spans.push_back(std::move(span));
      page.regions.push_back(std::move(block));
    }
  }
  return page;
}

}  // namespace pdf_kolim
