#include "pipeline/reading_order/xycut/page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "layout/span_compare.h"
#include "pipeline/reading_order/xycut/key_order.h"
#include "pipeline/reading_order/xycut/line_map.h"
#include "platform/byte_lanes.h"
#include "platform/float_order.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim::xycut {

// A free block a thread keeps between pages. A page takes it whole, so
// that no two pages and no two threads ever share it, and gives its block
// to the store of the thread that lets the page go, where it is larger
// than the one kept there.
struct FactsStore {
  // A block larger than this is let go.
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
  void* data = nullptr;
  std::size_t bytes = 0;
  ~FactsStore() { ::operator delete(data); }
};

namespace {

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return platform::unicode::is_alphabetic(c);
}

// 0x80 in each byte of an all-ASCII word that is an ASCII letter.
std::uint64_t ascii_letter_bytes(std::uint64_t w) {
  using namespace platform::lanes;
  const std::uint64_t lower = w | (kOnes * 0x20);  // stays below 0x80, so no carry crosses a byte
  return (lower + kOnes * (0x80 - 'a')) & ~(lower + kOnes * (0x80 - 'z' - 1)) & kHigh;
}

// 0x80 in each byte of an all-ASCII word that is at most a space (every
// blank among them), 0 elsewhere: a byte from 0x21 up carries into its top bit.
std::uint64_t ascii_bytes_up_to_space(std::uint64_t w) {
  using namespace platform::lanes;
  return ~(w + kOnes * (0x80 - 0x21)) & kHigh;
}

// The `n` < 8 bytes at `p` in order in a zeroed word, from reads that
// stay inside them: two overlapping four-byte reads, or three single bytes.
// Selects, not a branch per piece: text lengths vary span by span. Inlined
// into the page's pass, where most texts are this short: the call cost a
// third of the load.
[[gnu::always_inline]] inline std::uint64_t load_short(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    // high ends at byte n: its top n - 4 bytes are bytes 4..n.
    return low | (static_cast<std::uint64_t>(high) >> (8 * (8 - n))) << 32;
  }
  if (n == 0) return 0;
  // Bytes 0, n / 2 and n - 1 are 0, 1, 2 for three bytes; the repeats of
  // shorter texts are masked off.
  const std::uint64_t a = static_cast<unsigned char>(p[0]);
  const std::uint64_t b = static_cast<unsigned char>(p[n / 2]);
  const std::uint64_t c = static_cast<unsigned char>(p[n - 1]);
  return a | (b << 8 & -static_cast<std::uint64_t>(n >= 2)) | (c << 16 & -static_cast<std::uint64_t>(n == 3));
}

// count_text of any text: a word of eight ASCII bytes or one character at
// a time.
TextCounts count_text_in_steps(std::string_view text) {
  using namespace platform::lanes;
  TextCounts counts;
  for (std::size_t pos = 0; pos < text.size();) {
    // Eight ASCII bytes at once: each is one character. A shorter tail is
    // read into a zeroed word; a zero byte is neither blank nor a letter.
    const std::size_t take = std::min<std::size_t>(text.size() - pos, 8);
    const std::uint64_t w = take == 8 ? load8(text.data() + pos) : load_short(text.data() + pos, take);
    if ((w & kHigh) == 0) {
      counts.chars += take;
      // One 0x80 per blank byte: a multiply adds the eight flags up.
      counts.non_blank += take - (((bytes_ascii_white_space(w) >> 7) * kOnes) >> 56);
      if (!counts.has_letter && ascii_letter_bytes(w) != 0) counts.has_letter = true;
      pos += take;
      continue;
    }
    // ASCII bytes are whole characters: no decoding for them.
    const auto b = static_cast<unsigned char>(text[pos]);
    const char32_t c = b < 0x80 ? (++pos, char32_t{b}) : platform::utf8::next_code_point(text, pos);
    ++counts.chars;
    if (!is_white_space(c)) ++counts.non_blank;
    if (!counts.has_letter && is_letter(c)) counts.has_letter = true;
  }
  return counts;
}

