#include "pipeline/converters/markdown_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "document/spans/span_text_output.h"
#include "pdf_kolim/bidi.h"
#include "pipeline/converters/bidi_lines.h"
#include "pipeline/converters/converter_text.h"
#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/list_markers.h"
#include "pipeline/converters/markdown_cleanup.h"
#include "pipeline/converters/markdown_footnotes.h"
#include "pipeline/converters/markdown_links.h"
#include "pipeline/converters/markdown_table.h"
#include "pipeline/converters/markdown_writing.h"
#include "pipeline/converters/span_tests.h"
#include "pipeline/converters/span_text_class.h"
#include "pipeline/converters/text_tests.h"
#include "platform/byte_lanes.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

using platform::unicode::is_white_space;
using platform::unicode::trim_white_space;
using platform::unicode::trim_white_space_end;
using platform::unicode::trim_white_space_start;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Whether the character at `pos` is white space; `next` is set past it.
// ASCII bytes skip the decoder.
inline bool space_at(std::string_view t, std::size_t pos, std::size_t& next) {
  const auto b = static_cast<unsigned char>(t[pos]);
  if (b < 0x80) {
    next = pos + 1;
    return b == ' ' || (b >= 9 && b <= 13);
  }
  next = pos;
  return is_white_space(platform::utf8::next_code_point(t, next));
}

// Eight bytes at a time, 32 per test on a long text: the page's text is
// mostly ASCII.
bool is_ascii(std::string_view t) {
  std::size_t k = 0;
  for (; k + 32 <= t.size(); k += 32) {
    std::uint64_t w[4];
    std::memcpy(w, t.data() + k, 32);
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; k + 8 <= t.size(); k += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + k, 8);
    if ((w & 0x8080808080808080ULL) != 0) return false;
  }
  for (; k < t.size(); ++k)
    if (static_cast<unsigned char>(t[k]) >= 0x80) return false;
  return true;
}

bool is_word_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && platform::unicode::is_alphabetic(c));
}

bool has_white_space(std::string_view t) {
  for (std::size_t pos = 0, next = 0; pos < t.size(); pos = next)
    if (space_at(t, pos, next)) return true;
  return false;
}

// White_Space, without a table look-up for ASCII.
inline bool is_space_char(char32_t c) { return c < 0x80 ? (c == ' ' || (c >= 9 && c <= 13)) : is_white_space(c); }

// One or two characters, none a letter or number.
bool is_punctuation_fragment(std::string_view trimmed) {
  if (trimmed.empty()) return false;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const char32_t c = platform::utf8::next_code_point(trimmed, pos);
    if (++chars > 2) return false;
    if ((c >= '0' && c <= '9') || is_word_letter(c) || (c >= 0xB2 && platform::unicode::is_numeric(c))) return false;
  }
  return true;
}

// 600, 700, 800 or 900: a weight below 600 wraps past the range, so the
// usual regular weight fails the first test.
bool is_bold(FontWeight w) {
  const std::uint32_t d = static_cast<std::uint32_t>(static_cast<std::uint16_t>(w)) - 600U;
  return d <= 300U && d % 100U == 0;
}

bool has_list_role(const OrderedSpan& s) { return s.struct_role[0] != 0 && s.struct_role[0] != 255; }

// Whether the step from `p` to `cur` breaks the layout: past a wide gap
// when `cur` does not start well left of `p` (or the pair is right to
// left), else unless it is one line's step down.
inline bool is_layout_break(const TextSpan& p, const TextSpan& cur, bool rtl_pair) {
  const float m = std::max({p.font_size, cur.font_size, 1.0F});
  if (rtl_pair || p.bbox.x <= cur.bbox.x + 2 * m) {
    const float gap = cur.bbox.x - (p.bbox.x + p.bbox.width);
    return gap > 0 && gap > std::max(3 * m, 30.0F);
  }
  const float drop = p.bbox.y - cur.bbox.y;
  return !(0.5F * m < drop && drop < 2 * m);
}

// What the block and list rules ask of a span's own text, worked out once
// per span rather than at every look at it as a neighbour.
struct SpanFacts {
  bool bullet_only = false;   // one bullet glyph and white space
  bool bullet_start = false;  // opens with a bullet glyph (so does a lone bullet)
  bool ordered = false;       // opens with an ordered list marker
  bool visible = false;       // holds more than white space
  bool punctuation = false;   // is_punctuation_fragment of the trimmed text
  bool collapsed = false;     // collapsed ASCII: nothing for the white-space pass
  bool link_chars = false;    // what the link patterns need to match at all
  std::size_t lead = 0;       // bytes of leading white space
};

