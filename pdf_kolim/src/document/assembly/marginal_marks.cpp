/*
 * Works in two stages: one pass over the whole document collects the texts that recur in the page
 * margins, then each page's spans are marked against that result. Marking a page finds its bands,
 * fetches the analysis (building it if none is stored) and sets artifact types on the spans in
 * place. Both the finished analysis and the raw pages read ahead live in the document's state,
 * each behind its own mutex. Page numbers are judged from the page alone, while running texts need
 * the analysis.
 */
#include "document/assembly/marginal_marks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <unordered_set>

#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/page_pass_helpers.h"
#include "pdf_kolim/text_helpers.h"
#include "platform/poison_mutex.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr float kBandShare = 0.12f;
constexpr float kSameSpotX = 40.0f;
constexpr float kSameSpotY = 24.0f;
constexpr std::size_t kMinKeyChars = 2;

// Null until a build succeeds; an analysis without entries is still non-null and counts as built.
struct MarginalAnalysisSlot {
  platform::PoisonMutex<std::shared_ptr<const MarginalAnalysis>> value;
};

// Raw spans read by the analysis for pages not yet requested (bounded by
// kRawHandoffBytes), so that their first request does not read them again.
struct RawSpanHandoff {
  platform::PoisonMutex<std::unordered_map<std::uint64_t, RawPageText>> pages;
};

bool is_blank(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// A number of 1 to 4 decimal digits from 1 to 9999.
bool is_page_number_text(std::string_view text) {
  int value = 0, digits = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto digit = decimal_digit_value(platform::utf8::next_code_point(text, pos));
    // The fifth digit is refused before it is added, so `value` stays within 9999. "007" gives 7
    // and passes; "000" has digits but fails on the value 0.
    if (!digit || ++digits > 4) return false;
    value = value * 10 + *digit;
  }
  return digits > 0 && value >= 1;
}

std::optional<PageBands> page_bands(PdfDocument& document, std::uint64_t page, const std::vector<TextSpan>& spans) {
  auto media = document.page_media_box(page);
  // Written as a negation so that a NaN height is refused along with zero and negative ones.
  if (!media || !((*media)[3] > 0.0f)) return std::nullopt;
  return PageBands{(*media)[2], (*media)[3], is_vertical_page(spans)};
}

// Half rounded up: 5 gives 3, 4 gives 2.
std::uint64_t half_of(std::uint64_t n) {
  const float half = std::ceil(0.5f * static_cast<float>(n));
  return half > 0 ? static_cast<std::uint64_t>(half) : 0;
}

// Whether an occurrence on a page other than `page` stands within 40 x 24
// of (x, y); the positions are sorted by x.
bool repeats_elsewhere(const RunningTextPositions& entry, std::uint64_t page, float x, float y) {
  const auto& positions = entry.positions;
  // Skips to the first position at most 40 to the left, and the loop stops past 40 to the right.
  // With x = 100 and positions 50, 70, 130, 150 it looks at 70 and 130 only, which is right only
  // while the list is sorted.
  auto first = std::partition_point(positions.begin(), positions.end(),
                                    [&](const auto& p) { return p.second.x - x < -kSameSpotX; });
  for (; first != positions.end() && first->second.x - x <= kSameSpotX; ++first)
    if (first->first != page && std::fabs(first->second.y - y) <= kSameSpotY) return true;
  return false;
}

}  // namespace

bool PageBands::is_marginal(const Rect& box) const {
  // A box counts as soon as it reaches into a band: at height 800 that is a far edge above 704 or
  // a y below 96.
  if (box.y + box.height > height - kBandShare * height || box.y < kBandShare * height) return true;
  return vertical && (box.x < kBandShare * width || box.x + box.width > width - kBandShare * width);
}

bool is_vertical_page(const std::vector<TextSpan>& spans) {
  std::size_t text = 0, vertical = 0;
  for (const TextSpan& s : spans) {
    if (is_blank(s.text)) continue;
    ++text;
    vertical += s.wmode == 1;
  }
  // A strict majority, so 2 vertical spans of 4 do not suffice and a page of blanks is not
  // vertical.
  return text > 0 && 2 * vertical > text;
}

