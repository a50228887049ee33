#include "converter/text_node.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/handler_helpers.h"
#include "platform/byte_lanes.h"
#include "platform/html_unescape.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/byte_search.h"
#include "text/chomp.h"
#include "text/cow_text.h"
#include "text/markdown_escape.h"
#include "text/node_text.h"
#include "text/tag_tests.h"
#include "text/table_cell_escape.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {

// Most texts start with a visible ASCII byte, which settles the question.
bool is_blank_text(std::string_view t) {
  const auto c = static_cast<unsigned char>(t.front());
  if (c < 0x80 && !is_ascii_white_space(c)) return false;
  return is_unicode_blank(t);
}

enum class Blank { No, Html, Other };

// Whether a non-empty text is blank, and whether its blanks are only space,
// TAB, LF and CR (is_blank_html_text): the indentation between tags is
// told both in one pass, sixteen bytes a step; a text with any other byte
// is left to is_unicode_blank.
Blank blank_kind(std::string_view t) {
  const auto c = static_cast<unsigned char>(t.front());
  if (c < 0x80 && !is_ascii_white_space(c)) return Blank::No;
  const auto html_blank = [](char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; };
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r');
  for (; i + 16 <= t.size(); i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
    const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, space), _mm_cmpeq_epi8(w, tab)),
                                       _mm_or_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(w, cr)));
    if (_mm_movemask_epi8(blank) != 0xFFFF) return is_unicode_blank(t) ? Blank::Other : Blank::No;
  }
#endif
  for (; i < t.size(); ++i)
    if (!html_blank(t[i])) return is_unicode_blank(t) ? Blank::Other : Blank::No;
  return Blank::Html;
}

bool has_paragraph_break(std::string_view t) {
  return t.find("\n\n") != std::string_view::npos || t.find("\r\n\r\n") != std::string_view::npos;
}

bool ends_with_single_line_break(std::string_view t) {
  return t.ends_with('\n') && !t.ends_with("\n\n") && !t.ends_with("\r\n\r\n");
}

// The body of ordinary text: trimmed, horizontal runs collapsed, white
// space after a line feed dropped. Plain ASCII without doubled spaces is
// used as it stands.
// Whether [from, to) holds no byte the plain body cannot: non-ASCII, a tab,
// a carriage return, or a space after a space or a line feed. `from` > 0,
// so every byte read has the one before it.
bool plain_run(const char* p, std::size_t from, std::size_t to) {
  std::size_t i = from;
  // Eight bytes at a time, each beside the byte before it in the same lane.
  for (; i + 8 <= to; i += 8) {
    using namespace platform::lanes;
    const std::uint64_t w = load8(p + i), before = load8(p + i - 1);
    const std::uint64_t bad = (w & kHigh) | bytes_equal(w, '\t') | bytes_equal(w, '\r') |
                              (bytes_equal(w, ' ') & (bytes_equal(before, ' ') | bytes_equal(before, '\n')));
    if (bad) return false;
  }
  for (; i < to; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80 || c == '\t' || c == '\r') return false;
    if (c == ' ' && (p[i - 1] == ' ' || p[i - 1] == '\n')) return false;
  }
  return true;
}

CowText text_body(std::string_view t) {
  const std::string_view trimmed = trim_white_space(t);
  bool plain = true;
  if (!trimmed.empty()) {
    const auto c = static_cast<unsigned char>(trimmed[0]);
    plain = !(c >= 0x80 || c == '\t' || c == '\r') && plain_run(trimmed.data(), 1, trimmed.size());
  }
  if (plain) return CowText::borrowed(trimmed);
  return CowText::owned(normalize_whitespace_keep_newlines(trimmed));
}

void append_list_indent(std::string& out, const HtmlOptions& options, const ConversionContext& ctx) {
  if (options.list_indent_type == ListIndentType::Tabs) {
    if (ctx.list_depth > 0) out.append(2 * ctx.list_depth - 1, '\t');
  } else {
    out.append(ctx.list_indent, ' ');
  }
}

