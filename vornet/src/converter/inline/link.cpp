/*
 * Writes a link as "[label](destination)" or, through a collector, as "[label][n]". write_link
 * picks the form and the title, and write_link_destination makes the address fit Markdown's
 * syntax. For that, shape_of first gathers the facts about the address, using url_classes to scan
 * its bytes, and the destination is then copied, bracketed or escaped accordingly. Output is
 * appended to the caller's string.
 */
#include "converter/inline/link.h"

#include <array>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "text/append_joined.h"
#include "text/markdown_escape.h"

namespace vornet {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// High four bits first, then the low four: 0xC3 becomes "%C3".
void append_percent(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The slash is included so that a path keeps its separators.
bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

// What the destination forms depend on, found in one pass. Percent-encoding
// the high bytes changes none of the other facts.
struct UrlShape {
  bool high_byte = false;
  bool space_or_line_feed = false;
  bool backslash = false;
  bool line_feed_or_angle = false;  // a byte the bracketed form rewrites, with the backslash
  bool balanced = true;  // every ')' closes an earlier '(' and none stays open
};

// Byte classes for shape_of; most bytes of a destination are none of these.
enum : std::uint8_t { kSpace = 1, kBackslash = 2, kParen = 4, kHighByte = 8, kLineFeed = 16, kAngle = 32 };
// Each class is a bit of its own, so classes can be gathered with OR. A new class must be added
// both here and in the vector branch of url_classes, or short and long addresses would be judged
// differently.
constexpr std::array<std::uint8_t, 256> make_url_classes() {
  std::array<std::uint8_t, 256> t{};
  t[' '] = kSpace;
  t['\n'] = kLineFeed;
  t['<'] = t['>'] = kAngle;
  t['\\'] = kBackslash;
  t['('] = t[')'] = kParen;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kHighByte;
  return t;
}
constexpr std::array<std::uint8_t, 256> kUrlClasses = make_url_classes();

// The classes seen in `url`: sixteen bytes a step from sixteen on (the
// last step overlapping the one before), each class's lanes gathered over
// the steps and read once at the end; the table below sixteen bytes.
unsigned url_classes(std::string_view url) {
  unsigned seen = 0;
#if defined(__SSE2__)
  if (url.size() >= 16) {
    const __m128i space = _mm_set1_epi8(' '), lf = _mm_set1_epi8('\n'), lt = _mm_set1_epi8('<'),
                  gt = _mm_set1_epi8('>'), bs = _mm_set1_epi8('\\'), open = _mm_set1_epi8('('),
                  close = _mm_set1_epi8(')');
    __m128i spaces = _mm_setzero_si128(), lfs = spaces, angles = spaces, backslashes = spaces, parens = spaces,
            high = spaces;
    const auto gather = [&](std::size_t at) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(url.data() + at));
      spaces = _mm_or_si128(spaces, _mm_cmpeq_epi8(w, space));
      lfs = _mm_or_si128(lfs, _mm_cmpeq_epi8(w, lf));
      angles = _mm_or_si128(angles, _mm_or_si128(_mm_cmpeq_epi8(w, lt), _mm_cmpeq_epi8(w, gt)));
      backslashes = _mm_or_si128(backslashes, _mm_cmpeq_epi8(w, bs));
      parens = _mm_or_si128(parens, _mm_or_si128(_mm_cmpeq_epi8(w, open), _mm_cmpeq_epi8(w, close)));
      // No compare is needed: movemask reads the top bit of each lane, which is set exactly for
      // bytes from 0x80 up.
      high = _mm_or_si128(high, w);
    };
    std::size_t i = 0;
    for (; i + 16 <= url.size(); i += 16) gather(i);
    // Twenty bytes are read at 0 and again at 4. Seeing bytes 4 to 15 twice does no harm, as OR
    // only records presence.
    if (i < url.size()) gather(url.size() - 16);
    if (_mm_movemask_epi8(spaces)) seen |= kSpace;
    if (_mm_movemask_epi8(lfs)) seen |= kLineFeed;
    if (_mm_movemask_epi8(angles)) seen |= kAngle;
    if (_mm_movemask_epi8(backslashes)) seen |= kBackslash;
    if (_mm_movemask_epi8(parens)) seen |= kParen;
    if (_mm_movemask_epi8(high)) seen |= kHighByte;
    return seen;
  }
#endif
  for (char ch : url) seen |= kUrlClasses[static_cast<unsigned char>(ch)];
  return seen;
}

