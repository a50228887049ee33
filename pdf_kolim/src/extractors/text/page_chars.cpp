// The character entry of text extraction: character mode over one content
// stream, the characters sorted into rows, repeats of a glyph drawn twice
// at nearly one place removed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "extractors/text/run_merge_sort.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/extractors/page_text.h"
#include "pdf_kolim/extractors/placed_pdf.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

// `row_of(i)` is text_row of the y of character i, read before any moves.
template <typename Char, typename RowOf>
void dedupe_in_rows(std::vector<Char>& chars, RowOf row_of) {
  std::optional<std::int32_t> prev_row;
  std::optional<float> prev_x;
  std::optional<char32_t> prev_ch;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    Char& c = chars[i];
    const std::int32_t row = row_of(i);
    const float x = c.bbox.x;
    bool drop = false;
    if (prev_ch) {
      const float w = c.glyph_width > 0 ? c.glyph_width : (c.bbox.width > 0 ? c.bbox.width : 2.0f);
      const float tol = std::min(w * 0.3f, 2.0f);
      drop = row == prev_row && c.ch == *prev_ch && std::fabs(x - *prev_x) < tol;
    }
    if (drop) {
      if (platform::log::enabled(platform::log::Level::Trace)) {
        std::string text;
        platform::utf8::append_code_point(text, c.ch);
        LOG_TRACE(kTarget, "Deduplicating overlapping char '{}' at X={:.1f}, Y={:.1f} (too close to previous)", text,
                  c.bbox.x, c.bbox.y);
      }
      continue;
    }
    prev_row = row;
    prev_x = x;
    prev_ch = c.ch;
    if (kept != i) chars[kept] = std::move(c);
    ++kept;
  }
  chars.resize(kept);
}

template <typename Char>
void sort_and_dedupe(std::vector<Char>& chars) {
  if (chars.empty()) return;
  const std::size_t before_dedupe = chars.size();
  if (chars.size() < 2) {
    dedupe_in_rows(chars, [&](std::size_t i) { return text_row(chars[i].bbox.y); });
  } else {
    // Rows top down (a non-finite y last), then x; keys computed once and
    // the characters moved once.
    struct Key {
      bool y_finite;
      std::int32_t row;
      bool x_finite;
      float x;
    };
    // Each key carries its character's place, so the sort reads keys in
    // place rather than through an index.
    struct Keyed {
      Key key;
      std::size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(chars.size());
    for (const Char& c : chars) {
      const bool fy = std::isfinite(c.bbox.y);
      keys.push_back({{fy, fy ? text_row(c.bbox.y) : 0, std::isfinite(c.bbox.x), c.bbox.x}, keys.size()});
    }
    auto before = [](const Keyed& ka, const Keyed& kb) {
      const Key& a = ka.key;
      const Key& b = kb.key;
      if (a.y_finite != b.y_finite) return a.y_finite;
      if (!a.y_finite) return false;
      if (a.row != b.row) return a.row > b.row;
      if (a.x_finite != b.x_finite) return a.x_finite;
      return a.x_finite && a.x < b.x;
    };
    // Content drawn row by row needs no sort at all.
    const auto unsorted = std::is_sorted_until(keys.begin(), keys.end(), before);
    if (unsorted != keys.end()) {
      stable_sort_by_runs(keys, before, static_cast<std::size_t>(unsorted - keys.begin()));
      std::vector<Char> sorted;
      sorted.reserve(chars.size());
      for (const Keyed& k : keys) sorted.push_back(std::move(chars[k.index]));
      chars = std::move(sorted);
    }
    // The keys now stand as the characters do: their rows serve the
    // de-duplication (a non-finite y has none).
    dedupe_in_rows(chars, [&](std::size_t i) {
      return keys[i].key.y_finite ? keys[i].key.row : text_row(chars[i].bbox.y);
    });
  }
  LOG_DEBUG(kTarget, "Deduplicated {} overlapping characters ({} -> {} chars)", before_dedupe - chars.size(),
            before_dedupe, chars.size());
}

}  // namespace

void dedupe_overlapping_chars(std::vector<TextChar>& chars) {
  dedupe_in_rows(chars, [&](std::size_t i) { return text_row(chars[i].bbox.y); });
}

void prepare_char_run(TextExtractor& ex, std::string_view content) {
  ex.set_span_mode(false);
  ex.reset_output();
  ex.set_keep_placed_pdf_text(decide_keep_placed_pdf(content));
}

PdfResult<void> extract_page_chars(TextExtractor& ex, std::string_view content) {
  prepare_char_run(ex, content);
  if (auto r = parse_and_dispatch_content(ex, content); !r) return std::unexpected(std::move(r.error()));
  finish_char_run(ex);
  return {};
}

void finish_char_run(TextExtractor& ex) {
  sort_and_dedupe(ex.mutable_chars());
  sort_and_dedupe(ex.mutable_placed_chars());
}

}  // namespace pdf_kolim