SpanFacts facts_of(std::string_view text, const SpanTextClass& kind) {
  SpanFacts f;
  f.collapsed = kind.collapsed_ascii();
  f.link_chars = kind.link_chars();
  // Most texts open with an ASCII character that is no space.
  const auto b0 = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  const std::string_view t = b0 >= 0x21 && b0 < 0x80 ? text : trim_white_space_start(text);
  f.lead = text.size() - t.size();
  if (t.empty()) return f;
  f.visible = true;
  std::size_t after = 0;
  const char32_t c = static_cast<unsigned char>(t[0]) < 0x80 ? (after = 1, static_cast<char32_t>(t[0]))
                                                             : platform::utf8::next_code_point(t, after);
  // A text opening with an ASCII letter or digit is no fragment, nor
  // opens with a bullet.
  const bool alnum = c < 0x80 && ((c >= '0' && c <= '9') || is_word_letter(c));
  f.bullet_start = !alnum && is_bullet_char(c);
  if (f.bullet_start || !alnum) {
    const std::string_view trimmed = trim_white_space_end(t);
    f.bullet_only = f.bullet_start && trimmed.size() == after;
    f.punctuation = is_punctuation_fragment(trimmed);
  }
  // Only a digit or an ASCII letter opens an ordered marker, and its '.' or
  // ')' stands at byte 1 to 4 with a space after it.
  const char b = t[0];
  bool closer = false;
  const auto closer_at = [&t](std::size_t k) { return ((t[k] == '.') | (t[k] == ')')) & (t[k + 1] == ' '); };
  if (t.size() >= 4) {
    // Most texts: the four places read as one word, without a loop exit
    // to mispredict; byte k is marked when t[k] closes and t[k + 1] is a
    // space. A text under eight bytes is put together from two overlapping
    // four-byte loads, NUL above its end (no closer, no space).
    namespace lanes = platform::lanes;
    std::uint64_t w;
    if (t.size() >= 8) {
      w = lanes::load8(t.data());
    } else {
      std::uint32_t lo, hi;
      std::memcpy(&lo, t.data(), 4);
      std::memcpy(&hi, t.data() + t.size() - 4, 4);
      w = std::uint64_t{lo} | (std::uint64_t{hi} << (8 * (t.size() - 4)));
    }
    const std::uint64_t hit =
        (lanes::bytes_equal(w, '.') | lanes::bytes_equal(w, ')')) & (lanes::bytes_equal(w, ' ') >> 8);
    closer = (hit & 0x0000008080808000ULL) != 0;  // bytes 1 to 4
  } else {
    for (std::size_t k = 1; k + 1 < t.size(); ++k) closer |= closer_at(k);
  }
  f.ordered = closer && ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) &&
              parse_list_marker(t).is_marker;
  return f;
}

// The growing paths, out of line: their calls made the fast paths below
// save and restore registers on every span.
[[gnu::noinline]] void push_space_growing(std::string& line) { line.push_back(' '); }

// A collapsed ASCII text holds no line break, so the repairs of glued text
// need a leading digit (the inner period) or glyph widths (the join of
// merged pieces); any other such text is written as it stands.
[[gnu::noinline]] void write_collapsed_span_text_slow(std::string& out, const TextSpan& s) {
  const std::string_view t = s.text;
  if (!s.char_widths.empty() || (!t.empty() && t[0] >= '0' && t[0] <= '9')) {
    append_span_text(out, s);
    return;
  }
  out.append(t);
}

// A space at the end of the line being built: in place while the line has
// room (the library's push_back is a call, made once per span).
inline void push_space(std::string& line) {
  const std::size_t n = line.size();
  if (n + 1 > line.capacity()) return push_space_growing(line);
  line.resize_and_overwrite(n + 1, [n](char* p, std::size_t) {
    p[n] = ' ';
    return n + 1;
  });
}

// Most such texts are a word or two: 4 to 16 bytes that fit the line go
// by two overlapping word copies each way, without a library call for a
// dozen bytes.
inline void write_collapsed_span_text(std::string& out, const TextSpan& s) {
  const std::string_view t = s.text;
  const std::size_t n = out.size(), k = t.size();
  if (k < 4 || k > 16 || !s.char_widths.empty() || (t[0] >= '0' && t[0] <= '9') || n + k > out.capacity())
    return write_collapsed_span_text_slow(out, s);
  out.resize_and_overwrite(n + k, [n, k, from = t.data()](char* p, std::size_t) {
    platform::copy_short_bytes(p + n, from, k);
    return n + k;
  });
}

// Runs of white space become one space and none is left at either end;
// done in place, as the text only shrinks.
void collapse_white_space(std::string& text) {
  if (classify_span_text(text).collapsed_ascii()) return;
  char* const d = text.data();
  const std::size_t n = text.size();
  std::size_t out = 0;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < n;) {
    const auto b = static_cast<unsigned char>(d[pos]);
    std::size_t next = pos + 1;
    // ASCII bytes are whole characters: no decoding for them.
    const bool space = b < 0x80 ? (b == ' ' || (b >= 9 && b <= 13))
                                : (next = pos, is_white_space(platform::utf8::next_code_point(text, next)));
    if (space) {
      pending_space = out > 0;
      pos = next;
      continue;
    }
    if (pending_space) d[out++] = ' ';
    pending_space = false;
    if (b < 0x80) d[out++] = d[pos++];
    else
      while (pos < next) d[out++] = d[pos++];
  }
  text.resize(out);
}

struct HeadingResult {
  bool is_heading = false;
  std::uint8_t level = 1;
};

// `lead`: the bytes of white space the span's text opens with.
HeadingResult heading_of_slow(const OrderedSpan& s, std::size_t lead, float body_size, bool detection);