PdfResult<std::shared_ptr<const MarginalAnalysis>> build_marginal_analysis(PdfDocument& document,
                                                                           RequestedPage requested) {
  auto count = document.page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  auto analysis = std::make_shared<MarginalAnalysis>();
  const std::uint64_t n = *count;
  // Nothing can recur on fewer than two pages; the empty result is returned non-null so that it is
  // kept like any other.
  if (n < 2) return analysis;

  TextOccurrences occurrences;
  std::unordered_set<std::size_t> body_pages;
  std::unordered_map<std::uint64_t, RawPageText> handed;
  std::size_t handed_bytes = 0;
  // The hand-off fills in page order and closes at the first page it has no
  // room for: the pages after it are read without their characters, which
  // only the pages handed on use.
  bool handing = requested.raw_spans != nullptr;
  for (std::uint64_t page = 0; page < n; ++page) {
    PdfResult<RawPageText> read = RawPageText{};
    // Points either at the caller's list or into `read`, so `read` must not be moved from while
    // the spans are in use.
    const std::vector<TextSpan>* spans = requested.raw_spans;
    // A page that may be handed on is read with its characters.
    const bool may_hand = handing && page > requested.index;
    if (may_hand) {
      read = read_raw_page_text(document, page);
      // An unreadable page is passed over but still counts in `n`, which the selection below is
      // given.
      if (!read) continue;
      spans = &read->spans;
    } else if (!spans || page != requested.index) {
      auto raw = document.extract_raw_spans(page, TextExtractionConfig{}, {}, {});
      if (!raw) continue;
      read->spans = std::move(*raw);
      spans = &read->spans;
    }
    // Without usable bands a page adds no occurrences, yet it can still be handed on.
    if (const auto bands = page_bands(document, page, *spans)) {
      for (const TextSpan& span : *spans) {
        const std::string_view text = platform::unicode::trim_white_space(span.text);
        if (text.empty()) continue;
        if (!bands->is_marginal(span.bbox)) {
          body_pages.insert(page);
          continue;
        }
        std::string key = text_shape_key(text);
        // Lead bytes are counted rather than bytes, so one multi-byte character does not pass as
        // two.
        if (platform::utf8::lead_byte_count(key) < kMinKeyChars) continue;
        // The text is copied because the view refers to spans that may be moved away or destroyed
        // before the occurrences are used.
        occurrences[std::move(key)].push_back({span.bbox, page, std::string(text)});
      }
    }
    // Read last, so the list is handed on without a copy.
    if (may_hand) {
      const std::size_t bytes = estimated_raw_text_bytes(*read);
      // `handed_bytes` grows only by amounts that fit, so the subtraction cannot wrap. With 60 MiB
      // used, a page of 5 MiB closes the hand-off even if the next would need only 1.
      if (bytes <= kRawHandoffBytes - handed_bytes) {
        handed_bytes += bytes;
        handed.emplace(page, std::move(*read));
      } else {
        handing = false;
      }
    }
  }

  RepeatedCandidates candidates;
  for (const auto& [key, list] : occurrences)
    if (std::any_of(list.begin(), list.end(), [&](const TextOccurrence& o) { return body_pages.contains(o.page); }))
      candidates.emplace(key, RepeatedCandidate{0, 0});
  // Candidates enter with a count of 0, and those still at 0 after the refinement are dropped
  // below.
  RepeatedTextSets text_sets;
  refine_repeated_text_by_position(candidates, occurrences, body_pages, text_sets);

  RunningTextCounts counts;
  RunningTextVariants variants;
  RunningTextOccurrences kept;
  for (const auto& [key, candidate] : candidates) {
    if (candidate.count == 0) continue;
    counts[key] = {candidate.count, candidate.first_page};
    const auto& texts = text_sets[key];
    variants[key] = std::unordered_set<std::string>(texts.begin(), texts.end());
    auto& out = kept[key];
    // The texts are moved out, so `occurrences` is of no further use after this loop.
    for (TextOccurrence& o : occurrences[key]) out.push_back({o.box, o.page, std::move(o.text)});
  }
  occurrences.clear();
  analysis->entries = select_repeated_running_texts(std::move(counts), variants, kept, half_of(n), n);
  // Published in one go after all pages are read, so the lock is not held during extraction; a
  // page already waiting there is replaced.
  if (!handed.empty()) {
    auto pages = lock_or_recover(document.state<RawSpanHandoff>().pages);
    for (auto& [page, raw] : handed) pages->insert_or_assign(page, std::move(raw));
  }
  // repeats_elsewhere bisects these lists by x, so they must be sorted before the analysis is
  // shared as const.
  for (auto& [key, entry] : analysis->entries)
    std::stable_sort(entry.positions.begin(), entry.positions.end(),
                     [](const auto& a, const auto& b) { return a.second.x < b.second.x; });
  return analysis;
}

// The room a list keeps in a block of its own: a short string or width list
// stands inside its span's record, which is counted already.
template <typename List>
std::size_t block_room(const List& list) {
  const auto* data = reinterpret_cast<const unsigned char*>(list.data());
  const auto* self = reinterpret_cast<const unsigned char*>(&list);
  // std::less orders unrelated pointers too, which the built-in operators do not guarantee. The
  // result is in elements, so callers scale it by the element size.
  const bool inside = std::less_equal<>()(self, data) && std::less<>()(data, self + sizeof(List));
  return inside ? 0 : list.capacity();
}