// A line of a list item that starts here takes the item's indent. Inlined,
// as the next one: both run for nearly every text.
[[gnu::always_inline]] inline void indent_list_line(std::string& out, const HtmlOptions& options,
                                                     const ConversionContext& ctx) {
  if (ctx.in_list_item && !ctx.in_code && !ctx.in_table_cell && !ctx.inline_ && out.ends_with('\n') &&
      !out.ends_with("\n\n"))
    append_list_indent(out, options, ctx);
}

// Writes a list item's text, its paragraphs each trimmed and indented.
void append_item_paragraphs(std::string_view r, std::string& out, const ConversionContext& ctx) {
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    const std::size_t at = r.find("\n\n", pos);
    const std::string_view piece = trim_white_space(r.substr(pos, at == std::string_view::npos ? r.npos : at - pos));
    if (!first) {
      out += "\n\n";
      out.append(4 * ctx.list_depth, ' ');
    }
    out += piece;
    first = false;
    if (at == std::string_view::npos) break;
    pos = at + 2;
  }
}

void append_result(std::string_view r, std::string& out, const HtmlOptions& options, const ConversionContext& ctx) {
  indent_list_line(out, options, ctx);
  if (ctx.in_list_item && r.find("\n\n") != std::string_view::npos) {
    append_item_paragraphs(r, out, ctx);
    return;
  }
  out += r;
}

// `html_blank`: is_blank_html_text of the text.
void handle_blank_text(std::string_view t, bool html_blank, bool had_line_feed, bool had_paragraph_break,
                       bool was_start, NodeId node,
                       const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                       const ConversionContext& ctx, const DomContext& dom) {
  if (ctx.in_code) {
    out += t;
    return;
  }
  if (options.preserve_whitespace) {
    if (ctx.inline_ || ctx.in_table_cell || ctx.in_list_item) {
      out += t;
    } else if (had_paragraph_break) {
      if (!out.ends_with("\n\n")) out += '\n';
    } else {
      out += t;
    }
    return;
  }
  if (ctx.in_paragraph && out.size() == ctx.block_start) return;
  if (was_start && !ctx.inline_ && !ctx.in_table_cell && !ctx.in_list_item) return;
  const bool ends_space_or_lf = out.ends_with(' ') || out.ends_with('\n');
  if (had_line_feed) {
    if (out.empty() || out.ends_with("\n\n")) return;
    // Most blank texts hold only these four, which leave nothing behind.
    const std::string rest = html_blank ? std::string() : remove_whitespace_chars(t);
    const bool one_char = !rest.empty() && !has_more_than_one_char(rest);
    const auto next = dom.next_element_sibling_name(node, doc);
    if (!next) {
      if (one_char) out += rest;
      else if (parent_continues_inline(node, doc, dom) && !ends_space_or_lf) out += ' ';
      else if (!rest.empty() && !ends_space_or_lf) out += ' ';
    } else if (is_inline_element(*next)) {
      if (one_char) out += rest;
      else if (!ends_space_or_lf) out += ' ';
    }
    return;
  }
  // One character goes the same way whatever its siblings are: they are
  // asked only of longer texts.
  if (has_more_than_one_char(t) && dom.previous_sibling_is_inline(node, doc) && dom.next_sibling_is_inline(node, doc)) {
    if (html_blank) {
      if (!out.ends_with(' ')) out += ' ';
    } else {
      out += t;
    }
    return;
  }
  if (!out.ends_with(' ')) out += t;
}

[[gnu::always_inline]] inline bool prefix_dropped(bool was_start, NodeId node, const ParsedDocument& doc,
                                                  const std::string& out, const ConversionContext& ctx,
                                                  const DomContext& dom) {
  if (was_start && !ctx.inline_ && !ctx.in_list_item) return true;
  if (out.empty()) return false;
  // Ends with a blank line, or with "* ", "- ", ". " or "] ".
  if (out.size() >= 2) {
    const char a = out[out.size() - 2], b = out.back();
    if ((a == '\n' && b == '\n') || (b == ' ' && (a == '*' || a == '-' || a == '.' || a == ']'))) return true;
  }
  if (out.ends_with('\n')) return true;
  if (out.ends_with(' ')) return !dom.previous_sibling_is_inline(node, doc);
  return false;
}

