// The character entry of text extraction: character mode over one content
// stream, the characters sorted into rows, repeats of a glyph drawn twice
// at nearly one place removed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "layout/sorting/run_merge_sort.h"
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

// The trace of a character dropped as a repeat.
template <typename Char>
void note_repeat(const Char& c) {
  if (!platform::log::enabled(platform::log::Level::Trace)) return;
  std::string text;
  platform::utf8::append_code_point(text, c.ch);
  LOG_TRACE(kTarget, "Deduplicating overlapping char '{}' at X={:.1f}, Y={:.1f} (too close to previous)", text,
            c.bbox.x, c.bbox.y);
}

// What `kept` holds once `c` of row `row` is kept.
template <typename Char>
inline KeptChar kept_as(const Char& c, std::int32_t row) {
  return {true, row, c.bbox.x, c.ch};
}

// Whether `c` of row `row` repeats `kept`. The tolerance is only worked out
// for the same glyph in the same row, which is rare; the glyph is asked
// first, as it mostly differs.
template <typename Char>
inline bool repeats_kept(const KeptChar& kept, const Char& c, std::int32_t row) {
  if (!(c.ch == kept.ch && kept.any && row == kept.row)) return false;
  const float w = c.glyph_width > 0 ? c.glyph_width : (c.bbox.width > 0 ? c.bbox.width : 2.0f);
  const float tol = std::min(w * 0.3f, 2.0f);
  return std::fabs(c.bbox.x - kept.x) < tol;
}

// Whether `c` (of row `row`) is kept after `kept`: it is not when it repeats
// that glyph within 0.3 of its width (at most 2 units) in the same row.
// A kept character becomes the new `kept`.
template <typename Char>
inline bool keep_unless_repeat(KeptChar& kept, const Char& c, std::int32_t row) {
  if (repeats_kept(kept, c, row)) {
    note_repeat(c);
    return false;
  }
  kept = kept_as(c, row);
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

// Rows top down (a non-finite y last), then x (a non-finite x last).
struct RowKey {
  bool y_finite;
  std::int32_t row;
  bool x_finite;
  float x;
};

constexpr auto row_key_before = [](const RowKey& a, const RowKey& b) {
  if (a.y_finite != b.y_finite) return a.y_finite;
  if (!a.y_finite) return false;
  if (a.row != b.row) return a.row > b.row;
  if (a.x_finite != b.x_finite) return a.x_finite;
  return a.x_finite && a.x < b.x;
};

// Characters one string places along one row, x never falling: a stretch
// that moves as a whole when no stretch of its row comes between its ends.
// `repeats` tells whether one of its characters repeats the one kept before
// it in the stretch, its first one kept; `flat` whether all share its
// first one's y.
struct Piece {
  RowKey head;
  float last_x;
  std::size_t begin, end;
  bool repeats;
  bool flat;
};

// Shorter stretches on average are sorted a character at a time.
constexpr std::size_t kMinPieceChars = 4;

// The characters' stretches when every place is finite and they are few
// enough, else none.
template <typename Char>
std::optional<std::vector<Piece>> pieces_of(const std::vector<Char>& chars) {
  const std::size_t n = chars.size();
  const std::size_t most = n / kMinPieceChars + 1;
  std::vector<Piece> pieces;
  // Finite, and not below `from`: NaN and infinities fail one or the other.
  const auto finite_from = [](float x, float from) { return x >= from && x <= std::numeric_limits<float>::max(); };
  constexpr float kLowest = std::numeric_limits<float>::lowest();
  for (std::size_t i = 0; i < n;) {
    if (pieces.size() == most) return std::nullopt;
    float y = chars[i].bbox.y, last_x = chars[i].bbox.x;
    if (!std::isfinite(y) || !finite_from(last_x, kLowest)) return std::nullopt;
    const std::int32_t row = text_row(y);
    const std::size_t begin = i;
    KeptChar kept = kept_as(chars[begin], row);
    bool repeats = false, flat = true;
    for (++i; i < n; ++i) {
      const float x = chars[i].bbox.x, next_y = chars[i].bbox.y;
      if (!finite_from(x, last_x)) break;
      // A run of one baseline rounds its y once.
      if (!(next_y == y)) {
        if (!std::isfinite(next_y) || text_row(next_y) != row) break;
        y = next_y;
        flat = false;
      }
      last_x = x;
      if (repeats_kept(kept, chars[i], row)) repeats = true;
      else kept = kept_as(chars[i], row);
    }
    pieces.push_back({{true, row, true, chars[begin].bbox.x}, last_x, begin, i, repeats, flat});
  }
  return pieces;
}

// Whether every character of `a` stands before every one of `b` in the
// stable order by rows.
bool wholly_before(const Piece& a, const Piece& b) {
  if (a.head.row != b.head.row) return row_key_before(a.head, b.head);
  return a.last_x < b.head.x || (a.last_x == b.head.x && a.begin < b.begin);
}

// Hands `take` each stretch [begin, end) of the characters of `pieces`, in
// their order, that keeps no repeat: repeats are rare, so the characters
// mostly move a stretch at a time.
template <typename Char, typename Take>
void kept_stretches(const std::vector<Char>& chars, const std::vector<Piece>& pieces, Take take) {
  KeptChar last;
  for (const Piece& piece : pieces) {
    // A stretch without a repeat inside keeps whole when its first
    // character does not repeat the last one kept before it.
    if (!piece.repeats && !repeats_kept(last, chars[piece.begin], piece.head.row)) {
      take(piece.begin, piece.end);
      last = kept_as(chars[piece.end - 1], piece.head.row);
      continue;
    }
    std::size_t from = piece.begin;
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      if (keep_unless_repeat(last, chars[i], piece.head.row)) continue;
      if (from < i) take(from, i);
      from = i + 1;
    }
    if (from < piece.end) take(from, piece.end);
  }
}

