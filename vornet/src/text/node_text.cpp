#include "text/node_text.h"

#include <cstdint>
#include <cstring>

#include "platform/byte_lanes.h"
#include "platform/html_unescape.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace vornet {

CowText decode_node_text(std::string_view raw) {
  // An empty view may carry a null pointer, which memchr must not see.
  if (raw.empty()) return CowText::borrowed(raw);
  const bool valid = platform::utf8::is_valid(raw);
  const bool has_ref = std::memchr(raw.data(), '&', raw.size()) != nullptr;
  if (valid && !has_ref) return CowText::borrowed(raw);
  std::string text = valid ? std::string(raw) : platform::utf8::decode_lossy(raw);
  if (has_ref)
    if (auto decoded = platform::html::html_unescape_unlimited(text)) text = std::move(*decoded);
  return CowText::owned(std::move(text));
}

void append_node_text(std::string& out, std::string_view raw) {
  if (raw.empty()) return;
  if (std::memchr(raw.data(), '&', raw.size()) == nullptr) {
    platform::utf8::append_lossy(out, raw);
    return;
  }
  out.append(decode_node_text(raw).view());
}

bool is_unicode_blank(std::string_view raw) {
  std::size_t i = 0;
  // Indentation runs are long: eight ASCII bytes a step, each a space or
  // one of TAB, LF, VT, FF, CR (9 to 13); a word with anything else is read
  // byte by byte below.
  namespace lanes = platform::lanes;
  while (i + 8 <= raw.size() && lanes::bytes_ascii_white_space(lanes::load8(raw.data() + i)) == lanes::kHigh) i += 8;
  while (i < raw.size()) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (!(c == ' ' || (c >= 0x09 && c <= 0x0D))) return false;
      ++i;
      continue;
    }
    if (!platform::unicode::is_white_space(platform::utf8::next_code_point(raw, i))) return false;
  }
  return true;
}

}  // namespace vornet