struct ShortTextBytes {
  bool ampersand = false;
  bool line_feed = false;
};

// Whether the text holds a '&' and a line feed. Most texts are a few words:
// one pass of word-wide tests answers both where two searches would each
// pay their setup; a long text takes the searches, which stop early.
ShortTextBytes short_text_bytes(std::string_view t) {
  const std::size_t n = t.size();
  const char* p = t.data();
  if (n > 64) {
    return {bytes::find_near(t, '&', 0) != bytes::npos, bytes::find_near(t, '\n', 0) != bytes::npos};
  }
  if (n < 8) {
    ShortTextBytes f;
    for (std::size_t i = 0; i < n; ++i) {
      f.ampersand |= p[i] == '&';
      f.line_feed |= p[i] == '\n';
    }
    return f;
  }
  using namespace platform::lanes;
  std::uint64_t amp = 0, lf = 0;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t w = load8(p + i);
    amp |= bytes_equal(w, '&');
    lf |= bytes_equal(w, '\n');
  }
  // The last eight bytes, overlapping the words already read.
  const std::uint64_t w = load8(p + n - 8);
  amp |= bytes_equal(w, '&');
  lf |= bytes_equal(w, '\n');
  return {amp != 0, lf != 0};
}

// Byte classes for the one-pass test of ordinary text, one table per
// combination of the escape flags (as kEscapeCandidates): whether a byte is
// a space, is not plain, and may take a backslash, read with one load.
enum : std::uint8_t { kPlainByte = 0, kSpaceByte = 1, kOtherByte = 2, kEscapeByte = 4 };
using TextClasses = std::array<std::uint8_t, 256>;
const std::array<TextClasses, 16> kTextClasses = [] {
  std::array<TextClasses, 16> all{};
  for (std::size_t flags = 0; flags < 16; ++flags) {
    for (int c = 0; c < 256; ++c) {
      std::uint8_t k = c < 0x20 || c >= 0x7F || c == '&' ? kOtherByte : kPlainByte;
      if (c == ' ') k = kSpaceByte;
      if (kEscapeCandidates[flags][c]) k |= kEscapeByte;
      all[flags][c] = k;
    }
  }
  return all;
}();

struct PlainTest {
  bool plain = false;    // printable ASCII, no '&', no two spaces in a row
  bool escapes = false;  // holds a byte escaping may put a backslash before
};

// The test a byte at a time, for any escape flags.
PlainTest test_plain_bytes(const unsigned char* p, std::size_t n, const TextClasses& classes) {
  unsigned seen = 0, pairs = 0, before = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned c = classes[p[i]];
    seen |= c;
    pairs |= c & before;
    before = c;
  }
  return {!(seen & kOtherByte) && !(pairs & kSpaceByte), (seen & kEscapeByte) != 0};
}

// The test eight bytes a step, for a text of eight bytes or more and flags
// that let only '\\', '*' and '_' take a backslash (neither punctuation set
// on). It stops at the first word that is not plain: the text then goes the
// general way, which reads it again.
PlainTest test_plain_words(const char* p, std::size_t n, bool stars, bool unders) {
  using namespace platform::lanes;
  std::uint64_t escapes = 0;
  const auto plain_word = [&](std::uint64_t w, std::uint64_t space_before, std::uint64_t& space) {
    space = bytes_equal(w, ' ');
    escapes |= bytes_equal(w, '\\');
    if (stars) escapes |= bytes_equal(w, '*');
    if (unders) escapes |= bytes_equal(w, '_');
    return ((bytes_unprintable(w) | bytes_equal(w, '&')) | (space & ((space << 8) | space_before))) == 0;
  };
  std::uint64_t carry = 0, space;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (!plain_word(load8(p + i), carry, space)) return {};
    carry = space >> 56;
  }
  // The last eight bytes, overlapping words already read: a pair across
  // the last word boundary lies inside them.
  if (i < n && !plain_word(load8(p + n - 8), 0, space)) return {};
  return {true, escapes != 0};
}

