/*
 * Finds the ends of tags, comments and raw-text content in HTML source by byte offset. The tag
 * scan and the raw-text search share one table of byte classes, so they agree on which bytes end a
 * tag name. No state is kept between calls: the caller passes a start offset and continues from
 * the returned position.
 */
#include "parser/tokenizer.h"

#include <array>
#include <cstring>

#include "text/ascii.h"
#include "text/byte_search.h"

namespace vornet::tokenizer {

namespace {

enum : unsigned char {
  kSpace = 1,       // tab, line feed, form feed, carriage return, space
  kNameEnd = 2,     // ends a tag name: space, '/', '>'
  kAttrEnd = 4,     // ends an attribute name: space, '/', '>', '='
  kUnquotedEnd = 8  // ends an unquoted value: space, '>'
};

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> t{};
  // The classes are bit flags, so one lookup serves different contexts. '/' lacks kUnquotedEnd, so
  // href=a/b keeps its slash in the value.
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) t[c] = kSpace | kNameEnd | kAttrEnd | kUnquotedEnd;
  t['/'] = kNameEnd | kAttrEnd;
  t['>'] = kNameEnd | kAttrEnd | kUnquotedEnd;
  t['='] = kAttrEnd;
  return t;
}
constexpr std::array<unsigned char, 256> kClass = make_classes();

inline bool has(unsigned char c, unsigned char cls) { return (kClass[c] & cls) != 0; }

}  // namespace

TagScan scan_tag(std::string_view src, std::size_t name_start, kept::Vector<Attribute>* attributes) {
  const std::size_t n = src.size();
  const auto* s = reinterpret_cast<const unsigned char*>(src.data());
  TagScan r;
  std::size_t i = name_start;
  while (i < n && !has(s[i], kNameEnd)) ++i;
  r.name_end = i;
  while (true) {
    while (i < n && has(s[i], kSpace)) ++i;
    if (i >= n) break;
    if (s[i] == '>') {
      r.complete = true;
      r.end = i + 1;
      return r;
    }
    if (s[i] == '/') {
      if (i + 1 < n && s[i + 1] == '>') {
        r.complete = true;
        r.self_closing = true;
        r.end = i + 2;
        return r;
      }
      ++i;  // a stray '/' between attributes
      continue;
    }
    // Taking one byte unconditionally guarantees progress even when the name starts with '='.
    const std::size_t attr_start = i++;  // a leading '=' is part of the name
    while (i < n && !has(s[i], kAttrEnd)) ++i;
    Attribute attr;
    attr.name = src.substr(attr_start, i - attr_start);
    // The look-ahead uses j so that i stays at the name's end when no '=' follows; in "<a b c>", b
    // is then stored without a value.
    std::size_t j = i;
    while (j < n && has(s[j], kSpace)) ++j;
    if (j < n && s[j] == '=') {
      ++j;
      while (j < n && has(s[j], kSpace)) ++j;
      attr.has_value = true;
      if (j < n && (s[j] == '"' || s[j] == '\'')) {
        const std::size_t close = bytes::find(src, static_cast<char>(s[j]), j + 1);
        if (close == bytes::npos) {
          // An unclosed quote leaves the outer loop with complete still false, and this attribute
          // is not appended.
          i = n;
          break;
        }
        attr.value = src.substr(j + 1, close - j - 1);
        i = close + 1;
      } else {
        const std::size_t v = j;
        while (j < n && !has(s[j], kUnquotedEnd)) ++j;
        attr.value = src.substr(v, j - v);
        i = j;
      }
    }
    if (attributes) attributes->push_back(attr);
  }
  r.end = n;
  return r;
}

std::size_t find_comment_end(std::string_view src, std::size_t from) {
  // The earliest possible '>' is at from + 2, so both look-backs stay at or after from. For "a-->"
  // from 0, '>' is at 3 and the result is 1.
  while (from + 3 <= src.size()) {
    const std::size_t gt = bytes::find(src, '>', from + 2);
    if (gt == bytes::npos) return npos;
    if (src[gt - 1] == '-' && src[gt - 2] == '-') return gt - 2;
    from = gt - 1;
  }
  return npos;
}

std::size_t find_raw_text_end(std::string_view src, std::size_t from, std::string_view lowercase_name) {
  const std::size_t need = 2 + lowercase_name.size();
  while (true) {
    const std::size_t lt = bytes::find(src, '<', from);
    if (lt == bytes::npos) return npos;
    // The strict comparison ensures a byte exists after the name; "</script" at the input's end
    // does not match.
    if (src.size() - lt > need && src[lt + 1] == '/' && ascii::matches_at(src, lt + 2, lowercase_name)) {
      const unsigned char after = static_cast<unsigned char>(src[lt + need]);
      if (has(after, kNameEnd)) return lt;
    }
    from = lt + 1;
  }
}

}  // namespace vornet::tokenizer
