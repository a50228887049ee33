/*
 * Turns preformatted and inline code elements into Markdown code. Both handlers collect the
 * children's text into a string of its own with in_code set, because the delimiters depend on the
 * whole content. Preformatted text is then dedented, unless whitespace is preserved, and goes to
 * emit_code_block, which lays it out for a table cell, a list item or plain flow. Inline code goes
 * to append_code_span, which picks a delimiter the text does not contain.
 */
#include "converter/handlers/code_block.h"

#include <algorithm>
#include <vector>

#include "converter/handler_helpers.h"
#include "converter/list/utils.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/table_cell_escape.h"
#include "text/whitespace.h"
#include "text/trim.h"

namespace vornet {

namespace {


bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The language named by a class token "language-x" or "lang-x" (x may be
// empty); none when no token carries either prefix.
std::optional<std::string> language_of_class(const Attribute* cls) {
  if (!cls || !cls->has_value) return std::nullopt;
  // The tokens below are views into this decoded copy, so the result is returned as a string of
  // its own.
  const std::string value = platform::utf8::decode_lossy(cls->value);
  std::string_view rest = value;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last token has no separator after it; npos is clamped to the remaining size.
    const std::size_t end = std::min(rest.find_first_of(" \t\n\r\f"), rest.size());
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    // The first matching token wins: "hl lang-c language-x" gives "c". A bare "lang-" gives an
    // empty string, which is not the same as none: it later suppresses the default language.
    for (std::string_view prefix : {"language-", "lang-"})
      if (token.starts_with(prefix)) return std::string(token.substr(prefix.size()));
  }
  return std::nullopt;
}

// The element's own class comes first. Otherwise the first direct code child decides alone, even
// when it names no language; later ones are not tried.
std::optional<std::string> language_of_pre(NodeId node, const ParsedDocument& doc) {
  if (auto language = language_of_class(doc.find_attribute(node, "class"))) return language;
  for (NodeId c : doc.children(node)) {
    if (doc.is_element(c) && doc.tag_name(c) == "code") return language_of_class(doc.find_attribute(c, "class"));
  }
  return std::nullopt;
}

std::size_t leading_white_space_chars(std::string_view line) {
  const std::string_view rest = trim_white_space_start(line);
  std::size_t n = 0;
  // Continuation bytes are not counted, so a white space character of several bytes counts once,
  // as prefix_bytes expects.
  for (std::size_t i = 0; i < line.size() - rest.size(); ++i) n += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
  return n;
}

// Byte length of the first `n` code points of a line.
std::size_t prefix_bytes(std::string_view line, std::size_t n) {
  // Turns a character count back into bytes: for U+3000 and a space, n = 2 gives 3 + 1 = 4. A line
  // with fewer characters gives its full length.
  std::size_t i = 0;
  while (n > 0 && i < line.size()) {
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return i;
}

// Gives one line more than there are line feeds: "a" with a final line feed yields "a" and an
// empty line, and an empty text yields one empty line. A carriage return is dropped only before a
// line feed. The lines are views into `text`.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::size_t longest_run(std::string_view text, char c) {
  std::size_t longest = 0, run = 0;
  for (char ch : text) {
    run = ch == c ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Makes `out` end with a blank line: nothing when it does, one LF after
// one, two otherwise (an empty text too).
void force_blank_line(std::string& out) {
  if (out.ends_with("\n\n")) return;
  out += out.ends_with('\n') ? "\n" : "\n\n";
}

void separate_before_block(std::string& out, const ConversionContext& ctx) {
  if (ctx.inline_ || out.empty()) return;
  // Blanks go first, or spaces after an existing blank line would hide it and more line feeds
  // would be added.
  trim_trailing_blanks(out);
  force_blank_line(out);
}

void emit_unindented_block(std::string_view code, std::optional<std::string_view> language, std::string& out,
                           const HtmlOptions& options, const ConversionContext& ctx) {
  separate_before_block(out, ctx);
  if (options.code_block_style == CodeBlockStyle::Indented) {
    out += indent_code_lines(code);
    out += "\n\n";
    return;
  }
  const char fence_char = options.code_block_style == CodeBlockStyle::Tildes ? '~' : '`';
  // The fence must be longer than any run of its character in the code, or the code could close
  // it: a longest run of 3 gives 4, while none or a run of 2 gives 3.
  const std::string fence(std::max<std::size_t>(longest_run(code, fence_char) + 1, 3), fence_char);
  out += fence;
  // The configured language applies only when none was passed; an empty one is written as it is.
  out += language ? *language : std::string_view(options.code_language);
  out += '\n';
  std::string_view body = code;
  while (body.ends_with('\n')) body.remove_suffix(1);
  out += body;
  out += '\n';
  out += fence;
  out += "\n\n";
}

}  // namespace

// Removes the smallest indent found among the lines that are not blank: indents of 4 and 6 become
// 0 and 2. The indent is counted in characters, so a tab counts as one.
std::string dedent_code(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::optional<std::size_t> indent;
  for (std::string_view line : lines) {
    if (is_blank(line)) continue;
    const std::size_t n = leading_white_space_chars(line);
    indent = indent ? std::min(*indent, n) : n;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    const std::string_view line = lines[i];
    // Blank lines did not take part in the minimum and may be shorter than it, so they are copied
    // whole.
    out += is_blank(line) ? line : line.substr(prefix_bytes(line, indent.value_or(0)));
  }
  return out;
}

std::string indent_code_lines(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  // A final line feed leaves an empty last line; dropping it means the result does not end with
  // that line feed, and the caller adds its own.
  if (text.ends_with('\n')) lines.pop_back();
  std::string out;
  out.reserve(text.size() + 4 * lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    if (!lines[i].empty()) out += "    ";
    out += lines[i];
  }
  return out;
}

// Uses the shortest delimiter whose length matches no backtick run in the text. Runs of 1 and 2
// give 3, but a single run of 2 still allows 1, as only a run of equal length closes a span.
void append_code_span(std::string& out, std::string_view text) {
  std::size_t n = 1;
  if (text.find('`') != std::string_view::npos) {
    std::vector<bool> present;
    std::size_t run = 0;
    // Goes one step past the end so that a run finishing the text is recorded too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] == '`') {
        ++run;
        continue;
      }
      if (run > 0) {
        if (present.size() <= run) present.resize(run + 1, false);
        present[run] = true;
      }
      run = 0;
    }
    while (n < present.size() && present[n]) ++n;
  }
  // A backtick at either edge would merge with the delimiter and change its length, so a space
  // goes on both sides.
  const bool pad = text.starts_with('`') || text.ends_with('`') ||
                   (text.starts_with(' ') && text.ends_with(' ') && text.find('`') != std::string_view::npos);
  out.append(n, '`');
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out.append(n, '`');
}

void emit_code_block(std::string_view code, std::optional<std::string_view> language, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx) {
  if (ctx.in_table_cell) {
    // A table row has to stay on one line, so fence and language are left out. Outer line feeds
    // are removed before the conversion, which would otherwise turn them into spaces at the edges.
    std::string_view text = code;
    while (text.starts_with('\n')) text.remove_prefix(1);
    while (text.ends_with('\n')) text.remove_suffix(1);
    out += escape_all_pipes(line_breaks_to_spaces(text).view());
    return;
  }
  if (!ctx.in_list_item) {
    emit_unindented_block(code, language, out, options, ctx);
    return;
  }
  ConversionContext flat = ctx;
  flat.in_list_item = false;
  std::string block;
  // Rendering into an empty string keeps separate_before_block from adding anything, so the lines
  // start at column 0 and can be indented for the item below.
  emit_unindented_block(code, language, block, options, flat);
  bool separated = false;
  // When the output ends with a bare marker the block begins on the marker's own line, and
  // `separated` stays false so that its first line gets no indent.
  if (!ctx.inline_ && !out.empty() && !ends_with_bare_marker(out)) {
    trim_trailing_blanks(out);
    force_blank_line(out);
    separated = true;
  }
  std::string indent;
  if (options.list_indent_type == ListIndentType::Tabs) {
    if (ctx.list_depth > 0) indent.assign(2 * ctx.list_depth - 1, '\t');
  } else {
    indent.assign(ctx.list_indent, ' ');
  }
  std::size_t start = 0;
  bool first = true;
  while (start < block.size()) {
    const std::size_t lf = block.find('\n', start);
    const std::size_t end = lf == std::string::npos ? block.size() : lf + 1;
    const std::string_view line(block.data() + start, end - start);
    // Each line includes its line feed, so an empty one equals a single line feed and gets no
    // indent. Later lines are indented either way, which keeps them inside the item.
    if (first ? separated : line != "\n") out += indent;
    out += line;
    first = false;
    start = end;
  }
}

void handle_pre(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const std::optional<std::string> language = language_of_pre(node, doc);
  ConversionContext code_ctx = ctx;
  code_ctx.in_code = true;
  std::string content;
  walk_children(node, doc, content, options, code_ctx, depth, dom);
  if (content.empty()) return;
  std::string block;
  if (options.preserve_whitespace) {
    block = std::move(content);
  } else {
    // Outer line feeds are set aside so that dedenting sees only the core. The trailing ones are
    // put back, the leading ones only when the core is blank: two line feeds, an indented x and
    // one line feed give x and one line feed. With nothing but line feeds, the first loop takes
    // them all and they are restored once.
    std::string_view core = content;
    std::size_t leading = 0, trailing = 0;
    while (core.starts_with('\n')) core.remove_prefix(1), ++leading;
    while (core.ends_with('\n')) core.remove_suffix(1), ++trailing;
    const std::string dedented = dedent_code(core);
    if (!is_blank(core)) {
      block = dedented;
    } else {
      block.assign(leading, '\n');
      block += dedented;
    }
    block.append(trailing, '\n');
  }
  const std::optional<std::string_view> language_view =
      language ? std::optional<std::string_view>(*language) : std::nullopt;
  emit_code_block(block, language_view, out, options, ctx);
  // The structure receives the dedented code without fence or list indent, whichever layout was
  // written to the output.
  if (ctx.structure) ctx.structure->add_code(block, language_view);
}

void handle_inline_code(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                        const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  ConversionContext code_ctx = ctx;
  code_ctx.in_code = true;
  // Already inside code, for instance within a preformatted element, the text is added without
  // delimiters, which would show up as literal backticks.
  if (ctx.in_code) {
    walk_children(node, doc, out, options, code_ctx, depth, dom);
    return;
  }
  std::string content;
  walk_children(node, doc, content, options, code_ctx, depth, dom);
  // Blank content writes nothing at all, not even its spaces.
  if (is_blank(content)) return;
  append_code_span(out, content);
}

}  // namespace vornet
