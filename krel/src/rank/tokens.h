#pragma once
// Word tokens shared by the ranking operations: UAX #29 word segments that
// are not all White_Space, as given, lowercased as a string (final sigma
// included), or lowercased character by character and put in NFC; the
// per-process keyed hash of string-keyed tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode/segment.h"

namespace krel {

// Full lowercase mapping of a string (root locale, final-sigma rule).
// Appends to `out`.
void append_lowercase(std::string& out, std::string_view text);
// Each character by its own full lowercase mapping, without the
// final-sigma context. Appends to `out`.
void append_lowercase_per_char(std::string& out, std::string_view text);
// Per-character lowercase, then NFC (the near-duplicate folding).
std::string normalize_for_near_dup(std::string_view text);

// Whether every character of the segment is White_Space.
bool all_white_space(std::string_view segment) noexcept;

// The word segments of a text that hold a non-White_Space character, as
// slices of the text (`next_non_whitespace_word`).
class NonWhitespaceWords {
 public:
  explicit NonWhitespaceWords(std::string_view text);
  bool next(std::string_view& word);

 private:
  bool next_ascii(std::string_view& word);
  std::string_view text_;
  WordSegmenter seg_;
  std::size_t start_ = 0;
  SegmentEnd ends_[64];
  std::size_t have_ = 0, at_ = 0;
  // ASCII text: the segment ends as bits over the whole text.
  bool ascii_ = false;
  std::vector<std::uint64_t> end_bits_;
  std::size_t bit_word_ = 0;
  std::uint64_t pending_bits_ = 0;
};

// Those words lowercased as strings (`next_lowercase_word`); the view
// points into the text when lowercasing changed nothing, else into an
// internal buffer valid until the next call.
class LowercaseWords {
 public:
  explicit LowercaseWords(std::string_view text) : words_(text) {}
  bool next(std::string_view& token);

 private:
  NonWhitespaceWords words_;
  std::string buf_;
};

// Those words lowercased per character and put in NFC (`next_normalized_word`).
class NormalizedWords {
 public:
  explicit NormalizedWords(std::string_view text) : words_(text) {}
  bool next(std::string_view& token);

 private:
  NonWhitespaceWords words_;
  std::string buf_;
};

// Non-whitespace word segments of the text, counting no further than `cap`.
std::uint64_t count_word_tokens_capped(std::string_view text, std::uint64_t cap);

// Hasher of string-keyed internal tables: XXH3 under a per-process random
// seed (no output depends on table order).
struct TokenHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};

}  // namespace krel
