#pragma once
// The cut tables of the character chunkers, one bit per code-point offset
// 0..n: grapheme cluster boundaries, ends of clusters that are not all
// White_Space, and word and sentence segment ends that are also cluster
// boundaries. A chunker asks about a few offsets near each chunk's end, so
// the bits are worked out 64 offsets at a time, on first use, by segmenters
// started at the nearest earlier position where a fresh start agrees with a
// walk from the text's start (ASCII text needs no walk for its cluster and
// word bits: each block of 64 is read on its own). Every bit read is the bit
// a whole-text pass gives.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace krel {

class BoundaryTables {
 public:
  enum Table { kGrapheme, kNonWhiteEnd, kWordCut, kSentenceCut };
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // `text` must be valid UTF-8; it is read once here (its length in code
  // points and where each block of 64 starts).
  explicit BoundaryTables(std::string_view text);
  ~BoundaryTables();
  BoundaryTables(const BoundaryTables&) = delete;
  BoundaryTables& operator=(const BoundaryTables&) = delete;

  std::uint64_t size() const { return n_; }
  bool ascii() const { return ascii_; }
  // The bits of offsets 64 * w .. 64 * w + 63 (w <= n / 64).
  std::uint64_t bits(Table t, std::size_t w);
  bool test(Table t, std::uint64_t k) { return k <= n_ && ((bits(t, k >> 6) >> (k & 63)) & 1u) != 0; }
  // The highest set offset x with lo < x <= min(hi, n), or kNone.
  std::uint64_t highest_in(Table t, std::uint64_t lo, std::uint64_t hi);
  // The highest set offset at or below min(x, n), or kNone.
  std::uint64_t highest_at_or_below(Table t, std::uint64_t x);
  // The largest cluster boundary at or before min(limit, n); when that is
  // not past `floor`, the smallest one past `floor` (floor < n).
  std::uint64_t snap_to_grapheme(std::uint64_t floor, std::uint64_t limit);

 private:
  struct Passes;
  void ensure_clusters_and_words(std::size_t w);
  void fill_ascii_block(std::size_t w);
  void ensure_sentences(std::size_t w);

  std::string_view text_;
  std::uint64_t n_;
  bool ascii_;
  std::vector<std::uint64_t> block_byte_;  // byte offset of code point 64 * w
  std::vector<std::uint64_t> grapheme_, nonwhite_, word_, sentence_;
  std::vector<std::uint8_t> known_gw_, known_s_;  // per 64-offset word: bits final
  std::unique_ptr<Passes> passes_;
};

}  // namespace krel
