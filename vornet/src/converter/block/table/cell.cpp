#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/block/table/table.h"
#include "converter/handler_helpers.h"
#include "converter/walk.h"
#include "platform/byte_lanes.h"
#include "platform/unicode_props.h"
#include "text/markdown_escape.h"
#include "text/node_text.h"
#include "text/table_cell_escape.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

std::uint64_t char_count(std::string_view text) {
  // Every byte but a continuation byte (10xxxxxx) starts a character;
  // eight bytes are tested at once.
  std::uint64_t continuation = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    const std::uint64_t marks = x & ~(x << 1) & 0x8080808080808080ull;
    continuation += ((marks >> 7) * 0x0101010101010101ull) >> 56;
  }
  for (; i < text.size(); ++i) continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  return text.size() - continuation;
}

std::string join_nonempty_lines(std::string_view text, bool use_break) {
  std::string joined;
  // A nested table's text is long: one allocation instead of a growth
  // copy at every doubling.
  if (text.size() > 256) joined.reserve(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim_white_space(text.substr(start, end - start));
    if (!line.empty()) {
      if (!joined.empty()) joined += use_break ? "<br>" : " ";
      joined += line;
    }
    start = end + 1;
  }
  return joined;
}

namespace {

// Printable ASCII that the cell passes leave as it is: no reference, no
// escaped character, no pipe.
constexpr std::array<bool, 256> make_plain_cell_bytes() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
  for (unsigned char c : {'&', '\\', '*', '_', '|'}) t[c] = false;
  return t;
}
constexpr std::array<bool, 256> kPlainCellByte = make_plain_cell_bytes();

// Whether decoding, white-space normalizing and escaping all keep the
// text: plain bytes with no two spaces in a row.
bool is_plain_cell_text(std::string_view text) {
  if (text.empty()) return true;
  const char* p = text.data();
  if (!kPlainCellByte[static_cast<unsigned char>(p[0])]) return false;
  std::size_t i = 1;
#if defined(__SSE2__)
  // Sixteen bytes a step, each beside the byte before it; the last step
  // overlaps the one before. Bytes below 0x20 and from 0x80 up are negative
  // or small as signed bytes: one compare finds both.
  if (text.size() >= 17) {
    const auto bad_in = [&](std::size_t at) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1));
      const __m128i space = _mm_set1_epi8(' ');
      __m128i bad = _mm_or_si128(_mm_cmplt_epi8(w, space), _mm_cmpeq_epi8(w, _mm_set1_epi8(0x7F)));
      // Spelled out, so that each byte is a constant and not broadcast per step.
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(w, _mm_set1_epi8('&')));
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(w, _mm_set1_epi8('\\')));
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(w, _mm_set1_epi8('*')));
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(w, _mm_set1_epi8('_')));
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(w, _mm_set1_epi8('|')));
      bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(w, space), _mm_cmpeq_epi8(before, space)));
      return _mm_movemask_epi8(bad) != 0;
    };
    for (; i + 16 <= text.size(); i += 16)
      if (bad_in(i)) return false;
    return i == text.size() || !bad_in(text.size() - 16);
  }