// Most spans are settled here, inline: untagged, at no heading size, and
// opening with no digit (so no section number either).
inline HeadingResult heading_of(const OrderedSpan& s, std::size_t lead, float body_size, bool detection) {
  if (s.struct_role[0] != 0 && detection && body_size > 0) {
    const float r = s.span.font_size / body_size;
    const bool sized = r >= 1.2F || (r >= 1.05F && is_bold(s.span.font_weight));
    const std::string_view t = s.span.text;
    if (!sized && (lead >= t.size() || t[lead] < '0' || t[lead] > '9')) return {};
  }
  return heading_of_slow(s, lead, body_size, detection);
}

HeadingResult heading_of_slow(const OrderedSpan& s, std::size_t lead, float body_size, bool detection) {
  if (s.struct_role[0] == 0) return {true, static_cast<std::uint8_t>(std::clamp<int>(s.struct_role[1], 1, 6))};
  if (!detection) return {};
  if (body_size > 0) {
    const float r = s.span.font_size / body_size;
    const std::uint8_t level = r >= 1.8F ? 1 : r >= 1.4F ? 2 : r >= 1.2F ? 3
                             : is_bold(s.span.font_weight) && r >= 1.05F ? 4 : 0;
    // The candidate test is the costly part; it only matters for a size
    // that would make a heading.
    if (level != 0 && is_heading_candidate(trim_white_space(s.span.text))) return {true, level};
  }
  // A section number such as "1.2" before a heading text: the candidate
  // test is made on the text after the number (it turns down a leading
  // digit, so testing the whole text would never let this rule fire).
  const std::string_view text = std::string_view(s.span.text).substr(lead);
  if (text.empty() || text[0] < '0' || text[0] > '9') return {};
  const SectionNumber n = read_section_number(text);
  if (n.dots == 0) return {};
  const std::string_view rest = trim_white_space_start(text.substr(n.length));
  if (rest.size() < 2 || rest.size() > 120) return {};
  const char32_t c = platform::utf8::first_code_point(rest);
  if (!((c < 0x80 && is_word_letter(c)) || (c >= 0xAA && platform::unicode::is_alphabetic(c)))) return {};
  if (!is_heading_candidate(trim_white_space(rest))) return {};
  return {true, static_cast<std::uint8_t>(std::min<std::size_t>(n.dots + 1, 6))};
}

// Whether the line, read past leading "- " repetitions, is still blank.
// Kept up to date incrementally: the line only grows at its end between
// resets, so every byte is scanned a bounded number of times.
struct BlankAfterBullets {
  std::size_t prefix = 0;
  std::size_t scan = 0;

  void reset() { prefix = scan = 0; }
  // Once a scan has stopped at an ASCII character that is no space or
  // '-', every later look stops there again (no reset, no bullet to read
  // past, the state unchanged) until the line is cleared: answered inline.
  [[gnu::always_inline]] bool blank(const std::string& line) {
    if (scan < line.size()) {
      const auto b = static_cast<unsigned char>(line[scan]);
      if (b > 0x20 && b < 0x80 && b != '-') return false;
    }
    return blank_scan(line);
  }
  [[gnu::noinline]] bool blank_scan(const std::string& line) {
    if (prefix > line.size() || scan > line.size()) reset();
    while (line.size() - prefix >= 2 && line[prefix] == '-' && line[prefix + 1] == ' ') prefix += 2;
    scan = std::max(scan, prefix);
    for (std::size_t next = 0; scan < line.size(); scan = next)
      if (!space_at(line, scan, next)) return false;
    return true;
  }
};

// The line without its trailing white space, kept up to date as the line
// grows so that a long run of blank spans is not scanned again per span.
struct TrailingSpace {
  std::size_t seen = 0;
  std::size_t end = 0;
  bool valid = false;

  void invalidate() { valid = false; }
  std::string_view trimmed(const std::string& line) {
    if (!valid || seen > line.size()) {
      end = trim_white_space_end(line).size();
      valid = true;
    } else if (line.size() > seen) {
      // Only the bytes added since the last look can move the end; the
      // line is valid UTF-8 and `seen` a character boundary.
      const std::size_t kept = trim_white_space_end(std::string_view(line).substr(seen)).size();
      if (kept > 0) end = seen + kept;
    }
    seen = line.size();
    return std::string_view(line).substr(0, end);
  }
};

// Spans holding a right-to-left letter, by y, for the punctuation test.
class RtlIndex {
 public:
  RtlIndex(std::span<const OrderedSpan* const> refs, std::span<const unsigned char> has_rtl) {
    for (std::size_t i = 0; i < refs.size(); ++i)
      if (has_rtl[i] && !std::isnan(refs[i]->span.bbox.y))
        ys_.emplace_back(refs[i]->span.bbox.y, i);
    std::sort(ys_.begin(), ys_.end());
  }
  // Another such span within `reach` of y (inclusive).
  bool near(float y, float reach, std::size_t self) const {
    auto it = std::lower_bound(ys_.begin(), ys_.end(), std::pair{y - reach, std::size_t{0}});
    for (; it != ys_.end() && it->first <= y + reach; ++it)
      if (it->second != self && std::fabs(it->first - y) <= reach) return true;
    return false;
  }

