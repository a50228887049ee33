#pragma once
// A word built from its characters: their text, the union of their boxes,
// their mean size, the most frequent font and the flags they share.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// The box and mean size a word takes from its characters' boxes and
// sizes, added in the word's order; a NaN coordinate on one side yields
// the other side's value.
class WordExtent {
 public:
  void add(const Rect& b, float size) {
    if (count_ == 0) {
      x0_ = b.x, y0_ = b.y, x1_ = b.x + b.width, y1_ = b.y + b.height;
    }
    x0_ = low(x0_, b.x);
    y0_ = low(y0_, b.y);
    x1_ = high(x1_, b.x + b.width);
    y1_ = high(y1_, b.y + b.height);
    size_sum_ += size;
    ++count_;
  }
  // What add gives for `count` boxes of one row [y, y + height], none
  // with a NaN edge, whose left edges never step back: `x0` the first
  // left edge, `x1` the greatest right edge, `size_sum` the sizes summed in
  // their order.
  static WordExtent of_row(float x0, float x1, float y, float height, float size_sum, std::size_t count) {
    WordExtent e;
    e.x0_ = x0, e.y0_ = y, e.x1_ = x1, e.y1_ = y + height;
    e.size_sum_ = size_sum;
    e.count_ = static_cast<std::uint32_t>(count);
    return e;
  }
  Rect box() const { return Rect{x0_, y0_, x1_ - x0_, y1_ - y0_}; }
  float mean_size() const { return size_sum_ / static_cast<float>(count_); }
  // of_row(x0, x1, y, height, ...).box().
  static Rect row_box(float x0, float x1, float y, float height) { return Rect{x0, y, x1 - x0, (y + height) - y}; }
  // mean_size() of `count` (at least one) sizes, each `size`, summed in
  // order. Up to eight of a size whose significand ends in three zero bits,
  // as most sizes a document sets do (10, 10.5, 2.5), sum exactly, and
  // their mean is the size again: neither the adds, one after another, nor
  // the divide are needed.
  static float mean_of_repeated(float size, std::size_t count) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(size) & 0x7FFFFFFFu;
    // Not zero (the sum starts at +0), nor so large that eight overflow.
    if (count <= 8 && (magnitude & 7) == 0 && magnitude - 1 < 0x7C000000u - 1) return size;
    float sum = 0;
    for (std::size_t k = 0; k < count; ++k) sum += size;
    return sum / static_cast<float>(count);
  }

 private:
  static float low(float a, float b) { return b < a || a != a ? b : a; }
  static float high(float a, float b) { return b > a || a != a ? b : a; }
  float x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  float size_sum_ = 0;
  // A word's glyphs, far fewer than 2^32: four bytes keep the extent, which
  // a page keeps for every word, at six words.
  std::uint32_t count_ = 0;
};

// The characters are taken over, in the given order; `sequence` is 0. An
// empty list is an internal fault ("Cannot create TextBlock from empty
// chars"): every caller builds words from non-empty groups.
Word text_block_from_chars(std::vector<TextChar> chars);
// text_block_from_chars for characters cut from `span` alone (its font
// name, size, id, rotation and flags in every one), which reads only their
// boxes and code points; `sequence` is the span's.
Word text_block_from_span_chars(const TextSpan& span, std::vector<TextChar> chars);
// The same when the caller has already taken the characters' box and mean
// size (their WordExtent's box() and mean_size()).
Word text_block_from_span_chars(const TextSpan& span, std::vector<TextChar> chars, const Rect& bbox, float font_size);
// `other` appended to `into` without a separator: boxes united, the font
// size averaged by character counts, the font of the side with more
// characters (`into` on a tie), the mcid kept only when both agree, the
// flags or-ed, text and characters appended.
void merge_text_block(Word& into, Word&& other);

}  // namespace pdf_kolim