// count_text, inlined into the page's pass over its spans: the call and
// its saved registers cost about a fifth of a short text's count.
[[gnu::always_inline]] inline TextCounts count_text_inline(std::string_view text) {
  using namespace platform::lanes;
  TextCounts counts;
  const std::size_t n = text.size();
  if (n <= 16) {
    // Most span texts are a short word: one or two words read without the
    // loop. Zero bytes past the text are neither blank nor letters.
    const char* p = text.data();
    // Most words hold no byte up to a space, which one test shows: their
    // blanks are not counted.
    std::uint64_t blank = 0;
    std::uint64_t letters;
    if (n >= 8) {
      const std::uint64_t first = load8(p);
      // Bytes n - 8 .. n: every byte past the first eight among them.
      const std::uint64_t last = load8(p + n - 8);
      if (((first | last) & kHigh) != 0) return count_text_in_steps(text);
      // Most words show a letter in their first eight bytes.
      letters = ascii_letter_bytes(first);
      if (letters == 0) letters = ascii_letter_bytes(last);
      if ((ascii_bytes_up_to_space(first) | ascii_bytes_up_to_space(last)) != 0) {
        // Bytes 8..n are the top n - 8 of `last` (none for eight bytes:
        // the shift is taken mod 64 and the word dropped).
        const std::uint64_t second = (last >> ((8 * (16 - n)) & 63)) & -static_cast<std::uint64_t>(n > 8);
        // Two flags a byte at most: the multiply still adds them all up.
        blank = (bytes_ascii_white_space(first) >> 7) + (bytes_ascii_white_space(second) >> 7);
      }
    } else {
      const std::uint64_t first = load_short(p, n);
      if ((first & kHigh) != 0) return count_text_in_steps(text);
      letters = ascii_letter_bytes(first);
      // The zeros past the text are up to a space too: left out.
      const std::uint64_t text_bytes = (std::uint64_t{1} << (8 * n)) - 1;
      if ((ascii_bytes_up_to_space(first) & text_bytes) != 0) blank = bytes_ascii_white_space(first) >> 7;
    }
    counts.chars = n;
    counts.non_blank = n - ((blank * kOnes) >> 56);
    counts.has_letter = letters != 0;
    return counts;
  }
  return count_text_in_steps(text);
}

thread_local FactsStore t_facts_store;

#if defined(__SSE2__)
// platform::f32_nan_greatest_rank of each lane.
__m128i nan_greatest_ranks(__m128 v) {
  const __m128i bits = _mm_castps_si128(_mm_add_ps(v, _mm_setzero_ps()));  // -0 becomes +0
  const __m128i flip = _mm_or_si128(_mm_srai_epi32(bits, 31), _mm_set1_epi32(std::bit_cast<std::int32_t>(0x80000000u)));
  return _mm_or_si128(_mm_xor_si128(bits, flip), _mm_castps_si128(_mm_cmpunord_ps(v, v)));
}

// The running bound `step` (least_of or greatest_of) of values 0, 1, ... in
// page order, from the bounds of lanes that each took every fourth value.
// Lanes' bounds that are equal have the same bits, but for zeros: their
// sign is that of the first zero in page order.
template <typename Step, typename Value>
float lanes_bound(__m128 lanes, Step step, Value value) {
  alignas(16) float bound[4];
  _mm_store_ps(bound, lanes);
  const float combined = step(step(step(bound[0], bound[1]), bound[2]), bound[3]);
  if (combined != 0.0f) return combined;
  std::size_t i = 0;
  while (value(i) != 0.0f) ++i;
  return value(i);
}
#endif

}  // namespace

TextCounts count_text(std::string_view text) { return count_text_inline(text); }

void XYCutPage::ReleaseFacts::operator()(Facts* facts) const {
  FactsStore& store = t_facts_store;
  if (room > FactsStore::kKeptBytes || room <= store.bytes) return ::operator delete(facts);
  ::operator delete(store.data);
  store.data = facts;
  store.bytes = room;
}