UrlShape shape_of(std::string_view url) {
  const unsigned seen = url_classes(url);
  UrlShape shape;
  shape.space_or_line_feed = seen & (kSpace | kLineFeed);
  shape.line_feed_or_angle = seen & (kLineFeed | kAngle);
  shape.backslash = seen & kBackslash;
  shape.high_byte = seen & kHighByte;
  // Without a parenthesis `balanced` keeps its default of true and the second pass is saved.
  if (!(seen & kParen)) return shape;
  std::size_t open = 0;
  bool unmatched = false;
  for (char ch : url) {
    if (ch == '(') {
      ++open;
    } else if (ch == ')') {
      // Equal counts are not enough: ")(" has one of each, yet its first byte closes nothing.
      // `unmatched` remembers that, and `open` is not taken below zero.
      if (open == 0) unmatched = true;
      else --open;
    }
  }
  shape.balanced = !unmatched && open == 0;
  return shape;
}

}  // namespace

std::string replace_byte_with_pair(std::string_view text, char byte, std::string_view pair) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == byte) {
      out += pair;
    } else {
      out += c;
    }
  }
  return out;
}

void write_link_destination(std::string& out, std::string_view url, bool encode_all, bool title_follows) {
  if (url.empty()) {
    // Bare nothing would not do: in front of a title, the title itself would be read as the
    // destination.
    out += "<>";
    return;
  }
  // Spaces, parentheses and backslashes are percent-encoded too, so none of the forms further down
  // is needed.
  if (encode_all) {
    for (char ch : url) {
      const auto c = static_cast<unsigned char>(ch);
      if (is_unreserved(c)) {
        out += ch;
      } else {
        append_percent(out, c);
      }
    }
    return;
  }
  const UrlShape shape = shape_of(url);
  // Declared outside the branch because `url` is made to view it and is read until the function
  // ends.
  std::string encoded;
  if (url.front() != '#' && shape.high_byte) {
    encoded.reserve(url.size() + 16);
    for (char ch : url) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x80) {
        append_percent(encoded, c);
      } else {
        encoded += ch;
      }
    }
    url = encoded;
  }
  if (shape.space_or_line_feed) {
    if (!shape.line_feed_or_angle && !shape.backslash) {
      append_joined(out, "<", url, ">");
      return;
    }
    out += '<';
    // The bytes between the few that change go out a run at a time.
    std::size_t run = 0;
    // A line feed cannot stand in a bracketed destination and becomes a space; angle brackets and
    // backslashes get a backslash. So a, line feed, b<c comes out as <a b\<c>.
    for (std::size_t i = 0; i < url.size(); ++i) {
      const char c = url[i];
      if (c != '\n' && c != '<' && c != '>' && c != '\\') continue;
      out.append(url.data() + run, i - run);
      if (c == '\n') {
        out += ' ';
      } else {
        out += '\\';
        out += c;
      }
      run = i + 1;
    }
    out.append(url.data() + run, url.size() - run);
    out += '>';
    return;
  }
  if (!shape.balanced) {
    // Backslashes are doubled before the parentheses are escaped; the other way round, the new
    // escapes would be doubled as well. "a(b" becomes "a\(b".
    const std::string doubled = replace_byte_with_pair(url, '\\', "\\\\");
    out += replace_byte_with_pair(replace_byte_with_pair(doubled, '(', "\\("), ')', "\\)");
    return;
  }
  if (!shape.backslash) {
    out += url;
    return;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    out += url[i];
    if (url[i] != '\\') continue;
    // A backslash escapes only punctuation, so "a\_b" needs "a\\_b" while "a\b" stays as it is. At
    // the very end it would escape the closing parenthesis, unless a title follows and a space
    // comes next.
    const bool last = i + 1 == url.size();
    if ((!last && is_ascii_punctuation(static_cast<unsigned char>(url[i + 1]))) || (last && !title_follows))
      out += '\\';
  }
}

void write_link(std::string& out, std::string_view label, std::string_view href,
                std::optional<std::string_view> title, std::string_view raw_label, const HtmlOptions& options,
                ReferenceCollector* collector) {
  if (options.reference_links && collector && !href.empty()) {
    const std::uint64_t n = collector->register_reference(href, title);
    // Holds the digits that the view in the next call points to, so it must be a named variable.
    const fmt::format_int number(n);
    append_joined(out, "[", label, "][", std::string_view(number.data(), number.size()), "]");
    return;
  }
  append_joined(out, "[", label, "](");
  if (title) {
    write_link_destination(out, href, options.encode_urls, true);
    append_joined(out, " \"", escape_link_title(*title).view(), "\")");
  } else if (options.default_title && raw_label == href) {
    write_link_destination(out, href, options.encode_urls, true);
    append_joined(out, " \"", escape_link_title(href).view(), "\")");
  } else {
    write_link_destination(out, href, options.encode_urls, false);
    out += ')';
  }
}

}  // namespace vornet
