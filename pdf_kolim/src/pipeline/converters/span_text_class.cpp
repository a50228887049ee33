#include "pipeline/converters/span_text_class.h"

#include <cstdint>

#include "platform/byte_lanes.h"

namespace pdf_kolim {

SpanTextClass classify_span_text(std::string_view t) {
  namespace lanes = platform::lanes;
  // Eight bytes at a time; each lane mask has 0x80 in the bytes it marks.
  // A run that crosses two words is caught by carrying the last byte's
  // mark into the next word's first byte.
  std::uint64_t high = 0, nul = 0, bad = 0, doubled = 0, link = 0, space_carry = 0, w_carry = 0;
  for (std::size_t k = 0; k < t.size(); k += 8) {
    // The last word is padded with NUL bytes, which no mask marks: the last
    // eight bytes shifted past the ones already read, or for a shorter text
    // its bytes put together (a copy into a padded word would stall the load).
    const std::size_t rest = t.size() - k;
    std::uint64_t w = 0;
    if (rest >= 8) {
      w = lanes::load8(t.data() + k);
    } else if (t.size() >= 8) {
      w = lanes::load8(t.data() + t.size() - 8) >> (8 * (8 - rest));
    } else {
      for (std::size_t i = rest; i-- > 0;) w = (w << 8) | static_cast<unsigned char>(t[k + i]);
    }
    // The padding is NUL too: only the text's own bytes count as NUL.
    const std::uint64_t own = rest >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * rest)) - 1;
    high |= w & lanes::kHigh;
    nul |= lanes::bytes_equal(w, 0) & own;
    const std::uint64_t space = lanes::bytes_equal(w, ' ');
    bad |= (lanes::bytes_ascii_white_space(w) & ~space);
    doubled |= space & ((space << 8) | space_carry);
    space_carry = space >> 56;
    const std::uint64_t ww = lanes::bytes_equal(w, 'w');
    link |= lanes::bytes_equal(w, '@') | lanes::bytes_equal(w, ':') | (ww & ((ww << 8) | w_carry));
    w_carry = ww >> 56;
  }
  const bool plain = high == 0 && nul == 0;
  const bool collapsed = t.empty() || (t.front() != ' ' && t.back() != ' ' && high == 0 && bad == 0 && doubled == 0);
  // '@', ':' or "ww" is only a hint; the patterns' own openings decide.
  const bool links = link != 0 && (t.find('@') != std::string_view::npos || t.find("://") != std::string_view::npos ||
                                   t.find("www.") != std::string_view::npos);
  return SpanTextClass{static_cast<std::uint8_t>((plain ? SpanTextClass::kPlain : 0) |
                                                 (collapsed ? SpanTextClass::kCollapsed : 0) |
                                                 (links ? SpanTextClass::kLinks : 0))};
}

}  // namespace pdf_kolim