XYCutPage::XYCutPage(std::span<const TextSpan> spans, std::uint64_t cell_budget)
    : spans_(spans), budget_(cell_budget), left_(cell_budget) {
  // Each field is stored straight into its entry: a record built aside
  // and copied in is reloaded in wider pieces than it was stored in,
  // which stalls the copy about once a field group.
  // Facts is an aggregate, so the storage holds its entries as allocated.
  // The page's other lists follow the facts in the same storage.
  const std::size_t n = spans.size();
  const std::size_t bytes = n * (sizeof(Facts) + 2 * sizeof(std::size_t) + 3 * sizeof(std::uint32_t) + 1);
  FactsStore& store = t_facts_store;
  if (store.data != nullptr && store.bytes >= bytes) {
    facts_ = std::unique_ptr<Facts[], ReleaseFacts>(static_cast<Facts*>(store.data), ReleaseFacts{store.bytes});
    store.data = nullptr;
    store.bytes = 0;
  } else {
    facts_ = std::unique_ptr<Facts[], ReleaseFacts>(static_cast<Facts*>(::operator new(bytes)), ReleaseFacts{bytes});
  }
  Facts* const facts = facts_.get();
  places_ = reinterpret_cast<std::size_t*>(facts + n);
  place_room_ = places_ + n;
  line_keys_ = reinterpret_cast<std::uint32_t*>(place_room_ + n);
  row_bands_ = reinterpret_cast<std::int32_t*>(line_keys_ + n);
  band_keys_ = reinterpret_cast<std::uint32_t*>(row_bands_ + n);
  byte_room_ = reinterpret_cast<std::uint8_t*>(band_keys_ + n);
  std::size_t* const places = places_;
  float least_x = std::numeric_limits<float>::infinity();
  float greatest_right = -std::numeric_limits<float>::infinity();
  VerticalExtent heights{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  // The counts of span k, stored, and the character count the estimated
  // end takes.
  const auto count = [&](std::size_t k) __attribute__((always_inline)) {
    const TextCounts counted = count_text_inline(spans[k].text);
    Facts& f = facts[k];
    f.non_blank = counted.non_blank;
    f.chars = counted.chars;
    places[k] = k;
    f.placement.font_size = spans[k].font_size;
    f.placement.rotation_degrees = spans[k].rotation_degrees;
    return counted;
  };
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four spans at a time: each lane takes its spans as the one-by-one
  // steps below take them, and the lanes' running bounds are the bounds of
  // their spans in page order.
  const __m128 few_chars_width = _mm_set1_ps(2.5f);
  const __m128 char_width_of_size = _mm_set1_ps(0.45f);
  __m128 lane_least_x = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 lane_least_y = lane_least_x;
  __m128 lane_greatest_right = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  __m128 lane_greatest_top = lane_greatest_right;
  for (; k + 4 <= n; k += 4) {
    // Counts below 2^31 convert four at a time, as the one-by-one
    // conversion of the count as a 64-bit integer would.
    // Lanes built from registers: a block read back from four narrower
    // stores would stall on each.
    std::int32_t non_blank[4];
    std::int32_t letters[4];
    std::uint64_t wide = 0;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
      const TextCounts counted = count(k + j);
      non_blank[j] = static_cast<std::int32_t>(counted.non_blank);
      wide |= counted.non_blank;
      letters[j] = counted.has_letter;
    }
    __m128 char_counts;
    if (wide >> 31 == 0) {
      // max(count, 1): a zero count takes one more.
      const __m128i counts = _mm_setr_epi32(non_blank[0], non_blank[1], non_blank[2], non_blank[3]);
      char_counts = _mm_cvtepi32_ps(_mm_sub_epi32(counts, _mm_cmpeq_epi32(counts, _mm_setzero_si128())));
    } else {
      alignas(16) float wide_counts[4];
      for (std::size_t j = 0; j < 4; ++j) {
        wide_counts[j] = static_cast<float>(static_cast<std::int64_t>(std::max<std::uint64_t>(facts[k + j].non_blank, 1)));
      }
      char_counts = _mm_load_ps(wide_counts);
    }
    __m128 b0 = _mm_loadu_ps(&spans[k].bbox.x);
    __m128 b1 = _mm_loadu_ps(&spans[k + 1].bbox.x);
    __m128 b2 = _mm_loadu_ps(&spans[k + 2].bbox.x);
    __m128 b3 = _mm_loadu_ps(&spans[k + 3].bbox.x);
    _mm_storeu_ps(&facts[k].placement.bbox.x, b0);
    _mm_storeu_ps(&facts[k + 1].placement.bbox.x, b1);
    _mm_storeu_ps(&facts[k + 2].placement.bbox.x, b2);
    _mm_storeu_ps(&facts[k + 3].placement.bbox.x, b3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    const __m128 x = b0;
    const __m128 y = b1;
    const __m128 right = _mm_add_ps(x, b2);
    __m128 top = _mm_add_ps(y, b3);
    const __m128 size = _mm_setr_ps(spans[k].font_size, spans[k + 1].font_size, spans[k + 2].font_size,
                                    spans[k + 3].font_size);
    // greatest_of(2.5, 0.45 x size): maxps keeps its second operand
    // unless the first is greater, NaN included.
    const __m128 per_char = _mm_max_ps(_mm_mul_ps(char_width_of_size, size), few_chars_width);
    const __m128 estimated = _mm_add_ps(x, _mm_mul_ps(char_counts, per_char));
    // min_of(estimated, right): right where it is less, or where only the
    // estimate is NaN; else the estimate, bits and all.
    const __m128 take_right = _mm_and_ps(_mm_cmpnge_ps(right, estimated), _mm_cmpord_ps(right, right));
    const __m128 text_end = _mm_or_ps(_mm_and_ps(take_right, right), _mm_andnot_ps(take_right, estimated));
    lane_least_x = _mm_min_ps(x, lane_least_x);
    lane_least_y = _mm_min_ps(y, lane_least_y);
    lane_greatest_right = _mm_max_ps(right, lane_greatest_right);
    lane_greatest_top = _mm_max_ps(top, lane_greatest_top);
    alignas(16) std::uint32_t ranks[4];
    alignas(16) float ends[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ranks), nan_greatest_ranks(x));
    _mm_store_ps(ends, text_end);
    // Right edge, top, y and the letter flag of each span, one store: the
    // flag's lane is 0 or 1, its padding zero.
    __m128 with_y = y;
    __m128 flags = _mm_castsi128_ps(_mm_setr_epi32(letters[0], letters[1], letters[2], letters[3]));
    __m128 edges = right;
    _MM_TRANSPOSE4_PS(edges, top, with_y, flags);
    _mm_storeu_ps(&facts[k].right, edges);
    _mm_storeu_ps(&facts[k + 1].right, top);
    _mm_storeu_ps(&facts[k + 2].right, with_y);
    _mm_storeu_ps(&facts[k + 3].right, flags);
    for (std::size_t j = 0; j < 4; ++j) {
      facts[k + j].placement.x_rank = ranks[j];
      facts[k + j].text_end = ends[j];
    }
  }
  if (k != 0) {
    least_x = lanes_bound(lane_least_x, least_of, [&](std::size_t i) { return facts[i].placement.bbox.x; });
    heights.y_min = lanes_bound(lane_least_y, least_of, [&](std::size_t i) { return facts[i].y; });
    greatest_right = lanes_bound(lane_greatest_right, greatest_of, [&](std::size_t i) { return facts[i].right; });
    heights.y_max = lanes_bound(lane_greatest_top, greatest_of, [&](std::size_t i) { return facts[i].top; });
  }
#endif
  for (; k < n; ++k) {
    const TextCounts counted = count(k);
    Facts& f = facts[k];
    f.has_letter = counted.has_letter;
    const Rect& b = spans[k].bbox;
    const float right = b.x + b.width;
    const float top = b.y + b.height;
    const float estimated = estimated_text_end(b, spans[k].font_size, std::max<std::uint64_t>(counted.non_blank, 1));
    f.placement.bbox = b;
    least_x = least_of(least_x, b.x);
    greatest_right = greatest_of(greatest_right, right);
    heights.y_min = least_of(heights.y_min, b.y);
    heights.y_max = greatest_of(heights.y_max, top);
    f.placement.x_rank = platform::f32_nan_greatest_rank(b.x);
    f.right = right;
    f.top = top;
    f.y = b.y;
    f.text_end = min_of(estimated, right);
  }
  least_x_ = least_x;
  greatest_right_ = greatest_right;
  vertical_extent_ = heights;
  fill_line_keys();
}