 private:
  std::vector<std::pair<float, std::size_t>> ys_;
};

struct PageConversion {
  const MarkdownConverter& converter;
  const ConverterOptions& options;
  std::span<const ExtractedTable> tables;
  TableLookup table_lookup;
  std::vector<const OrderedSpan*> refs;
  std::vector<SpanFacts> facts;  // per span index

  PageConversion(const MarkdownConverter& c, const ConverterOptions& o, std::span<const ExtractedTable> t)
      : converter(c), options(o), tables(t), table_lookup(t) {}

  float body_size = 12;
  std::string output;
  std::string line;
  bool heading_pending = false;
  std::uint8_t pending_level = 1;
  bool code_block = true;
  bool bold_open = false;
  bool italic_open = false;
  std::size_t prev = kNone;
  PageFootnotes footnotes;
  std::unordered_map<std::uint32_t, float> group_left, group_right;
  std::vector<std::string> table_text;
  std::vector<bool> table_written;
  std::vector<std::vector<std::size_t>> table_spans;
  std::vector<float> list_indents;
  BlankAfterBullets blank_tracker;
  std::vector<unsigned char> has_rtl;  // per span index: holds a right-to-left letter
  TrailingSpace trailing;
  std::string text_buf;  // the span text being written, its buffer reused
  bool tagged = false;   // some span has a structure role

  const TextSpan& span(std::size_t i) const { return refs[i]->span; }

  void clear_line() {
    line.clear();
    blank_tracker.reset();
    trailing.invalidate();
  }

  void close_emphasis() {
    if (!bold_open && !italic_open) return;
    close_open_emphasis(line, bold_open, italic_open);
    trailing.invalidate();
  }

  void write_heading(std::string_view text, bool final_line) {
    if (!output.empty() && output.back() != '\n') output.push_back('\n');
    output.append(pending_level, '#');
    output.push_back(' ');
    output.append(remove_asterisks(trim_white_space(text)));
    output.append(final_line ? "\n" : "\n\n");
  }

  // Written as a heading when one is pending, else as a paragraph.
  void write_block() {
    if (line.empty()) return;
    if (heading_pending) write_heading(line, false);
    else push_block(output, trim_white_space(line), code_block);
    clear_line();
  }

  void write_list_line() {
    if (line.empty()) return;
    if (heading_pending) {
      write_heading(line, false);
    } else {
      std::string_view t = trim_white_space_end(line);
      const std::string_view start = trim_white_space_start(t);
      if (!start.starts_with("- ")) t = start;
      output.append(t);
      output.push_back('\n');
    }
    clear_line();
  }

  void take_heading_state(const HeadingResult& h) {
    heading_pending = h.is_heading;
    pending_level = h.level;
  }

  // `xs`: the x of every span opening with a bullet or an ordered marker,
  // in any order.
  void collect_list_indents(std::vector<float>& xs) {
    std::sort(xs.begin(), xs.end());
    for (const float x : xs)
      if (list_indents.empty() || x > list_indents.back() + 3.0F) list_indents.push_back(x);
  }

  // Filters and table placement; true when the span goes no further.
  // Inline: most spans pass every test here, and a call per span cost as
  // much as the tests.
  [[gnu::always_inline]] bool filtered(std::size_t i, const std::string* fref, const RtlIndex& rtl) {
    const TextSpan& s = span(i);
    if (!options.include_artifacts && s.artifact_type) return true;
    if (footnotes.is_definition_span(i)) return true;
    if (facts[i].punctuation && !facts[i].bullet_start && fref == nullptr && dropped_fragment(i, rtl)) return true;
    if (tables.empty()) return false;
    const auto k = table_lookup.find(s);
    if (!k) return false;
    place_in_table(i, *k);
    return true;
  }

  // A punctuation fragment goes unless it holds white space and stands
  // near a right-to-left span.
  bool dropped_fragment(std::size_t i, const RtlIndex& rtl) const {
    const TextSpan& s = span(i);
    return !has_white_space(s.text) || !rtl.near(s.bbox.y, 1.5F * std::max(s.font_size, 1.0F), i);
  }

  // The span's table is written where its first span would have been.
  void place_in_table(std::size_t i, std::size_t k) {
    if (!table_written[k]) {
      close_emphasis();
      if (!line.empty()) {
        push_block(output, trim_white_space(line), code_block);
        clear_line();
      }
      output.append(table_text[k]);
      output.push_back('\n');
      table_written[k] = true;
      prev = kNone;
    }
    table_spans[k].push_back(i);
  }

  struct Join {
    bool same_line = true;
    bool separator_allowed = true;
  };

