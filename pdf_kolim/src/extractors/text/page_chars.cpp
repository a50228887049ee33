// The character entry of text extraction: character mode over one content
// stream, the characters sorted into rows, repeats of a glyph drawn twice
// at nearly one place removed.
#include <algorithm>
#include <cmath>
#include <limits>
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

// The last character kept, which the next one of its row may repeat.
struct KeptChar {
  bool any = false;
  std::int32_t row = 0;
  float x = 0;
  char32_t ch = 0;
};

// Whether `c` (of row `row`) is kept after `kept`: it is not when it repeats
// that glyph within 0.3 of its width (at most 2 units) in the same row.
// A kept character becomes the new `kept`.
template <typename Char>
void note_repeat(const Char& c) {
  if (!platform::log::enabled(platform::log::Level::Trace)) return;
  std::string text;
  platform::utf8::append_code_point(text, c.ch);
  LOG_TRACE(kTarget, "Deduplicating overlapping char '{}' at X={:.1f}, Y={:.1f} (too close to previous)", text,
            c.bbox.x, c.bbox.y);
}

// The tolerance is only worked out for the same glyph in the same row,
// which is rare.
template <typename Char>
inline bool keep_unless_repeat(KeptChar& kept, const Char& c, std::int32_t row) {
  const float x = c.bbox.x;
  if (kept.any && row == kept.row && c.ch == kept.ch) {
    const float w = c.glyph_width > 0 ? c.glyph_width : (c.bbox.width > 0 ? c.bbox.width : 2.0f);
    const float tol = std::min(w * 0.3f, 2.0f);
    if (std::fabs(x - kept.x) < tol) {
      note_repeat(c);
      return false;
    }
  }
  kept = {true, row, x, c.ch};
  return true;
}

// `row_of(i)` is text_row of the y of character i, read before any moves.
template <typename Char, typename RowOf>
void dedupe_in_rows(std::vector<Char>& chars, RowOf row_of) {
  KeptChar last;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!keep_unless_repeat(last, chars[i], row_of(i))) continue;
    if (kept != i) chars[kept] = std::move(chars[i]);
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
    auto before = [](const Keyed& ka, const Keyed& kb) {
      const Key& a = ka.key;
      const Key& b = kb.key;
      if (a.y_finite != b.y_finite) return a.y_finite;
      if (!a.y_finite) return false;
      if (a.row != b.row) return a.row > b.row;
      if (a.x_finite != b.x_finite) return a.x_finite;
      return a.x_finite && a.x < b.x;
    };
    // The in-order lead is found as the keys are made: content drawn row by
    // row needs no sort at all.
    // The characters of a run share their y: an equal y (never NaN) has
    // its row and finiteness from the key before.
    std::vector<Keyed> keys(chars.size());
    std::size_t ascending = chars.size();
    float last_y = std::numeric_limits<float>::quiet_NaN();
    Key row{false, 0, false, 0};
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const Char& c = chars[i];
      if (!(c.bbox.y == last_y)) {
        last_y = c.bbox.y;
        row.y_finite = std::isfinite(last_y);
        row.row = row.y_finite ? text_row(last_y) : 0;
      }
      keys[i] = {{row.y_finite, row.row, std::isfinite(c.bbox.x), c.bbox.x}, i};
      if (ascending == chars.size() && i > 0 && before(keys[i], keys[i - 1])) ascending = i;
    }
    // The keys stand as the characters will: their rows serve the
    // de-duplication (a non-finite y has none).
    const auto row_of = [&](const Keyed& k) {
      return k.key.y_finite ? k.key.row : text_row(chars[k.index].bbox.y);
    };
    if (ascending == chars.size()) {
      dedupe_in_rows(chars, [&](std::size_t i) { return row_of(keys[i]); });
    } else {
      stable_sort_by_runs(keys, before, ascending);
      // Repeats are dropped as the characters move into place.
      std::vector<Char> sorted;
      sorted.reserve(chars.size());
      KeptChar last;
      for (const Keyed& k : keys)
        if (keep_unless_repeat(last, chars[k.index], row_of(k))) sorted.push_back(std::move(chars[k.index]));
      chars = std::move(sorted);
    }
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
