// A page's positioned characters, sorted top to bottom and left to right,
// shared from a page cache.
#include <algorithm>
#include <cmath>

#include "document/page_chars.h"
#include "document/resolve.h"
#include "layout/sorting/run_merge_sort.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/extractors/text_presence.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

using CharList = std::vector<TextChar>;

struct PageCharCache {
  PageCache<CharList> pages{kPageCacheCapacity};
};

// A character's place: its box's lower edge and left edge.
struct ReadKey {
  float y, x;
};

// y descending with NaN first, then x ascending with NaN last. A function
// object, so the sorts and checks that take it inline it. Ordered floats
// settle it by two comparisons; NaN is looked for only when neither holds.
constexpr auto reads_before = [](const ReadKey& a, const ReadKey& b) {
  const float ay = a.y, by = b.y;
  if (ay > by) return true;
  if (ay < by) return false;
  if (!(ay == by) && std::isnan(ay) != std::isnan(by)) return std::isnan(ay);
  const float ax = a.x, bx = b.x;
  if (ax < bx) return true;
  if (ax >= bx) return false;
  return std::isnan(bx) && !std::isnan(ax);
};

// The stable order of `keys` by reads_before, the first `ascending` known
// to stand in order. Rows drawn column by column or block by block leave a
// few ascending runs, which merge in linear passes.
std::vector<std::size_t> reading_order(const std::vector<ReadKey>& keys, std::size_t ascending) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  stable_sort_by_runs(order, [&](std::size_t a, std::size_t b) { return reads_before(keys[a], keys[b]); }, ascending);
  return order;
}

}  // namespace

PdfResult<std::shared_ptr<const std::vector<TextChar>>> PdfDocument::extract_chars(std::uint64_t index) {
  auto& cache = state<PageCharCache>().pages;
  if (auto hit = cache.get(static_cast<std::size_t>(index))) return hit;
  auto chars = extract_raw_chars(index, {}, {});
  if (!chars) return std::unexpected(std::move(chars.error()));
  auto shared = std::make_shared<const CharList>(std::move(*chars));
  cache.put(static_cast<std::size_t>(index), shared);
  return shared;
}

PdfResult<std::vector<TextChar>> PdfDocument::extract_raw_chars(std::uint64_t index,
                                                                std::set<std::string> hidden_layers,
                                                                std::set<std::string> colorants) {
  return read_page_chars(*this, index, std::move(hidden_layers), std::move(colorants));
}

namespace {

// Character mode over the page's content with `extractor`; false when the
// content cannot be read or shows no text.
PdfResult<bool> run_char_mode(PdfDocument& document, std::uint64_t index, TextExtractor& extractor) {
  auto page = document.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  if (!page->dict()) return std::unexpected(PdfError::parse(0, "Page is not a dictionary"));
  auto content = document.page_content_shared(index);
  if (!content) {
    LOG_WARN(kDocumentTarget, "Failed to decode content stream for page {}: {}, returning empty", index,
             content.error().display());
    return false;
  }
  if (!content_has_bt_or_do(**content)) return false;
  extractor.set_page_index(static_cast<std::uint32_t>(index));
  extractor.set_document(&document);
  if (const Object* resources = page->dict()->get("Resources")) {
    extractor.set_resources(*resources);
    if (auto fonts = document.load_page_fonts(*resources, extractor); !fonts)
      LOG_WARN(kDocumentTarget, "Failed to load fonts for page {}: {}, continuing with defaults", index,
               fonts.error().display());
  }
  if (auto run = extract_page_chars(extractor, **content); !run) return std::unexpected(std::move(run.error()));
  return true;
}

template <typename Char>
std::vector<Char> sorted_top_down(std::vector<Char> chars) {
  // Sorted through an index over the keys alone, so that each character
  // moves once.
  std::vector<ReadKey> keys;
  keys.reserve(chars.size());
  for (const Char& c : chars) keys.push_back({c.bbox.y, c.bbox.x});
  // The rows of character mode mostly leave them in this order already.
  const auto unsorted = std::is_sorted_until(keys.begin(), keys.end(), reads_before);
  if (unsorted == keys.end()) return chars;
  const std::vector<std::size_t> order = reading_order(keys, static_cast<std::size_t>(unsorted - keys.begin()));
  std::vector<Char> sorted;
  sorted.reserve(chars.size());
  for (std::size_t i : order) sorted.push_back(std::move(chars[i]));
  return sorted;
}

}  // namespace