void XYCutPage::fill_line_keys() {
  const Facts* const facts = facts_.get();
  std::uint32_t* const keys = line_keys_;
  const std::size_t n = spans_.size();
  constexpr std::uint32_t kFlip = 0x8000'0000u;
  std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t greatest = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Four at a time: below 2^23 line_key rounds by an add and a truncation,
  // which the lanes take as the scalar steps do; a block with a key past
  // that (or NaN) takes the four one by one. Out of the facts' pass, whose
  // values the rounding's library call left in memory. The rounding keeps
  // the order of its values, so the keys' bounds of such blocks are those
  // of the least and greatest y, rounded once.
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 below = _mm_set1_ps(platform::kWholeFloatsFrom);
  const __m128 near_half = _mm_set1_ps(platform::kNearHalf);
  const __m128i flip = _mm_set1_epi32(std::bit_cast<std::int32_t>(kFlip));
  __m128 low = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 high = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  bool rounded_blocks = false;
  for (; k + 4 <= n; k += 4) {
    const __m128 y = _mm_setr_ps(facts[k].y, facts[k + 1].y, facts[k + 2].y, facts[k + 3].y);
    __m128i key;
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, y), below)) == 0xF) {
      key = _mm_cvttps_epi32(_mm_add_ps(y, _mm_or_ps(near_half, _mm_and_ps(sign, y))));
      low = _mm_min_ps(low, y);
      high = _mm_max_ps(high, y);
      rounded_blocks = true;
    } else {
      alignas(16) std::uint32_t far[4];
      for (std::size_t j = 0; j < 4; ++j) {
        far[j] = static_cast<std::uint32_t>(line_key(facts[k + j].y));
        least = std::min(least, far[j] ^ kFlip);
        greatest = std::max(greatest, far[j] ^ kFlip);
      }
      key = _mm_load_si128(reinterpret_cast<const __m128i*>(far));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + k), _mm_xor_si128(key, flip));
  }
  if (rounded_blocks) {
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    const float least_y = std::min({lows[0], lows[1], lows[2], lows[3]});
    const float greatest_y = std::max({highs[0], highs[1], highs[2], highs[3]});
    least = std::min(least, static_cast<std::uint32_t>(line_key(least_y)) ^ kFlip);
    greatest = std::max(greatest, static_cast<std::uint32_t>(line_key(greatest_y)) ^ kFlip);
  }