  Join decide(std::size_t i, const HeadingResult& h) {
    const OrderedSpan& cur_o = *refs[i];
    const TextSpan& cur = cur_o.span;
    Join j;
    if (prev == kNone) {
      if (has_list_role(cur_o) && !facts[i].ordered) push_list_bullet(line, cur.bbox.x, list_indents);
      take_heading_state(h);
      return j;
    }
    const OrderedSpan& prev_o = *refs[prev];
    const TextSpan& p = prev_o.span;
    const float lh = std::max({p.font_size, cur.font_size, 6.0F});
    j.same_line = std::fabs(cur.bbox.y - p.bbox.y) < 0.5F * cur.font_size;

    // A soft hyphen at the end of a wrapped line joins the word's halves.
    if (line.ends_with("\u00AD") && line.size() > 2) {
      const std::string_view before(line.data(), line.size() - 2);
      const char32_t a = platform::utf8::last_code_point(before), b = platform::utf8::first_code_point(cur.text);
      const float drop = p.bbox.y - cur.bbox.y;
      if (is_word_letter(a) && is_word_letter(b) && cur.bbox.x < p.bbox.x + p.bbox.width - lh && drop >= 0.6F * lh &&
          drop <= 1.6F * lh) {
        line.resize(line.size() - 2);
        trailing.invalidate();
        j.same_line = true;
        j.separator_allowed = false;
      }
    }

    const bool heading_boundary = heading_pending ? (!h.is_heading || h.level != pending_level) : h.is_heading;
    const bool region_change = prev_o.group && cur_o.group && *prev_o.group != *cur_o.group && !j.same_line;
    const bool rtl_pair = (has_rtl[prev] || has_rtl[i]) && is_rtl_or_neutral_text(p.text) &&
                          is_rtl_or_neutral_text(cur.text);
    const bool layout_break = is_layout_break(p, cur, rtl_pair);
    const bool new_line = layout_break || !j.same_line;
    bool boundary = new_line && heading_boundary;
    bool same_group = false, group_change = false;
    if (cur_o.struct_element) {
      same_group = prev_o.struct_element && *prev_o.struct_element == *cur_o.struct_element;
      group_change = new_line && prev_o.struct_element && *prev_o.struct_element != *cur_o.struct_element;
    }
    const bool role_change = has_list_role(prev_o) != has_list_role(cur_o);
    const bool plain_pair = !heading_pending && !h.is_heading && !has_list_role(prev_o) && !has_list_role(cur_o) &&
                            !prev_o.struct_flag && !cur_o.struct_flag;
    const bool cur_ordered = facts[i].ordered;
    const auto continuation_start = [&] {
      const char32_t c = platform::utf8::first_code_point(trim_white_space_start(cur.text));
      if ((c >= 'a' && c <= 'z') ||
          (c >= 0xAA && (platform::unicode::is_lowercase(c) ||
                         (platform::unicode::is_alphabetic(c) && !platform::unicode::is_uppercase(c)))))
        return true;
      if (c >= '0' && c <= '9' && !cur_ordered) return true;
      return trailing.trimmed(line).ends_with('-');
    };
    const auto open_sentence = [&] {
      const std::string_view t = trailing.trimmed(line);
      if (t.empty()) return true;
      const char e = t.back();
      return e != '!' && e != '.' && e != ':' && e != ';' && e != '?';
    };
    const auto full_line = [&] {
      if (!prev_o.struct_element) return false;
      const float ge = 1.5F * std::max(p.font_size, 8.0F);
      if (has_rtl[prev]) return group_left[*prev_o.struct_element] + ge >= p.bbox.x;
      return p.bbox.x + p.bbox.width >= group_right[*prev_o.struct_element] - ge;
    };
    const auto strict = [&] {
      return same_group && plain_pair && !role_change && !layout_break && full_line() && open_sentence() &&
             continuation_start();
    };

    const float dy = std::fabs(p.bbox.y - cur.bbox.y);
    // One place asks for the strict test, so its closure is never built.
    bool ask_strict = true;
    if (!region_change && !(dy > converter.line_spacing_factor * std::max(p.font_size, cur.font_size))) {
      if (dy > 0.5F * cur.font_size && !facts[prev].bullet_start && (facts[i].bullet_start || cur_ordered) &&
          !facts[prev].ordered)
        boundary = true;
      ask_strict = boundary || group_change;
    }
    const bool cont = ask_strict ? strict() : !(role_change || layout_break);

    if (!cont) {
      close_emphasis();
      write_block();
      if (has_list_role(cur_o) && !cur_ordered) push_list_bullet(line, cur.bbox.x, list_indents);
      take_heading_state(h);
      return j;
    }
    if (j.same_line) return j;
    const bool one_element = !(prev_o.struct_element && cur_o.struct_element);
    if (facts[i].bullet_start || cur_ordered || (has_list_role(cur_o) && one_element)) {
      close_emphasis();
      write_list_line();
      if (has_list_role(cur_o) && one_element && !cur_ordered) push_list_bullet(line, cur.bbox.x, list_indents);
      take_heading_state(h);
    } else {
      close_emphasis();
      if (options.preserve_layout) {
        const float dx = std::max(cur.bbox.x - p.bbox.x, 0.0F);
        const std::size_t n = std::isnan(dx) ? 0 : static_cast<std::size_t>(std::min(dx, 20.0F));
        line.append(n, ' ');
      } else {
        const std::string_view t = trailing.trimmed(line);
        // A line that already ends in a blank (a span's own trailing space)
        // takes no second one.
        if ((t.empty() || !t.ends_with('-')) && !line.ends_with(' ')) push_space(line);
      }
    }
    j.same_line = false;
    return j;
  }