// Whether the pieces, in their row order, read top down by exact y too:
// each row has one y (its pieces are adjacent). Rows then fall in y, as
// rounding keeps the order of finite values, and x rises within a row.
template <typename Char>
bool rows_share_their_y(const std::vector<Piece>& pieces, const std::vector<Char>& chars) {
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!pieces[k].flat) return false;
    if (k > 0 && pieces[k].head.row == pieces[k - 1].head.row &&
        !(chars[pieces[k].begin].bbox.y == chars[pieces[k - 1].begin].bbox.y))
      return false;
  }
  return true;
}

// The stretches of `chars` kept once sorted into rows without repeats, in
// that order, found a stretch at a time; none when stretches of one row
// interleave, or cannot be had. `in_order` tells whether the stretches
// ascend in the list as they stand; `read_in_order`, when given, whether
// they read top down by exact y, then x.
template <typename Char>
std::optional<std::vector<CharStretch>> kept_stretches_by_pieces(const std::vector<Char>& chars, bool& in_order,
                                                                 bool* read_in_order = nullptr) {
  auto pieces = pieces_of(chars);
  if (!pieces) return std::nullopt;
  in_order = true;
  for (std::size_t k = 1; k < pieces->size() && in_order; ++k) in_order = wholly_before((*pieces)[k - 1], (*pieces)[k]);
  if (!in_order) {
    stable_sort_by_runs(*pieces, [](const Piece& a, const Piece& b) { return row_key_before(a.head, b.head); });
    for (std::size_t k = 1; k < pieces->size(); ++k)
      if (!wholly_before((*pieces)[k - 1], (*pieces)[k])) return std::nullopt;
  }
  if (read_in_order) *read_in_order = rows_share_their_y(*pieces, chars);
  std::vector<CharStretch> stretches;
  stretches.reserve(pieces->size());
  kept_stretches(chars, *pieces, [&](std::size_t begin, std::size_t end) { stretches.push_back({begin, end}); });
  return stretches;
}