#endif
  for (; k < n; ++k) {
    const std::uint32_t key = static_cast<std::uint32_t>(line_key(facts[k].y)) ^ kFlip;
    keys[k] = key;
    least = std::min(least, key);
    greatest = std::max(greatest, key);
  }
  least_key_ = least;
  greatest_key_ = greatest;
}

void XYCutPage::fill_row_bands() const {
  const std::size_t n = spans_.size();
  if (n == 0) {
    bands_filled_ = true;
    return;
  }
  // Bands with their sign bits flipped order as unsigned keys; each span's
  // rank counts the distinct bands below its own.
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t band = row_band(facts_[k].placement.bbox.y);
    row_bands_[k] = band;
    band_keys_[k] = static_cast<std::uint32_t>(band) ^ 0x8000'0000u;
  }
  band_ranks_ = ranks_by_key({band_keys_, n}, band_count_);
  // Only once the ranks stand: an allocation that fails leaves them unfilled.
  bands_filled_ = true;
}

bool XYCutPage::charge(std::uint64_t cells) {
  if (spent_) return false;
  if (cells <= left_) {
    left_ -= cells;
    return true;
  }
  spent_ = true;
  note_warning();
  LOG_WARN(kLogTarget, "XY-cut: projection budget of {} cells spent, remaining regions are read as single blocks",
           budget_);
  return false;
}

}  // namespace pdf_kolim::xycut
