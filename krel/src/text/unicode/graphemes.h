#pragma once
// Extended grapheme cluster (UAX #29) boundaries in code-point offsets:
// a walk over the clusters, a boundary bitmap with snapping, and the merge
// of segment spans whose shared edge falls inside a cluster.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace krel {

// (start, end) in code points, end exclusive.
using CodepointSpan = std::pair<std::uint64_t, std::uint64_t>;

// Number of code points of valid UTF-8.
std::uint64_t count_code_points(std::string_view text) noexcept;

// Valid UTF-8 `text` in one pass: its code-point length n, whether it is all
// ASCII, and the byte offset of code point 64 * k for k = 0 .. n / 64 (the
// text's size for k = n / 64 when n is a multiple of 64).
struct CodepointBlocks {
  std::uint64_t n = 0;
  bool ascii = true;
  std::vector<std::uint64_t> offsets;
};
// `bit_instructions` false keeps to the loop that needs no population-count
// or bit-deposit instructions (tests compare the two).
CodepointBlocks scan_code_point_blocks(std::string_view text, bool bit_instructions = true);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text) noexcept;

// Walks the extended grapheme clusters of valid UTF-8 text as the library's
// character break iterator does (UAX #29 on Unicode 15.0, plus its rule that
// keeps Indic consonant + virama + consonant together), on the character
// database's values; ill-formed sequences read as U+FFFD, one per maximal
// subpart.
class GraphemeWalker {
 public:
  explicit GraphemeWalker(std::string_view text);
  // A walk that starts at byte `start` as if the text began there. It finds
  // the same clusters after `start` as a walk from the text's start when the
  // character at `start` begins a cluster and carries no state into the next
  // one: any ASCII character not preceded by a Prepend character does.
  GraphemeWalker(std::string_view text, std::size_t start);
  GraphemeWalker(const GraphemeWalker&) = delete;
  GraphemeWalker& operator=(const GraphemeWalker&) = delete;
  // Next cluster end in bytes after the previous one, or npos at the end.
  std::size_t next();
  // Of the cluster that next() last returned: its code points, and whether
  // every one of them is White_Space.
  std::uint64_t code_points() const { return cps_; }
  bool all_white() const { return white_; }
  // Walks on, starting the code-point count at `cp` for the current
  // position, setting in `ends` the end of every cluster and in
  // `nonwhite_ends` the end of every cluster that is not all White_Space
  // (bit k of word k / 64), until a cluster ends at or past `stop` or the
  // text ends. Returns the code-point offset reached.
  std::uint64_t mark_until(std::uint64_t cp, std::uint64_t stop, std::uint64_t* ends, std::uint64_t* nonwhite_ends);

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // Runs the cluster walk from the current state, `f(end, code_points,
  // all_white)` per cluster until it returns false, and keeps the state.
  template <typename F>
  void walk(F&& f);
  const unsigned char* p_;
  std::size_t n_;
  const void* table_;
  std::size_t pos_ = 0;
  std::uint64_t cps_ = 0;
  bool white_ = true;
  std::uint8_t prev_ = 0;       // Grapheme_Cluster_Break of the last code point
  std::uint8_t emoji_ = 0;      // 1: after ExtPict Extend*, 2: then a ZWJ
  std::uint32_t ri_run_ = 0;    // regional indicators just before pos_
  std::uint8_t conjunct_ = 0;   // consonant (1), then virama (2), of a conjunct
};

// Whether a GraphemeWalker may start at byte `pos` (see its constructor):
// an ASCII character not preceded by a Prepend character.
bool grapheme_restart_at(std::string_view text, std::size_t pos) noexcept;

// Number of extended grapheme clusters.
std::uint64_t count_graphemes(std::string_view text);

// Calls `f(byte_start, byte_end)` for each extended grapheme cluster of
// valid UTF-8 `text`, in order; stops early when `f` returns false.
template <typename F>
void for_each_grapheme(std::string_view text, F&& f) {
  if (text.empty()) return;
  GraphemeWalker w(text);
  std::size_t start = 0;
  for (std::size_t end = w.next(); end != GraphemeWalker::npos; end = w.next()) {
    if (!f(start, end)) return;
    start = end;
  }
}

// One bit per code-point offset 0..n inclusive, set at cluster starts and n.
struct GraphemeBitmap {
  std::vector<std::uint64_t> words;  // n / 64 + 1 words
  std::uint64_t n = 0;
  bool is_boundary(std::uint64_t k) const { return k <= n && ((words[k >> 6] >> (k & 63)) & 1u) != 0; }
};

// `n` must be the code-point length of `text`. With `nonwhite_ends` (n / 64
// + 1 words, zeroed), also sets there the end of every cluster that is not
// all White_Space.
GraphemeBitmap grapheme_boundary_bitmap(std::string_view text, std::uint64_t n,
                                        std::vector<std::uint64_t>* nonwhite_ends = nullptr);

// Merges adjacent spans (end of one == start of the next) whose shared edge
// is not a grapheme boundary.
std::vector<CodepointSpan> merge_spans_at_non_boundaries(std::vector<CodepointSpan> spans,
                                                         const GraphemeBitmap& bitmap);

// Cluster starts whose code-point offset is at most `limit`, with their byte
// offsets, ascending.
struct GraphemeStarts {
  std::vector<std::uint64_t> codepoints;
  std::vector<std::uint64_t> bytes;
};
GraphemeStarts grapheme_starts_upto(std::string_view text, std::uint64_t limit);

// Segment ends (ascending spans) that appear among the ascending
// boundaries `g`, ascending.
std::vector<std::uint64_t> grapheme_safe_ends(const std::vector<CodepointSpan>& segments,
                                              const std::vector<std::uint64_t>& g);

}  // namespace krel
