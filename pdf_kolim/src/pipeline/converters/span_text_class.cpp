#include "pipeline/converters/span_text_class.h"

#include <cstdint>

#include "platform/byte_lanes.h"

namespace pdf_kolim {

SpanTextClass classify_span_text(std::string_view t) {
  namespace lanes = platform::lanes;
  // Eight bytes at a time; each lane mask has 0x80 in the bytes it marks.
  // A run that crosses two words is caught by carrying the last byte's
  // mark into the next word's first byte.
  std::uint64_t bad = 0, doubled = 0, link = 0, space_carry = 0, w_carry = 0;
  std::size_t k = 0;
  for (; t.size() - k >= 8; k += 8) {
    const std::uint64_t w = lanes::load8(t.data() + k);
    const std::uint64_t space = lanes::bytes_equal(w, ' ');
    bad |= (w & lanes::kHigh) | (lanes::bytes_ascii_white_space(w) & ~space);
    doubled |= space & ((space << 8) | space_carry);
    space_carry = space >> 56;
    const std::uint64_t ww = lanes::bytes_equal(w, 'w');
    link |= lanes::bytes_equal(w, '@') | lanes::bytes_equal(w, ':') | (ww & ((ww << 8) | w_carry));
    w_carry = ww >> 56;
  }
  bool prev_space = space_carry != 0, prev_w = w_carry != 0;
  for (; k < t.size(); ++k) {
    const auto b = static_cast<unsigned char>(t[k]);
    if (b >= 0x80 || (b >= 9 && b <= 13)) bad = 1;
    if (b == ' ' && prev_space) doubled = 1;
    if (b == '@' || b == ':' || (b == 'w' && prev_w)) link = 1;
    prev_space = b == ' ';
    prev_w = b == 'w';
  }
  SpanTextClass out;
  out.collapsed_ascii = t.empty() || (t.front() != ' ' && t.back() != ' ' && bad == 0 && doubled == 0);
  // '@', ':' or "ww" is only a hint; the patterns' own openings decide.
  out.link_chars = link != 0 && (t.find('@') != std::string_view::npos || t.find("://") != std::string_view::npos ||
                                 t.find("www.") != std::string_view::npos);
  return out;
}

}  // namespace pdf_kolim