// Sorts into rows and drops repeats a stretch at a time; false (nothing
// done) when stretches of one row interleave, or cannot be had.
template <typename Char>
bool sort_and_dedupe_by_pieces(std::vector<Char>& chars) {
  bool in_order = true;
  const auto stretches = kept_stretches_by_pieces(chars, in_order);
  if (!stretches) return false;
  const auto at = [&](std::size_t i) { return chars.begin() + static_cast<std::ptrdiff_t>(i); };
  if (in_order) {
    // Until the first repeat every stretch is in place already.
    std::size_t kept = 0;
    for (const CharStretch& s : *stretches) {
      if (kept != s.begin) std::move(at(s.begin), at(s.end), at(kept));
      kept += s.end - s.begin;
    }
    chars.resize(kept);
    return true;
  }
  std::vector<Char> sorted;
  sorted.reserve(chars.size());
  for (const CharStretch& s : *stretches)
    sorted.insert(sorted.end(), std::make_move_iterator(at(s.begin)), std::make_move_iterator(at(s.end)));
  chars = std::move(sorted);
  return true;
}

// The same a character at a time, for any places.
template <typename Char>
void sort_and_dedupe_by_chars(std::vector<Char>& chars) {
  // Each key carries its character's place, so the sort reads keys in
  // place rather than through an index.
  struct Keyed {
    RowKey key;
    std::size_t index;
  };
  auto before = [](const Keyed& a, const Keyed& b) { return row_key_before(a.key, b.key); };
  // The in-order lead is found as the keys are made: content drawn row by
  // row needs no sort at all.
  // The characters of a run share their y: an equal y (never NaN) has
  // its row and finiteness from the key before.
  std::vector<Keyed> keys(chars.size());
  std::size_t ascending = chars.size();
  float last_y = std::numeric_limits<float>::quiet_NaN();
  RowKey row{false, 0, false, 0};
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
    return;
  }
  stable_sort_by_runs(keys, before, ascending);
  // Repeats are dropped as the characters move into place.
  std::vector<Char> sorted;
  sorted.reserve(chars.size());
  KeptChar last;
  for (const Keyed& k : keys)
    if (keep_unless_repeat(last, chars[k.index], row_of(k))) sorted.push_back(std::move(chars[k.index]));
  chars = std::move(sorted);
}

// What is left to the character at a time: lists the stretches of pieces
// could not be had for.
template <typename Char>
void sort_and_dedupe_apart(std::vector<Char>& chars) {
  if (chars.size() < 2) dedupe_in_rows(chars, [&](std::size_t i) { return text_row(chars[i].bbox.y); });
  else sort_and_dedupe_by_chars(chars);
}

void note_dedupe(std::size_t before, std::size_t after) {
  LOG_DEBUG(kTarget, "Deduplicated {} overlapping characters ({} -> {} chars)", before - after, before, after);
}

template <typename Char>
void sort_and_dedupe(std::vector<Char>& chars) {
  if (chars.empty()) return;
  const std::size_t before_dedupe = chars.size();
  if (chars.size() < 2 || !sort_and_dedupe_by_pieces(chars)) sort_and_dedupe_apart(chars);
  note_dedupe(before_dedupe, chars.size());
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

std::vector<CharStretch> finish_char_run_in_stretches(TextExtractor& ex, bool* read_in_order) {
  if (read_in_order) *read_in_order = false;
  sort_and_dedupe(ex.mutable_chars());
  std::vector<PlacedChar>& chars = ex.mutable_placed_chars();
  if (chars.empty()) return {};
  const std::size_t before_dedupe = chars.size();
  bool in_order = true;
  if (chars.size() >= 2) {
    if (auto stretches = kept_stretches_by_pieces(chars, in_order, read_in_order)) {
      std::size_t kept = 0;
      for (const CharStretch& s : *stretches) kept += s.end - s.begin;
      note_dedupe(before_dedupe, kept);
      return std::move(*stretches);
    }
  }
  sort_and_dedupe_apart(chars);
  note_dedupe(before_dedupe, chars.size());
  return {{0, chars.size()}};
}

}  // namespace pdf_kolim
