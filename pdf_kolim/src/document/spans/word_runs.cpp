/*
 * Builds text lines from words and gathers rotated words into runs that become lines of their own.
 * place_rotated_piece is called piece by piece and keeps `runs` and `index` in step: the index
 * holds positions in `runs`, so runs must not be removed or reordered while it is in use.
 * split_rotated_runs then consumes the runs and appends word groups, and lines_from_word_groups
 * turns groups into lines through TextLine::from_words.
 */
#include "document/spans/word_runs.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "platform/float_order.h"

namespace pdf_kolim {

namespace {

using platform::f32_max_ignoring_nan;
using platform::f32_min_ignoring_nan;

}  // namespace

PdfResult<TextLine> TextLine::from_words(std::vector<Word> words) {
  if (words.empty()) return std::unexpected(PdfError(PdfError::LayoutAnalysis{"Cannot create TextLine from empty words"}));
  TextLine line;
  // One space goes between neighbours, hence size - 1; the empty case has already returned, so
  // this cannot wrap.
  std::size_t bytes = words.size() - 1;
  for (const Word& w : words) bytes += w.text.size();
  line.text.reserve(bytes);
  float x0 = words.front().bbox.x, y0 = words.front().bbox.y;
  float x1 = x0 + words.front().bbox.width, y1 = y0 + words.front().bbox.height;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Rect& b = words[i].bbox;
    if (i > 0) line.text += ' ';
    line.text += words[i].text;
    x0 = f32_min_ignoring_nan(x0, b.x);
    y0 = f32_min_ignoring_nan(y0, b.y);
    x1 = f32_max_ignoring_nan(x1, b.x + b.width);
    y1 = f32_max_ignoring_nan(y1, b.y + b.height);
  }
  line.bbox = Rect{x0, y0, x1 - x0, y1 - y0};
  // Moved last, since the text and the box are read from `words` above.
  line.words = std::move(words);
  return line;
}

