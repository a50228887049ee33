#pragma once
// UAX #29 word and sentence segmentation (plain rules, no dictionaries), on
// the character database's Word_Break / Sentence_Break properties, with
// offsets in code points; the grapheme cluster count; the `boundary` argument
// of the chunkers.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode/graphemes.h"

namespace krel {

// The unit whose ends are the preferred cut points.
enum class ChunkBoundary { Word, Sentence };

// Exactly "word" or "sentence"; otherwise the ValueError message.
std::expected<ChunkBoundary, std::string> parse_boundary_argument(std::string_view value);

// The end of one segment: its byte offset and its code-point offset.
struct SegmentEnd {
  std::size_t byte = 0;
  std::uint64_t cp = 0;
};

// Walks the word-boundary segments of UTF-8 text (every segment: words,
// whitespace runs, single punctuation marks). Invalid bytes count as one
// character each.
class WordSegmenter {
 public:
  explicit WordSegmenter(std::string_view text) : t_(text) {}
  // Segments from byte `start` (code point `start_cp`) as if the text began
  // there. The ends after `start` are those of the whole text when the
  // character at `start` leaves no context for the rules after it: an ASCII
  // character other than . , ; : ' " (see word_restart_at).
  WordSegmenter(std::string_view text, std::size_t start, std::uint64_t start_cp)
      : t_(text), pos_(start), cp_(start_cp), ascii_(0) {}
  // The end of the next segment; false at the end of the text.
  bool next(SegmentEnd& out) { return next_batch(&out, 1) == 1; }
  // The ends of up to `cap` next segments; 0 at the end of the text.
  std::size_t next_batch(SegmentEnd* out, std::size_t cap);

 private:
  friend std::vector<std::uint64_t> ascii_word_end_bits(std::string_view text);
  friend std::uint64_t ascii_word_end_block(std::string_view text, std::size_t w);
  bool next_ascii(SegmentEnd& out);
  void load_ascii_block(std::size_t base);
  std::string_view t_;
  std::uint64_t block_ = 0;       // ASCII mode: breaks before bytes block_base_ + j
  std::size_t block_base_ = 0;
  bool block_loaded_ = false;
  std::size_t pos_ = 0;
  std::uint64_t cp_ = 0;
  int ascii_ = -1;  // whether the whole text is ASCII, found on first use
  bool have_left_ = false;
  std::uint8_t prev_raw_ = 0;
  std::uint8_t left_ = 0;
  std::uint8_t left2_ = 0;
  std::uint64_t ri_run_ = 0;
  const void* table_ = nullptr;  // the property tables, fetched on first use
  const std::uint32_t* ascii_table_ = nullptr;
  // The character at pos_, decoded by the call that broke before it.
  bool pending_ = false;
  std::uint32_t pending_props_ = 0;
  std::size_t pending_after_ = 0;
};

// Whether a segmenter started at byte `pos` agrees with one started at the
// text's start on every boundary after `pos`.
bool word_restart_at(std::string_view text, std::size_t pos) noexcept;
bool sentence_restart_at(std::string_view text, std::size_t pos) noexcept;

// For ASCII text only: bit k (k = 1..n) set where a word segment ends at
// offset k; text.size() / 64 + 1 words.
std::vector<std::uint64_t> ascii_word_end_bits(std::string_view text);
// Word `w` of that table alone (w <= text.size() / 64).
std::uint64_t ascii_word_end_block(std::string_view text, std::size_t w);

// Walks the sentence segments (trailing spaces stay with their sentence).
class SentenceSegmenter {
 public:
  explicit SentenceSegmenter(std::string_view text) : t_(text) {}
  // As WordSegmenter's: exact after `start` when the character there is an
  // ASCII letter or digit, or a line break (see sentence_restart_at).
  SentenceSegmenter(std::string_view text, std::size_t start, std::uint64_t start_cp)
      : t_(text), pos_(start), cp_(start_cp) {}
  bool next(SegmentEnd& out);
  std::size_t next_batch(SegmentEnd* out, std::size_t cap) {
    std::size_t k = 0;
    while (k < cap && next(out[k])) ++k;
    return k;
  }

 private:
  bool lower_follows(std::size_t pos);
  std::string_view t_;
  std::size_t pos_ = 0;
  std::uint64_t cp_ = 0;
  bool have_left_ = false;
  std::uint8_t prev_raw_ = 0;
  std::uint8_t left_ = 0;
  std::uint8_t left2_ = 0;
  std::uint8_t term_ = 0;       // 0, or the terminator class opening the tail
  bool term_spaces_ = false;    // the tail has reached its spaces
  std::size_t look_stop_ = 0;   // cached lookahead: stop position and answer
  bool look_valid_ = false;
  bool look_lower_ = false;
};

// Calls `f(const SegmentEnd&)` for every segment end, in order.
template <typename Segmenter, typename F>
void for_each_segment_end(Segmenter& seg, F&& f) {
  SegmentEnd buf[256];
  while (const std::size_t k = seg.next_batch(buf, 256))
    for (std::size_t i = 0; i < k; ++i) f(buf[i]);
}

// Segment lists as code-point spans covering the text; empty text, no spans.
std::vector<CodepointSpan> word_bound_offsets(std::string_view text);
std::vector<CodepointSpan> sentence_bound_offsets(std::string_view text);
// The bound list of the kind.
std::vector<CodepointSpan> bound_offsets(std::string_view text, ChunkBoundary kind);

// The same lists held as their end offsets (segment i runs from end i - 1,
// or 0, to end i), in fixed blocks: collecting millions of segments never
// copies what it already holds, and the blocks come back from the allocator
// warm on the next call.
class SegmentEnds {
 public:
  void push(std::uint64_t end) {
    if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kMask + 1));
    blocks_.back()[size_ & kMask] = end;
    ++size_;
  }
  std::size_t size() const { return size_; }
  std::uint64_t operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }

 private:
  static constexpr unsigned kShift = 13;  // 8,192 ends (64 KiB) per block
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
  std::size_t size_ = 0;
};
SegmentEnds word_bound_ends(std::string_view text);
SegmentEnds sentence_bound_ends(std::string_view text);

// Counts from one pass that stores nothing.
std::uint64_t word_count(std::string_view text);
std::uint64_t sentence_count(std::string_view text);
std::uint64_t grapheme_count(std::string_view text);

// White_Space (the Unicode property).
bool is_white_space_cp(char32_t c) noexcept;

// Decodes one code point at `pos` (advancing it); an invalid byte decodes as
// U+FFFD and advances by one.
char32_t decode_at(std::string_view text, std::size_t& pos) noexcept;

}  // namespace krel
