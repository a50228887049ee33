#include "text/self_closing_tag.h"

#include <array>
#include <string_view>

#include "text/byte_search.h"

namespace vornet {

namespace {

constexpr std::array<bool, 256> kNameByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-';
  return t;
}();

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool find_self_closing_tag(const char* text, std::size_t size, std::size_t from, SelfClosingMatch* match) {
  // A name holds no '<', '/' or '>', so matches never overlap and the first
  // "/>" that ends one ends the first. Each "/>" is read back over its name
  // run; the runs end at distinct '/', so no byte is read back twice.
  const std::string_view view(text, size);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = from;
  while (at <= size) {
    const std::size_t slash = bytes::find_pair(view, '/', '>', at);
    if (slash == bytes::npos) return false;
    std::size_t k = slash;
    while (k > from && kNameByte[p[k - 1]]) --k;
    // k is the name's first byte: a letter, after a '<' at or after `from`.
    if (k > from && k < slash && p[k - 1] == '<' && is_letter(p[k])) {
      match->start = k - 1;
      match->name_end = slash;
      match->end = slash + 2;
      return true;
    }
    at = slash + 1;
  }
  return false;
}

}  // namespace vornet