  // The span continues the line being built, and decide and assemble
  // would only write it there: a join on one line (no layout break or list
  // role change, a step within the line spacing, so no strict test
  // either), and a text written as it stands without a change of
  // emphasis. Most spans of a page are such; they are written here
  // without the other tests. A pair on one line never makes the step
  // down of 0.6 line heights a soft hyphen is rejoined across; nor does
  // the right-to-left reading matter: it only ever turns a layout break
  // into none, so a pair without one read left to right has none either.
  [[gnu::noinline]] bool continue_line(std::size_t i) {
    if (prev == kNone) return false;
    const SpanFacts& f = facts[i];
    const OrderedSpan& cur_o = *refs[i];
    const OrderedSpan& prev_o = *refs[prev];
    const TextSpan& cur = cur_o.span;
    const TextSpan& p = prev_o.span;
    if (!f.collapsed || !f.visible || f.bullet_start || f.link_chars || cur_o.link_annotation) return false;
    if (is_bold(cur.font_weight) != bold_open || cur.is_italic != italic_open) return false;
    if (has_list_role(prev_o) != has_list_role(cur_o)) return false;
    const float dy = std::fabs(p.bbox.y - cur.bbox.y);
    if (dy > converter.line_spacing_factor * std::max(p.font_size, cur.font_size)) return false;
    if (dy < 0.5F * cur.font_size) {
      if (is_layout_break(p, cur, false)) return false;
      // What assemble does for such a span.
      const std::string_view t = cur.text;
      if (!line.empty() && line.back() != ' ' && t[0] != ' ') {
        const char e = line.back();
        const bool punct = e == '!' || e == ',' || e == '.' || e == ':' || e == ';' || e == '?';
        const bool starts_upper = (t[0] >= '0' && t[0] <= '9') || (t[0] >= 'A' && t[0] <= 'Z');
        if (needs_space_between_spans(p, cur) || is_superscript_reference(p, cur) || (punct && starts_upper))
          push_space(line);
      }
    } else {
      // The next line of a paragraph: decide joins it with a space when
      // nothing ends the block there (no heading on either side, no block
      // or element change, no list line or marker, no soft hyphen to
      // rejoin) and no emphasis is open for it to close.
      if (options.preserve_layout || heading_pending || bold_open || italic_open || f.ordered ||
          has_list_role(cur_o) || line.ends_with('\xAD'))
        return false;
      if (prev_o.group && cur_o.group && *prev_o.group != *cur_o.group) return false;
      if (prev_o.struct_element && cur_o.struct_element && *prev_o.struct_element != *cur_o.struct_element)
        return false;
      if (is_layout_break(p, cur, false) || heading_of(cur_o, f.lead, body_size, options.heading_detection).is_heading)
        return false;
      const std::string_view t = trailing.trimmed(line);
      if ((t.empty() || !t.ends_with('-')) && !line.ends_with(' ')) push_space(line);
    }
    if (blank_tracker.blank(line)) code_block = true;
    code_block = code_block && cur.is_monospace;
    write_collapsed_span_text(line, cur);
    prev = i;
    return true;
  }

  void append_bullet(float x) {
    if (line.ends_with("- ")) return;
    if (!line.empty() && line.back() != ' ') line.push_back(' ');
    push_list_bullet(line, x, list_indents);
  }

  void assemble(std::size_t i, const Join& j, const std::string* fref) {
    const OrderedSpan& o = *refs[i];
    const TextSpan& s = o.span;
    if (facts[i].bullet_only) {
      append_bullet(s.bbox.x);
      prev = i;
      return;
    }
    // The written span text opens with the span's own first character, and
    // is collapsed ASCII when the span's text is (the separator a split
    // inserts stands between two characters that are no white space); nor
    // can the split make what the link patterns need. Such a text without
    // a bullet or a link is written as it is: straight onto the line.
    const bool own = fref == nullptr;
    const bool direct = own && facts[i].collapsed && !facts[i].bullet_start && !facts[i].link_chars && !o.link_annotation;
    std::string& text = text_buf;
    text.clear();
    if (!direct) {
      if (fref != nullptr) text = *fref;
      else append_span_text(text, s);
    }

    // A leading bullet glyph (U+007F and U+274D stand for U+2022 here) is
    // written as the list bullet, the text after it kept.
    if (const std::string_view rest = !direct && (!own || facts[i].bullet_start) ? trim_white_space_start(text) : std::string_view();
        !rest.empty()) {
      std::size_t after = 0;
      if (is_bullet_char(platform::utf8::next_code_point(rest, after))) {
        text = std::string(trim_white_space_start(rest.substr(after)));
        append_bullet(s.bbox.x);
      }
    }
    if (!options.preserve_layout && !(own && facts[i].collapsed)) {
      const bool leading = prev != kNone && j.same_line && !text.empty() && is_white_space(platform::utf8::first_code_point(text));
      const bool trailing = !text.empty() && is_white_space(platform::utf8::last_code_point(text));
      collapse_white_space(text);
      if (leading && !text.starts_with(' ')) text.insert(text.begin(), ' ');
      if (trailing && !text.empty() && !text.ends_with(' ')) text.push_back(' ');
    }
    if (o.link_annotation || !own || facts[i].link_chars) text = link_span_text(std::move(text), o.link_annotation.get());
    const std::string_view written = direct ? std::string_view(s.text) : std::string_view(text);  // its first byte

    const bool visible = facts[i].visible;
    const bool want_bold = is_bold(s.font_weight) && (options.bold_blank_spans || visible);
    const bool want_italic = s.is_italic && visible;

    if (j.same_line && prev != kNone && !line.empty() && !line.ends_with(' ') &&
        (written.empty() || written[0] != ' ') && j.separator_allowed) {
      const TextSpan& p = span(prev);
      const char e = line.back();
      const bool punct = e == '!' || e == ',' || e == '.' || e == ':' || e == ';' || e == '?';
      const bool starts_upper =
          !written.empty() && ((written[0] >= '0' && written[0] <= '9') || (written[0] >= 'A' && written[0] <= 'Z'));
      if (needs_space_between_spans(p, s) || is_superscript_reference(p, s) || (punct && starts_upper))
        push_space(line);
    }
    if (want_bold != bold_open || want_italic != italic_open) {
      close_emphasis();
      if (want_bold) line.append("**"), bold_open = true;
      if (want_italic) line.push_back('*'), italic_open = true;
    }
    if (blank_tracker.blank(line)) code_block = true;
    if (visible) code_block = code_block && s.is_monospace;
    if (direct) write_collapsed_span_text(line, s);
    else line.append(text);
    prev = i;
  }