std::int64_t run_key(double scaled) {
  if (std::isnan(scaled)) return 0;
  const double r = std::round(scaled);  // half away from zero
  // Casting a double outside the integer's range is undefined, so the limits are tested first. The
  // bound is 2^63, as the largest int64 has no exact double.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

RunCursor run_cursor(const RunIndex& index, std::int64_t low, std::int64_t high) {
  // With low above high the first iterator could lie past the second, and the walk would run off
  // the map.
  if (low > high) return {index.end(), index.end(), 0};
  return {index.lower_bound(low), index.upper_bound(high), 0};
}

std::vector<TextChar> chars_by_index(std::span<const TextChar> chars, std::span<const std::size_t> positions) {
  std::vector<TextChar> out;
  out.reserve(positions.size());
  for (const std::size_t p : positions) out.push_back(chars[p]);
  return out;
}

std::vector<Word> words_by_index(std::span<const Word> words, std::span<const std::size_t> positions) {
  std::vector<Word> out;
  out.reserve(positions.size());
  for (const std::size_t p : positions) out.push_back(words[p]);
  return out;
}

std::vector<Word> upright_words(std::span<const Word> words, std::span<const RotationMark> marks) {
  std::vector<Word> out;
  // Words and marks pair up by position; words beyond the last mark are left out.
  const std::size_t n = std::min(words.size(), marks.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!marks[i].rotated) out.push_back(words[i]);
  return out;
}

std::optional<std::size_t> find_matching_run(std::span<const RotatedRun> runs, RunCursor& cursor, float rotation,
                                             float x, const float& tolerance) {
  for (; cursor.entry != cursor.end; ++cursor.entry, cursor.item = 0) {
    const std::vector<std::size_t>& list = cursor.entry->second;
    while (cursor.item < list.size()) {
      // The cursor moves on before the test, so the next call resumes behind a match instead of
      // returning it again.
      const std::size_t pos = list[cursor.item++];
      const RotatedRun& run = runs[pos];
      if (std::fabs(run.rotation - rotation) < 0.5f && std::fabs(run.x - x) <= tolerance) return pos;
    }
  }
  return std::nullopt;
}

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which limit
  // was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace

bool near_quarter_turn(float rotation) {
  return std::fabs(rotation - 90.0f) <= 0.5f || std::fabs(rotation + 90.0f) <= 0.5f;
}

std::pair<std::int64_t, std::int64_t> run_key_range(float x, float t) {
  // One extra key on each side keeps rounding from hiding a run at the edge; find_matching_run
  // makes the exact test. For x 72.5 and t 6 the range is 6649 to 7851.
  return {saturating_add(run_key(static_cast<double>(x - t) * 100.0), -1),
          saturating_add(run_key(static_cast<double>(x + t) * 100.0), 1)};
}

void place_rotated_piece(std::vector<RotatedRun>& runs, RunIndex& index, std::vector<Word> piece, float rotation,
                         bool column_match) {
  if (piece.empty()) return;
  if (!column_match || !near_quarter_turn(rotation)) {
    // Such a run is not indexed, so no later piece can join it, and its NaN x makes
    // split_rotated_runs keep it whole.
    runs.push_back(RotatedRun{rotation, std::numeric_limits<float>::quiet_NaN(), std::move(piece)});
    return;
  }
  const float x = piece.front().bbox.x;
  const float t = column_tolerance(piece.front().bbox.height);
  const auto [low, high] = run_key_range(x, t);
  RunCursor cursor = run_cursor(index, low, high);
  std::optional<std::size_t> best;
  // Candidates come in key order, not in order of creation, so all are visited and the lowest
  // position, the oldest run, wins. The run keeps the x of its first piece and does not drift as
  // pieces join.
  while (const auto found = find_matching_run(runs, cursor, rotation, x, t))
    if (!best || *found < *best) best = found;
  if (best) {
    auto& words = runs[*best].words;
    words.insert(words.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
    return;
  }
  // The index takes runs.size() before the push, which is the position the new run is about to
  // get.
  index[run_key(static_cast<double>(x) * 100.0)].push_back(runs.size());
  runs.push_back(RotatedRun{rotation, x, std::move(piece)});
}

void split_rotated_runs(std::vector<RotatedRun> runs, std::vector<WordGroup>& groups) {
  for (RotatedRun& run : runs) {
    if (run.words.empty()) continue;
    if (std::isnan(run.x)) {
      groups.push_back(std::move(run.words));
      continue;
    }
    const bool ascending = run.rotation > 0;
    std::stable_sort(run.words.begin(), run.words.end(), [ascending](const Word& a, const Word& b) {
      // strong_order ranks NaN too, giving the sort the consistent order it requires; a plain <
      // would not.
      const auto order = std::strong_order(a.bbox.y, b.bbox.y);
      return ascending ? order < 0 : order > 0;
    });
    WordGroup current;
    for (std::size_t i = 0; i < run.words.size(); ++i) {
      if (i > 0) {
        const Word& prev = current.back();
        const Word& word = run.words[i];
        // The box width serves as the word's length along y. Ascending, a word at y 100 with width
        // 40 followed by one at 180 leaves a gap of 40, which cuts at font size 12 (threshold 36).
        const float gap = ascending ? word.bbox.y - (prev.bbox.y + prev.bbox.width)
                                    : prev.bbox.y - word.bbox.y - prev.bbox.width;
        float larger = std::max(prev.font_size, word.font_size);
        // std::max returns its first argument when either is NaN, so only a NaN in prev gets here.
        // If both sizes are NaN, the threshold is NaN and no cut is made.
        if (std::isnan(larger)) larger = word.font_size;
        const float threshold = std::max(3.0f * larger, 30.0f);
        if (gap >= threshold) groups.push_back(std::exchange(current, {}));
      }
      current.push_back(std::move(run.words[i]));
    }
    groups.push_back(std::move(current));
  }
}

PdfResult<std::vector<TextLine>> lines_from_word_groups(std::vector<WordGroup> groups) {
  std::vector<TextLine> lines;
  lines.reserve(groups.size());
  for (WordGroup& group : groups) {
    auto line = TextLine::from_words(std::move(group));
    // An empty group is the one failure, and it discards the lines built so far;
    // split_rotated_runs emits no empty groups.
    if (!line) return std::unexpected(std::move(line.error()));
    lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace pdf_kolim