// Most text nodes are printable ASCII without '&', line breaks or doubled
// spaces, holding more than a space. Such a text decodes to itself, chomps
// to a single space at each end that has one, and its body is what lies
// between: it is tested and written in one pass, with what the general
// path below would write. False, with nothing written, for any other text.
bool write_plain_text(std::string_view text, NodeId node, const ParsedDocument& doc, std::string& out,
                      const HtmlOptions& options, const ConversionContext& ctx, const DomContext& dom) {
  const std::size_t n = text.size();
  if (n == 0) return false;
  const bool misc = options.escape_misc, stars = options.escape_asterisks, unders = options.escape_underscores,
             ascii = options.escape_ascii;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const PlainTest found = n >= 8 && !misc && !ascii
                              ? test_plain_words(text.data(), n, stars, unders)
                              : test_plain_bytes(p, n, kTextClasses[escape_flags_index(misc, stars, unders, ascii)]);
  if (!found.plain) return false;
  const std::size_t begin = p[0] == ' ', end = n - (p[n - 1] == ' ');
  if (begin >= end) return false;  // a lone space: blank text

  SharedSlots& shared = *ctx.shared;
  const bool was_start = shared.at_document_start;
  shared.at_document_start = false;
  const bool keep_prefix = !prefix_dropped(was_start, node, doc, out, ctx, dom);
  indent_list_line(out, options, ctx);
  if (!found.escapes) {
    // The spaces written around the body are the text's own end spaces:
    // one append of the text, less a dropped leading space.
    const std::size_t from = begin && !keep_prefix ? 1 : 0;
    out.append(text.data() + from, n - from);
    return true;
  }
  if (keep_prefix && begin) out += ' ';
  escape_markdown_into(out, text.substr(begin, end - begin), misc, stars, unders, ascii);
  if (end < n) out += ' ';
  return true;
}

}  // namespace

bool parent_continues_inline(NodeId node, const ParsedDocument& doc, const DomContext& dom) {
  const NodeId parent = dom.parent(node);
  if (parent == kNoNode) return false;
  const TagInfo* info = dom.tag_info(parent, doc);
  return info && info->inline_like && dom.next_sibling_is_inline(parent, doc);
}