  void place_table_leftovers() {
    bool wrote_leftovers = false;
    for (std::size_t k = 0; k < tables.size(); ++k) {
      if (!table_written[k] || table_spans[k].empty()) continue;
      const std::string reference = remove_whitespace(table_text[k]);
      std::vector<std::size_t> fresh;
      for (const std::size_t i : table_spans[k])
        if (is_new_text(reference, remove_whitespace(trim_white_space(span(i).text)))) fresh.push_back(i);
      std::stable_sort(fresh.begin(), fresh.end(),
                       [&](std::size_t a, std::size_t b) { return refs[a]->order < refs[b]->order; });
      for (const std::size_t i : fresh) {
        if (!output.empty() && output.back() != '\n' && output.back() != ' ') output.push_back(' ');
        append_span_text(output, span(i));
        wrote_leftovers = true;
      }
    }
    // The leftovers end their own block, so the page's last block is not
    // glued to the last of them.
    if (wrote_leftovers && !output.ends_with('\n')) output.append("\n\n");
    for (std::size_t k = 0; k < tables.size(); ++k) {
      if (table_written[k] || tables[k].rows.empty()) continue;
      write_block();
      output.append(table_text[k]);
      output.push_back('\n');
    }
  }

  void final_flush() {
    if (line.empty()) return;
    if (heading_pending) {
      write_heading(line, true);
    } else {
      std::string_view t = trim_white_space_end(line);
      const std::string_view start = trim_white_space_start(t);
      if (!start.starts_with("- ")) t = start;
      if (code_block) {
        output.push_back('\0');
        output.append(t);
        output.append(std::string_view("\0\n", 2));
      } else {
        output.append(t);
        output.push_back('\n');
      }
    }
    clear_line();
  }

  std::string post_process() {
    std::string text = std::move(output);
    // Two buffers take turns: a pass that changes the text writes into the
    // spare one, which then trades places with the text; a pass that
    // changes nothing costs no copy.
    std::string spare;
    const auto pass = [&](bool (*into)(std::string_view, std::string&)) {
      if (into(text, spare)) text.swap(spare);
    };
    if (!options.preserve_layout) pass(normalize_blocks_into);
    pass(join_label_value_lines_into);
    pass(protect_table_lines_into);
    pass(repair_drop_capitals_into);
    pass(fence_code_blocks_into);
    pass(tighten_lists_into);
    if (!tagged) {
      pass(list_figure_headings_into);
      pass(merge_heading_runs_into);
      pass(demote_weak_headings_into);
    }
    if (options.repair_hyphenation && hyphen_join_may_change(text))
      text = join_hyphenated_lines(text, HyphenationConfig{2, true});
    if (!is_ascii(text) && contains_rtl_chars(text)) text = visual_order_rtl_lines(text);
    if (!footnotes.lines.empty()) {
      std::size_t newlines = 0;
      while (newlines < text.size() && text[text.size() - 1 - newlines] == '\n') ++newlines;
      for (; newlines < 2; ++newlines) text.push_back('\n');
      for (const auto& l : footnotes.lines) text.append(l).push_back('\n');
    }
    return text;
  }

