#pragma once
// What a candidate column of a page holds: running text, list items, sparse
// labels, table rows, or nothing clear. The column detectors accept a
// gutter only when the two sides hold text that reads as columns.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "pdf_kolim/text_span.h"
#include "platform/byte_lanes.h"
#include "platform/default_init_allocator.h"
#include "platform/float_order.h"

namespace pdf_kolim {

enum class RegionClass : std::uint8_t { Prose = 0, List = 1, Sparse = 2, Tabular = 3, Undetermined = 4 };

// Groups the region's spans into lines and classifies the lines. Every
// index must lie inside `spans`.
RegionClass classify_page_regions(std::span<const TextSpan> spans, std::span<const std::size_t> region);

// What the classes read of one span: its box, and from its text the count
// of characters that are not white space and whether it opens like a list
// marker. A caller that walks the spans anyway takes these as it goes, and
// the classes then read a few words a span instead of the span records.
// Four bytes of count keep an item at 24 bytes: a list of them for every
// span of a large page is written once and read twice.
struct RegionItem {
  Rect box;
  std::uint32_t chars = 0;
  bool marker = false;
};
// The characters of `text` that are not white space, counted over any
// text; text_facts counts short ASCII ones itself.
std::size_t non_space_chars_of_longer(std::string_view text);

// What a measuring walk reads of a span's text once: the item's count and
// marker, and whether the text is under eight ASCII bytes, which most are:
// then `chars` also tells whether the text is blank (none) and whether it
// holds more than one character once trimmed (two or more), as ASCII white
// space is the only white space there.
struct TextFacts {
  std::uint32_t chars;
  bool marker;
  bool short_ascii;
};

// Inline: the walks that take the items call it for every span, and most
// texts are a few ASCII bytes, counted as one word of them.
[[gnu::always_inline]] inline TextFacts text_facts(std::string_view text) {
  namespace lanes = platform::lanes;
  const char* p = text.data();
  const std::size_t size = text.size();
  // "[1", "(2", or one to three digits then "." or ")": each opens with a
  // digit, "[" or "(", one test of the first byte for most texts, which
  // open with none of them.
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto marker = [&](unsigned char first) {
    constexpr std::uint64_t kOpeners = 1 | std::uint64_t{0x3FF} << ('0' - '(') | std::uint64_t{1} << ('[' - '(');
    const unsigned shifted = static_cast<unsigned>(first) - '(';
    if (!(shifted < 64 && (kOpeners >> shifted & 1))) return false;
    if (size >= 2 && (p[0] == '[' || p[0] == '(') && is_digit(p[1])) return true;
    std::size_t digits = 0;
    while (digits < size && is_digit(p[digits])) ++digits;
    return digits >= 1 && digits <= 3 && digits < size && (p[digits] == '.' || p[digits] == ')');
  };
  // A text under eight bytes as one word of its bytes low byte first,
  // zeros above (not white space).
  if constexpr (std::endian::native == std::endian::little) {
    if (size < 8) {
      const std::uint64_t w = lanes::load_up_to8(p, size);
      const auto first = static_cast<unsigned char>(w);
      // Most are a word with no space, told by one class test.
      if (!lanes::any_ascii_white_space_or_high(w)) return {static_cast<std::uint32_t>(size), marker(first), true};
      if ((w & lanes::kHigh) == 0) {
        const auto white = static_cast<std::uint32_t>(lanes::count_marked(lanes::bytes_ascii_white_space(w)));
        return {static_cast<std::uint32_t>(size) - white, marker(first), true};
      }
    }
  }
  // No text holds four thousand million characters; the bound only keeps
  // a count past the range from wrapping.
  const std::size_t chars =
      std::min<std::size_t>(non_space_chars_of_longer(text), std::numeric_limits<std::uint32_t>::max());
  return {static_cast<std::uint32_t>(chars), marker(size == 0 ? 0 : static_cast<unsigned char>(p[0])), false};
}

[[gnu::always_inline]] inline RegionItem region_item(const TextSpan& span) {
  const TextFacts facts = text_facts(span.text);
  return RegionItem{span.bbox, facts.chars, facts.marker};
}

// A region's items taken one at a time, in region order, and then
// classified: a walk that splits a page into sides adds each side's items
// as it meets them. What the lines are built from is kept here as items
// are added, so the classes read no item list again.
class RegionLines {
  // What the lines read of an item. Plain fields, left unset when sized.
  struct Member {
    float x;
    float y;
    float width;
    std::uint32_t chars;
    bool marker;
  };

 public:
  // Room for `capacity` items: a walk adds no more.
  explicit RegionLines(std::size_t capacity) : members_(capacity), heights_(capacity) {}

  // Adds the items of a walk, as a local of it: the running bounds stay out
  // of memory while the lists are written.
  class Writer {
   public:
    [[gnu::always_inline]] void add(const RegionItem& item) {
      const Rect& b = item.box;
      min_x_ = std::min(min_x_, b.x);
      max_right_ = std::max(max_right_, b.x + b.width);
      // Every height is written and only those above zero (neither 0 nor
      // NaN) are kept: no branch and no growth check an item.
      const float height = std::fabs(b.height);
      *height_ = height;
      height_ += height > 0;
      // Whether the items come in top-then-left order, or as runs of one
      // top with the tops falling, told against the item before from the
      // floats themselves: they compare as the ranks the classes sort by,
      // but a NaN, which makes any comparison false, only takes a listing
      // to the sort, whose stable order is the same.
      const float top = b.y, left = b.x;
      if (member_ != first_) {
        sorted_ &= top > top_before_ || (top == top_before_ && left >= left_before_);
        falling_ &= top == top_before_ ? left >= left_before_ : top < top_before_;
      }
      top_before_ = top;
      left_before_ = left;
      *member_++ = {b.x, b.y, b.width, item.chars, item.marker};
    }

   private:
    friend class RegionLines;
    Writer(Member* member, float* height) : member_(member), first_(member), height_(height) {}
    Member* member_;
    Member* first_;
    float* height_;
    float min_x_ = std::numeric_limits<float>::infinity();
    float max_right_ = -std::numeric_limits<float>::infinity();
    bool sorted_ = true, falling_ = true;
    float top_before_ = 0, left_before_ = 0;
  };
  Writer writer() { return Writer(members_.data(), heights_.data()); }
  // Keeps what the writer added, at most `capacity` items.
  void take(const Writer& written);
  // The items kept (before take, the room for them).
  std::size_t size() const { return members_.size(); }
  // The least and greatest y of the items kept, before they are classified
  // (infinite and minus infinite when none, NaN ignored): read off the ends
  // of a listing in order, else taken in a walk. Ends read off may differ
  // from the walk's in a zero's sign alone.
  struct YRange {
    float low;
    float high;
  };
  YRange y_range() const;

  // The class of the items added; reorders what was kept.
  RegionClass classify();

 private:
  platform::UnsetVector<Member> members_;
  platform::UnsetVector<float> heights_;
  float min_x_ = 0, max_right_ = 0;
  bool sorted_ = true, falling_ = true;
};

// classify_page_regions over the items of the region's spans, in region order.
RegionClass classify_region_items(std::span<const RegionItem> region);
// classify_region_items over the items at `positions` (rising), read in
// place. Four-byte positions halve the lists a split of a large page
// writes for its sides.
RegionClass classify_region_members(std::span<const RegionItem> items, std::span<const std::uint32_t> positions);

}  // namespace pdf_kolim