namespace {

// Every other text; kept out of line so that the plain path above pays
// nothing for this one's frame.
[[gnu::noinline]] void handle_other_text(std::string_view text, NodeId node, const ParsedDocument& doc,
                                         std::string& out, const HtmlOptions& options, const ConversionContext& ctx,
                                         const DomContext& dom) {
  CowText t;
  bool had_line_feed;
  const ShortTextBytes found = short_text_bytes(text);
  if (found.ampersand) {
    auto decoded = platform::html::html_unescape_unlimited(text);
    t = decoded ? CowText::owned(std::move(*decoded)) : CowText::borrowed(text);
    had_line_feed = bytes::find_near(t.view(), '\n', 0) != bytes::npos;
  } else {
    t = CowText::borrowed(text);
    had_line_feed = found.line_feed;
  }
  if (t.empty()) return;
  // Every paragraph break holds a line feed.
  const bool had_paragraph_break = had_line_feed && has_paragraph_break(t);
  bool line_feed_now = had_line_feed;
  if (options.strip_newlines && has_line_break(t)) {
    t = CowText::owned(replace_line_break_chars(t));
    line_feed_now = false;
  }

  SharedSlots& shared = *ctx.shared;
  const bool was_start = shared.at_document_start;
  if (const Blank blank = blank_kind(t); blank != Blank::No) {
    handle_blank_text(t, blank == Blank::Html, had_line_feed, had_paragraph_break, was_start, node, doc, out, options,
                      ctx, dom);
    return;
  }
  shared.at_document_start = false;

  const bool misc = options.escape_misc, stars = options.escape_asterisks, unders = options.escape_underscores,
             ascii = options.escape_ascii;
  std::string r;
  if (ctx.in_code && ctx.in_table_cell) {
    // Code gets no backslash escapes, but an unescaped pipe would split the row.
    const CowText line = line_breaks_to_spaces(t);
    if (line.view().find('|') == std::string_view::npos) append_result(line.view(), out, options, ctx);
    else append_result(escape_all_pipes(line.view()), out, options, ctx);
    return;
  }
  if (ctx.in_code) {
    append_result(t, out, options, ctx);
    return;
  }
  if (ctx.in_table_cell) {
    const CowText line = options.preserve_whitespace ? line_breaks_to_spaces(t) : normalize_whitespace_one_line(t);
    escape_markdown_into(r, line, misc, true, true, ascii);
    // A pipe already escaped by the punctuation set keeps its one backslash.
    if (!misc && !ascii && r.find('|') != std::string::npos) r = escape_all_pipes(r);
    append_result(r, out, options, ctx);
    return;
  }
  if (options.preserve_whitespace) {
    append_result(escape_markdown(t, misc, stars, unders, ascii), out, options, ctx);
    return;
  }

  const std::string_view tv = t;
  const bool paragraph_break = line_feed_now && had_paragraph_break;
  const bool single_break_end = line_feed_now && ends_with_single_line_break(tv);
  // Collapsing only turns horizontal white space into single spaces, so the
  // chomp of the collapsed text differs from that of the text itself only
  // when the text ends with a wider horizontal space.
  // The body is text_body's, below.
  Chomped chomped = chomp_text_ends(tv);
  if (chomped.suffix.empty() && !tv.empty()) {
    const std::size_t last = platform::utf8::previous_boundary(tv, tv.size());
    if (horizontal_space_length(tv, last) == tv.size() - last) chomped.suffix = " ";
  }
  const CowText body = text_body(tv);
  const bool keep_prefix = !prefix_dropped(was_start, node, doc, out, ctx, dom);
  // What may follow a text that ends with one line break, decided on the
  // output before this text.
  std::string_view tail;
  if (chomped.suffix.empty() && single_break_end) {
    const bool written_blank = out.size() >= ctx.block_start + 2 && out.ends_with("\n\n");
    if (written_blank) {
    } else if (paragraph_break) {
      tail = "\n";
    } else if (dom.next_element_sibling_name(node, doc) == std::optional<std::string_view>("span")) {
    } else if (ctx.link_nesting != 0 || ctx.inline_ || ctx.in_paragraph) {
      tail = " ";
    } else {
      tail = "\n";
    }
  }
  // The text goes straight into the output; in a list item, after the
  // line's indent, and one that holds a blank line is then taken back out
  // and written paragraph by paragraph.
  indent_list_line(out, options, ctx);
  const std::size_t at = out.size();
  if (keep_prefix) out += chomped.prefix;
  escape_markdown_into(out, body, misc, stars, unders, ascii);
  out += chomped.suffix;
  out += tail;
  if (!ctx.in_list_item || std::string_view(out).substr(at).find("\n\n") == std::string_view::npos) return;
  r.assign(out, at, std::string::npos);
  out.resize(at);
  append_item_paragraphs(r, out, ctx);
}

}  // namespace

void handle_text_node(std::string_view text, NodeId node, const ParsedDocument& doc, std::string& out,
                      const HtmlOptions& options, const ConversionContext& ctx, const DomContext& dom) {
  if (!ctx.in_code && !ctx.in_table_cell && !options.preserve_whitespace &&
      write_plain_text(text, node, doc, out, options, ctx, dom))
    return;
  // Code text outside cells and list items, with nothing to decode or strip,
  // is written as it stands, as the general path below would write it.
  if (ctx.in_code && !ctx.in_table_cell && !ctx.in_list_item && !options.strip_newlines && !text.empty() &&
      text.find('&') == std::string_view::npos) {
    if (!is_blank_text(text)) ctx.shared->at_document_start = false;
    out += text;
    return;
  }
  handle_other_text(text, node, doc, out, options, ctx, dom);
}

}  // namespace vornet
