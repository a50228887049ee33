#pragma once
// Word and rotated-run operations of the line assembly: copies by position,
// the upright words, rotated pieces matched to column runs, runs cut into
// word groups at large gaps, and word groups turned into lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

struct RotationMark {
  bool rotated = false;  // the word's span has a rotation other than 0 (NaN included)
  std::size_t span_position = 0;
};

struct RotatedRun {
  float rotation = 0;
  float x = 0;  // NaN: not a column of 90-degree text
  std::vector<Word> words;
};

using WordGroup = std::vector<Word>;
// Run key (x times 100, rounded) to run positions.
using RunIndex = std::map<std::int64_t, std::vector<std::size_t>>;

// x * 100 rounded half away from zero; NaN gives 0, out of range saturates.
std::int64_t run_key(double scaled);

// Whether a piece at `rotation` is matched by column: about +/-90 degrees.
bool near_quarter_turn(float rotation);
// A piece's column tolerance: half its height, 1 at least (NaN stays NaN).
inline float column_tolerance(float height) { return 0.5f * std::max(height, 1.0f); }
// The key range [first, second] a piece at `x` with tolerance `t` searches.
std::pair<std::int64_t, std::int64_t> run_key_range(float x, float t);

// The candidates of a key range, visited in key order and list order.
struct RunCursor {
  RunIndex::const_iterator entry;
  RunIndex::const_iterator end;
  std::size_t item = 0;
};
// The cursor over the keys of [low, high].
RunCursor run_cursor(const RunIndex& index, std::int64_t low, std::int64_t high);

std::vector<TextChar> chars_by_index(std::span<const TextChar> chars, std::span<const std::size_t> positions);
std::vector<Word> words_by_index(std::span<const Word> words, std::span<const std::size_t> positions);
std::vector<Word> upright_words(std::span<const Word> words, std::span<const RotationMark> marks);

// The next run of the cursor whose rotation differs by less than 0.5 and
// whose x by at most `tolerance`; the cursor is left after it.
std::optional<std::size_t> find_matching_run(std::span<const RotatedRun> runs, RunCursor& cursor, float rotation,
                                             float x, const float& tolerance);

// Places one rotated piece (consecutive marked words of one span): matched
// by column when its rotation is about +/-90 and `column_match` holds (the
// page's own rotation is 0 or unreadable), else a run of its own.
void place_rotated_piece(std::vector<RotatedRun>& runs, RunIndex& index, std::vector<Word> piece, float rotation,
                         bool column_match);

// Runs cut into word groups at gaps of at least 3 font sizes (30 at least).
void split_rotated_runs(std::vector<RotatedRun> runs, std::vector<WordGroup>& groups);

PdfResult<std::vector<TextLine>> lines_from_word_groups(std::vector<WordGroup> groups);

}  // namespace pdf_kolim