std::vector<GlyphOrigin> glyph_origins_top_down(const std::vector<PlacedChar>& chars,
                                                std::span<const CharStretch> stretches, bool read_in_order) {
  // The order is checked on the characters in place: when they stand in
  // order already (mostly) the origins are the answer and no keys are
  // built; otherwise the small records move rather than the characters.
  // One baseline's characters in x order need no full test. The origins
  // are written in the same pass, and past the first character out of
  // order only copied.
  std::size_t n = 0;
  for (const CharStretch& s : stretches) n += s.end - s.begin;
  std::vector<GlyphOrigin> origins(n);
  GlyphOrigin* out = origins.data();
  const auto write = [&out](const PlacedChar& c) { *out++ = {c.origin[1], c.origin[0], c.ch}; };
  if (read_in_order) {
    for (const CharStretch& s : stretches)
      for (std::size_t i = s.begin; i < s.end; ++i) write(chars[i]);
    return origins;
  }
  std::size_t ascending = n;
  // The box of the character written last, in locals.
  float last_y = 0, last_x = 0;
  bool any = false;
  for (const CharStretch& s : stretches) {
    const PlacedChar* c = chars.data() + s.begin;
    const PlacedChar* const end = chars.data() + s.end;
    if (ascending == n && c < end && !any) {
      write(*c);
      last_y = c->bbox.y;
      last_x = c->bbox.x;
      any = true;
      ++c;
    }
    for (; c < end && ascending == n; ++c) {
      write(*c);
      const float y = c->bbox.y, x = c->bbox.x;
      if (!((y == last_y && x >= last_x) || !reads_before({y, x}, {last_y, last_x})))
        ascending = static_cast<std::size_t>(out - origins.data()) - 1;
      last_y = y;
      last_x = x;
    }
    for (; c < end; ++c) write(*c);
  }
  if (ascending >= n) return origins;
  std::vector<ReadKey> keys;
  keys.reserve(n);
  for (const CharStretch& s : stretches)
    for (std::size_t i = s.begin; i < s.end; ++i) keys.push_back({chars[i].bbox.y, chars[i].bbox.x});
  const std::vector<std::size_t> order = reading_order(keys, ascending);
  std::vector<GlyphOrigin> sorted;
  sorted.reserve(origins.size());
  for (std::size_t i : order) sorted.push_back(origins[i]);
  return sorted;
}

std::vector<GlyphOrigin> glyph_origins_top_down(const std::vector<PlacedChar>& chars) {
  const CharStretch whole{0, chars.size()};
  return glyph_origins_top_down(chars, std::span<const CharStretch>(&whole, 1));
}

PdfResult<std::vector<TextChar>> read_page_chars(PdfDocument& document, std::uint64_t index,
                                                 std::set<std::string> hidden_layers,
                                                 std::set<std::string> colorants) {
  TextExtractor extractor;
  if (!hidden_layers.empty()) extractor.set_hidden_ocg_names(std::move(hidden_layers));
  if (!colorants.empty()) extractor.set_excluded_inks(std::move(colorants));
  auto read = run_char_mode(document, index, extractor);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return CharList{};
  return sorted_top_down(extractor.take_chars());
}

PdfResult<std::vector<GlyphOrigin>> read_page_char_origins(PdfDocument& document, std::uint64_t index) {
  TextExtractor extractor;
  extractor.set_char_positions_only(true);
  auto read = run_char_mode(document, index, extractor);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return std::vector<GlyphOrigin>{};
  return glyph_origins_top_down(extractor.mutable_placed_chars());
}

std::vector<TextChar> sort_chars_top_down(std::vector<TextChar> chars) { return sorted_top_down(std::move(chars)); }

}  // namespace pdf_kolim