std::size_t estimated_span_bytes(const std::vector<TextSpan>& spans) {
  // Capacity rather than size, since unused room is held in memory as well.
  std::size_t bytes = spans.capacity() * sizeof(TextSpan);
  for (const TextSpan& s : spans) {
    bytes += block_room(s.text) + block_room(s.font_name) +
             (block_room(s.char_widths) + s.char_x_offsets.capacity()) * sizeof(float);
  }
  return bytes;
}

std::size_t estimated_raw_text_bytes(const RawPageText& raw) {
  const std::size_t origins = raw.glyph_origins ? raw.glyph_origins->capacity() * sizeof(GlyphOrigin) : 0;
  return estimated_span_bytes(raw.spans) + origins;
}

bool has_marginal_analysis(PdfDocument& document) {
  return *lock_or_recover(document.state<MarginalAnalysisSlot>().value) != nullptr;
}

std::optional<RawPageText> take_handed_raw_spans(PdfDocument& document, std::uint64_t page) {
  auto pages = lock_or_recover(document.state<RawSpanHandoff>().pages);
  // Lookup and removal happen under one lock, so two callers cannot both receive the page.
  auto node = pages->extract(page);
  if (!node) return std::nullopt;
  return std::move(node.mapped());
}

PdfResult<std::shared_ptr<const MarginalAnalysis>> marginal_analysis(PdfDocument& document, RequestedPage requested) {
  auto& slot = document.state<MarginalAnalysisSlot>().value;
  {
    auto held = lock_or_recover(slot);
    // Returning the shared pointer by value keeps the analysis alive for the caller after the lock
    // is released.
    if (*held) return *held;
  }
  // Built without the lock; a concurrent build stores an equal value.
  auto built = build_marginal_analysis(document, requested);
  // A failure is not stored, so the next call tries the build again.
  if (!built) return built;
  *lock_or_recover(slot) = *built;
  return built;
}

void mark_marginal_spans(std::vector<TextSpan>& spans, std::uint64_t page_index, const PageBands& bands,
                         const MarginalAnalysis& analysis) {
  // The page's line positions, listed at the first page number found: most
  // pages have none in their bands.
  std::vector<float> lines;
  bool lines_listed = false;
  for (TextSpan& span : spans) {
    if (span.artifact_type || !bands.is_marginal(span.bbox)) continue;
    const std::string_view text = platform::unicode::trim_white_space(span.text);
    if (text.empty()) continue;
    if (is_page_number_text(text)) {
      if (!lines_listed) {
        // The span itself is in this list, and spans sharing a line each add an entry. NaN
        // positions are left out because they would break the ordering that the sort and searches
        // rely on.
        for (const TextSpan& s : spans)
          if (!is_blank(s.text) && !std::isnan(s.bbox.y)) lines.push_back(s.bbox.y);
        std::sort(lines.begin(), lines.end());
        lines_listed = true;
      }
      // Line positions closer than tol, counted by two monotone searches.
      const float tol = std::max(span.font_size, 6.0f);
      const float y = span.bbox.y;
      const auto first = std::partition_point(lines.begin(), lines.end(), [&](float v) { return !(v - y > -tol); });
      const auto last = std::partition_point(first, lines.end(), [&](float v) { return v - y < tol; });
      // One hit is the number itself, so it stands alone. At size 10 and y 30, another span at 35
      // prevents the mark, while one at 40 or beyond does not.
      if (last - first <= 1) span.artifact_type = ArtifactType::PaginationPageNumber;
      // A number with neighbours stays unmarked and is not tried as a running text.
      continue;
    }
    if (analysis.entries.empty()) continue;
    const auto entry = analysis.entries.find(text_shape_key(text));
    // The first page a text appears on keeps it unmarked, so one copy remains ordinary content.
    if (entry == analysis.entries.end() || entry->second.first_page == page_index) continue;
    if (repeats_elsewhere(entry->second, page_index, span.bbox.x, span.bbox.y))
      span.artifact_type = ArtifactType::PaginationOther;
  }
}

PdfResult<void> mark_running_texts(PdfDocument& document, std::uint64_t page_index, std::vector<TextSpan>& spans,
                                   const std::vector<TextSpan>* raw_spans) {
  const auto bands = page_bands(document, page_index, spans);
  // Without a usable media box the page succeeds unmarked, and no analysis is built for it.
  if (!bands) return {};
  auto analysis = marginal_analysis(document, {page_index, raw_spans});
  if (!analysis) return std::unexpected(std::move(analysis.error()));
  mark_marginal_spans(spans, page_index, *bands, **analysis);
  return {};
}

}  // namespace pdf_kolim