  std::string run(std::span<const OrderedSpan> spans, std::vector<std::unique_ptr<OrderedSpan>>& cleaned) {
    // One pass over the spans settles what each one's own text and fields
    // say (its text read while it is in cache), in slice order; the
    // per-span facts follow a reordering below.
    refs.reserve(spans.size());
    facts.reserve(spans.size());
    has_rtl.reserve(spans.size());
    bool any_element = false, any_rtl = false;
    std::vector<float> list_xs;
    std::size_t text_bytes = 0;
    for (const OrderedSpan& s : spans) {
      const std::string* t = &s.span.text;
      SpanTextClass kind = classify_span_text(*t);
      if (kind.plain_ascii() || (t->find('\0') == std::string::npos && platform::utf8::is_valid(*t))) {
        refs.push_back(&s);
      } else {
        // NUL marks the converter's own code blocks; invalid UTF-8 would
        // break every later character walk.
        OrderedSpan& copy = *cleaned.emplace_back(std::make_unique<OrderedSpan>(s));
        copy.span.text = platform::utf8::decode_lossy(*t);
        std::erase(copy.span.text, '\0');
        refs.push_back(&copy);
        t = &copy.span.text;
        kind = classify_span_text(*t);
      }
      const SpanFacts& f = facts.emplace_back(facts_of(*t, kind));
      text_bytes += t->size();
      // Right-to-left letters start at U+0590, lead byte 0xD6.
      const bool rtl_letters =
          !kind.plain_ascii() && !is_ascii(*t) &&
          std::any_of(t->begin(), t->end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD6; }) &&
          contains_rtl_chars(*t);
      has_rtl.push_back(rtl_letters);
      any_rtl = any_rtl || rtl_letters;
      tagged = tagged || s.struct_role[0] != 255;
      any_element = any_element || s.struct_element.has_value();
      if ((f.bullet_start || f.ordered) && !std::isnan(s.span.bbox.x)) list_xs.push_back(s.span.bbox.x);
    }
    const auto by_order = [](const OrderedSpan* a, const OrderedSpan* b) { return a->order < b->order; };
    // Spans mostly come in reading order already.
    if (!std::is_sorted(refs.begin(), refs.end(), by_order)) {
      std::vector<std::size_t> perm(refs.size());
      for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
      std::stable_sort(perm.begin(), perm.end(), [&](std::size_t a, std::size_t b) { return by_order(refs[a], refs[b]); });
      std::vector<const OrderedSpan*> sorted(refs.size());
      std::vector<SpanFacts> sorted_facts(refs.size());
      std::vector<unsigned char> sorted_rtl(refs.size());
      for (std::size_t i = 0; i < perm.size(); ++i)
        sorted[i] = refs[perm[i]], sorted_facts[i] = facts[perm[i]], sorted_rtl[i] = has_rtl[perm[i]];
      refs = std::move(sorted);
      facts = std::move(sorted_facts);
      has_rtl = std::move(sorted_rtl);
    }
    body_size = estimate_body_font_size(refs, options.heading_detection);
    footnotes = find_footnotes(refs, body_size);
    for (const OrderedSpan* s : any_element ? std::span<const OrderedSpan* const>(refs) : std::span<const OrderedSpan* const>()) {
      if (!s->struct_element) continue;
      const float x = s->span.bbox.x, right = s->span.bbox.x + s->span.bbox.width;
      auto [l, _] = group_left.try_emplace(*s->struct_element, std::numeric_limits<float>::max());
      l->second = std::min(l->second, x);
      auto [r, __] = group_right.try_emplace(*s->struct_element, -std::numeric_limits<float>::max());
      r->second = std::max(r->second, right);
    }
    for (const ExtractedTable& t : tables) table_text.push_back(render_markdown_table(t, options));
    // The page's Markdown is about its span texts, a separator each, and
    // its tables: room for that up front, instead of regrowing (and
    // copying) the text as it is written.
    std::size_t table_bytes = 0;
    for (const std::string& t : table_text) table_bytes += t.size() + 2;
    output.reserve(text_bytes + refs.size() + table_bytes + 64);
    table_written.assign(tables.size(), false);
    table_spans.assign(tables.size(), {});
    collect_list_indents(list_xs);

    // A page without right-to-left letters indexes none.
    const RtlIndex rtl(any_rtl ? std::span<const OrderedSpan* const>(refs) : std::span<const OrderedSpan* const>(),
                       has_rtl);
    // The footnote marks by span index, read once per span.
    std::vector<const std::string*> marks(footnotes.refs.empty() ? 0 : refs.size(), nullptr);
    for (const auto& [at, mark] : footnotes.refs)
      if (at < marks.size()) marks[at] = &mark;
    // Held in locals: the calls below could change members for all the
    // compiler knows, so it reads them again at every span otherwise.
    const std::string* const* const mark_at = marks.empty() ? nullptr : marks.data();
    const std::size_t count = refs.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string* fref = mark_at == nullptr ? nullptr : mark_at[i];
      if (filtered(i, fref, rtl)) continue;
      if (fref == nullptr && continue_line(i)) continue;
      const HeadingResult h = heading_of(*refs[i], facts[i].lead, body_size, options.heading_detection);
      const Join j = decide(i, h);
      assemble(i, j, fref);
    }
    close_emphasis();
    place_table_leftovers();
    final_flush();
    return post_process();
  }
};

}  // namespace

PdfResult<std::string> MarkdownConverter::convert(std::span<const OrderedSpan> spans,
                                                  std::span<const ExtractedTable> tables,
                                                  const ConverterOptions& options) const {
  if (spans.empty() && tables.empty()) return std::string();
  // Cleaned copies of the few spans that need one; most pages have none
  // and allocate nothing here.
  std::vector<std::unique_ptr<OrderedSpan>> cleaned;
  PageConversion page(*this, options, tables);
  return page.run(spans, cleaned);
}

}  // namespace pdf_kolim