#endif
  // Eight bytes at a time, each beside the byte before it in the same lane.
  for (; i + 8 <= text.size(); i += 8) {
    using namespace platform::lanes;
    const std::uint64_t w = load8(p + i), before = load8(p + i - 1);
    const std::uint64_t bad = bytes_unprintable(w) | bytes_equal(w, '&') | bytes_equal(w, '\\') |
                              bytes_equal(w, '*') | bytes_equal(w, '_') | bytes_equal(w, '|') |
                              (bytes_equal(w, ' ') & bytes_equal(before, ' '));
    if (bad) return false;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (!kPlainCellByte[c] || (c == ' ' && p[i - 1] == ' ')) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> plain_cell_text(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options) {
  const auto kids = doc.children(cell);
  if (kids.size() != 1 || !doc.is_text(kids[0]) || options.escape_misc || options.escape_ascii) return std::nullopt;
  std::string_view raw = doc.text(kids[0]);
  if (!is_plain_cell_text(raw)) return std::nullopt;
  // Printable ASCII without two spaces in a row: the only white space to
  // trim is one space at either end.
  if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  if (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return raw;
}

std::string_view cell_text(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options,
                           const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth,
                           std::string& storage) {
  if (const auto plain = plain_cell_text(cell, doc, options)) return *plain;
  storage = render_cell_content(cell, doc, options, ctx, dom, depth);
  return storage;
}

std::string render_cell_content(NodeId cell, const ParsedDocument& doc, const HtmlOptions& options,
                                const ConversionContext& ctx, const DomContext& dom, std::uint64_t depth) {
  if (const auto plain = plain_cell_text(cell, doc, options)) return std::string(*plain);
  std::string text;
  bool has_element = false;
  for (NodeId c : doc.children(cell)) has_element = has_element || doc.is_element(c);
  if (has_element) {
    ConversionContext child_ctx = ctx;
    child_ctx.table_inside_cell_child = true;
    for (NodeId c : doc.children(cell)) {
      if (!(doc.is_element(c) && dom.tag_name(c, doc) == std::optional<std::string_view>("table"))) {
        walk_node(c, doc, text, options, child_ctx, depth + 1, dom);
        continue;
      }
      std::string nested;
      walk_node(c, doc, nested, options, ctx, depth + 1, dom);
      if (nested.find('|') != std::string::npos) nested = escape_table_cell_pipes(nested);
      const std::string line = join_nonempty_lines(nested, options.br_in_tables);
      if (line.empty()) continue;
      if (!is_blank_html_text(text)) {
        trim_trailing_blanks(text);
        text += options.br_in_tables ? "<br>" : " ";
      }
      text += line;
    }
  } else {
    // The common cell holds one text node: its text without a tree walk.
    const auto kids = doc.children(cell);
    std::string content;
    if (kids.size() == 1 && doc.is_text(kids[0])) append_node_text(content, doc.text(kids[0]));
    else content = collect_text_content(doc, dom, cell);
    const CowText line =
        options.preserve_whitespace ? line_breaks_to_spaces(content) : normalize_whitespace_one_line(content);
    text.reserve(line.size() + 8);
    escape_markdown_into(text, line.view(), options.escape_misc, true, true, options.escape_ascii);
    // A pipe already escaped by the punctuation set keeps its one backslash.
    if (!options.escape_misc && !options.escape_ascii && text.find('|') != std::string::npos)
      text = escape_all_pipes(text);
  }
  // Trimmed and made one line in place: a cell holding a nested table
  // is long, and a copy of it cost as much as the rest of this step.
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) {
    text.clear();
  } else if (trimmed.size() != text.size()) {
    const std::size_t lead = static_cast<std::size_t>(trimmed.data() - text.data());
    text.resize(lead + trimmed.size());
    text.erase(0, lead);
  }
  for (char* p = text.data(); (p = static_cast<char*>(std::memchr(p, '\n', text.data() + text.size() - p)));)
    *p++ = ' ';
  return text;
}

void append_padded_cell(std::string& row, std::string_view text, bool pad, std::uint64_t width,
                        std::uint64_t colspan, std::uint64_t chars) {
  std::uint64_t fill = 0;
  if (pad) {
    const std::uint64_t n = chars == kUncounted ? char_count(text) : chars;
    if (n < width) fill = width - n;
  }
  // Every part of the cell in one growth of the row; width and colspan are
  // capped, so the size cannot wrap.
  const std::size_t add = 1 + text.size() + static_cast<std::size_t>(fill) + 2 * static_cast<std::size_t>(colspan);
  const std::size_t at = row.size();
  row.resize_and_overwrite(at + add, [&](char* p, std::size_t) {
    p += at;
    *p++ = ' ';
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p += text.size();
    std::memset(p, ' ', static_cast<std::size_t>(fill));
    p += fill;
    for (std::uint64_t i = 0; i < colspan; ++i, p += 2) {
      p[0] = ' ';
      p[1] = '|';
    }
    return at + add;
  });
}

std::string indent_table_for_list(std::string_view text, const ConversionContext& ctx, const HtmlOptions& options) {
  if (ctx.list_depth == 0) return std::string(text);
  std::string indent;
  if (options.list_indent_type == ListIndentType::Tabs) {
    indent.assign(2 * ctx.list_depth - 1, '\t');
  } else {
    if (ctx.list_indent == 0) return std::string(text);
    indent.assign(std::max<std::uint64_t>(ctx.list_indent, 4), ' ');
  }
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (text[start] == '|') result += indent;
    result.append(text.substr(start, end - start));
    start = end;
  }
  return result;
}

}  // namespace vornet
