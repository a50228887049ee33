#include "pipeline/converters/span_text_class.h"

#include <cstdint>
#include <cstring>

#include "platform/byte_lanes.h"

namespace pdf_kolim {
namespace {

namespace lanes = platform::lanes;

// 0x80 in each byte equal to `c`, for a word of ASCII bytes only: no byte
// can carry into the next, so three operations do what bytes_equal does
// in six. A word with a high byte gives garbage, which is never read.
inline std::uint64_t ascii_equal(std::uint64_t w, unsigned char c) {
  return ~((w ^ (lanes::kOnes * c)) + lanes::kLow7) & lanes::kHigh;
}

// The 1 to 7 bytes of a short text as one word, zero above them: two
// overlapping loads (or three bytes) instead of a loop per byte, whose
// length-dependent exit the branch predictor keeps missing.
inline std::uint64_t short_word(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (n - 4)));
  }
  const auto b = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return b(0) | (b(n / 2) << (8 * (n / 2))) | (b(n - 1) << (8 * (n - 1)));
}

// `kExact`: NUL and the white-space controls (9 to 13) each have their
// lane. Otherwise one lane marks every byte below 0x20, which most texts
// hold none of; an ASCII text that holds one is read again exactly (in a
// text with a high byte neither flag can be set anyway).
template <bool kExact>
SpanTextClass classify(std::string_view t) {
  // Eight bytes at a time; each lane mask has 0x80 in the bytes it marks.
  // A run that crosses two words is caught by carrying the last byte's
  // mark into the next word's first byte. The lanes assume ASCII: a text
  // with a high byte is neither plain nor collapsed, and its link openings
  // are searched for directly.
  std::uint64_t high = 0, nul = 0, control = 0, low = 0, doubled = 0, link = 0, space_carry = 0, w_carry = 0;
  const auto step = [&](std::uint64_t w, std::uint64_t own) {
    high |= w & lanes::kHigh;
    if constexpr (kExact) {
      // The padding is NUL too: only the text's own bytes count as NUL.
      nul |= ~(w + lanes::kLow7) & lanes::kHigh & own;
      // TAB, LF, VT, FF, CR: 9 to 13.
      control |= (w + lanes::kOnes * (0x80 - 0x09)) & ~(w + lanes::kOnes * (0x80 - 0x0E)) & lanes::kHigh;
    } else {
      // An ASCII byte plus 0x60 reaches 0x80 only from 0x20 on.
      low |= ~(w + lanes::kOnes * 0x60) & lanes::kHigh & own;
    }
    const std::uint64_t space = ascii_equal(w, ' ');
    doubled |= space & ((space << 8) | space_carry);
    space_carry = space >> 56;
    const std::uint64_t ww = ascii_equal(w, 'w');
    link |= ascii_equal(w, '@') | ascii_equal(w, ':') | (ww & ((ww << 8) | w_carry));
    w_carry = ww >> 56;
  };
  const std::size_t n = t.size();
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) step(lanes::load8(t.data() + k), ~std::uint64_t{0});
  if (const std::size_t rest = n - k; rest > 0) {
    // The last eight bytes shifted past the ones already read, or for a
    // shorter text its bytes put together.
    const std::uint64_t w = n >= 8 ? lanes::load8(t.data() + n - 8) >> (8 * (8 - rest)) : short_word(t.data(), n);
    step(w, (std::uint64_t{1} << (8 * rest)) - 1);
  }
  const bool ascii = high == 0;
  if constexpr (!kExact) {
    if (ascii && low != 0) return classify<true>(t);
  }
  const bool plain = ascii && nul == 0;
  const bool collapsed = t.empty() || (ascii && t.front() != ' ' && t.back() != ' ' && control == 0 && doubled == 0);
  // '@', ':' or "ww" is only a hint; the patterns' own openings decide.
  const bool links = (!ascii || link != 0) &&
                     (t.find('@') != std::string_view::npos || t.find("://") != std::string_view::npos ||
                      t.find("www.") != std::string_view::npos);
  return SpanTextClass{static_cast<std::uint8_t>((plain ? SpanTextClass::kPlain : 0) |
                                                 (collapsed ? SpanTextClass::kCollapsed : 0) |
                                                 (links ? SpanTextClass::kLinks : 0))};
}

}  // namespace

SpanTextClass classify_span_text(std::string_view t) { return classify<false>(t); }

}  // namespace pdf_kolim
