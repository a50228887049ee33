/*
 * Renders the phrasing elements, such as struck-through, inserted, highlighted, sub- and
 * superscript text, abbreviations and spans. handle_phrasing_element picks the handler by tag.
 * Handlers that need to see the whole content first collect it with render_children, then split or
 * trim its edges and append it with markers; those for highlights and spans let the children write
 * straight to `out`. The output format and the symbol options decide the markers.
 */
#include "converter/inline/inline_handlers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/append_joined.h"
#include "text/trim.h"

namespace vornet {

namespace {


// The children start with an empty buffer, so a handler that looks at the end of its output, as
// handle_span does, sees this element's content and not the text before it.
std::string render_children(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  std::string content;
  walk_children(node, doc, content, options, ctx, depth, dom);
  return content;
}

// The closing form of a sub / sup symbol: an HTML start tag closes with its
// end tag, anything else with itself.
std::string closing_symbol(std::string_view symbol) {
  // "<sub>" gives "</sub>", while "~" is returned unchanged, and so is a symbol that already
  // begins with "</".
  if (!symbol.starts_with('<') || symbol.starts_with("</")) return std::string(symbol);
  std::string closing;
  for (char c : symbol) {
    if (c == '<') {
      closing += "</";
    } else {
      closing += c;
    }
  }
  return closing;
}

// Shared by sub and sup. `djot_marker` is used for Djot output whatever `symbol` says; for other
// formats an empty `symbol` means plain content without markers.
void handle_script_position(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom,
                            std::string_view djot_marker, std::string_view symbol) {
  if (!doc.is_element(node)) return;
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  if (ctx.in_code) {
    out += content;
    return;
  }
  const Chomped parts = chomp_inline(content);
  // Blank content is dropped along with its edges, unlike in handle_strikethrough, which keeps
  // them.
  if (parts.body.empty()) return;
  if (options.output_format == OutputFormat::Djot) {
    append_hugged(out, parts, djot_marker, djot_marker, node, doc, dom);
  } else if (symbol.empty()) {
    append_hugged(out, parts, {}, {}, node, doc, dom);
  } else {
    // The string made by closing_symbol lives until the end of this statement, long enough for the
    // view that append_hugged takes.
    append_hugged(out, parts, symbol, closing_symbol(symbol), node, doc, dom);
  }
}

}  // namespace

bool is_hocr_word_attribute(const Attribute& attribute) {
  // A substring test, so further class names or properties may stand beside it in the value.
  return attribute.name == "class" && attribute.has_value &&
         attribute.value.find("ocrx_word") != std::string_view::npos;
}

// The tags here must match those that inline_route sends as Phrasing. One missing here would write
// nothing, although the caller is told it was handled.
void handle_phrasing_element(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                             const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                             const DomContext& dom) {
  // Told by length first, as the inline route was.
  switch (tag.size()) {
    case 1:
      if (tag == "s") handle_strikethrough(node, doc, out, options, ctx, depth, dom);
      else if (tag == "u" && doc.is_element(node)) walk_children(node, doc, out, options, ctx, depth, dom);
      return;
    case 3:
      if (tag == "del") handle_strikethrough(node, doc, out, options, ctx, depth, dom);
      else if (tag == "ins") handle_insertion(node, doc, out, options, ctx, depth, dom);
      else if (tag == "sub") handle_subscript(node, doc, out, options, ctx, depth, dom);
      else if (tag == "sup") handle_superscript(node, doc, out, options, ctx, depth, dom);
      else if (tag == "var" || tag == "dfn") handle_var_dfn(node, doc, out, options, ctx, depth, dom);
      return;
    case 4:
      if (tag == "mark") handle_mark(node, doc, out, options, ctx, depth, dom);
      else if (tag == "abbr") handle_abbr(node, doc, out, options, ctx, depth, dom);
      else if (tag == "span") handle_span(node, doc, out, options, ctx, depth, dom);
      return;
    case 5:
      if (tag == "small" && doc.is_element(node)) walk_children(node, doc, out, options, ctx, depth, dom);
      return;
    default:
      return;
  }
}

void handle_strikethrough(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                          const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  // Within code the tildes would show literally, so the content goes out unmarked.
  if (ctx.in_code) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  const Chomped parts = chomp_inline(content);
  if (!chomped_blank(parts)) {
    const bool djot = options.output_format == OutputFormat::Djot;
    append_hugged(out, parts, djot ? "{-" : "~~", djot ? "-}" : "~~", node, doc, dom);
  } else {
    // Markers round nothing would stay visible as text; the white space alone still keeps the
    // neighbouring words apart.
    out += parts.prefix;
    out += parts.suffix;
  }
}

void handle_insertion(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  const Chomped parts = chomp_inline(content);
  if (parts.body.empty()) return;
  const bool djot = options.output_format == OutputFormat::Djot;
  // Djot has its own insertion marks and other output uses "==": " new " becomes " {+new+} " or "
  // ==new== ".
  append_hugged(out, parts, djot ? "{+" : "==", djot ? "+}" : "==", node, doc, dom);
}

void handle_mark(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  // In an inline context the highlight is left out and only the content remains.
  if (ctx.inline_) {
    walk_children(node, doc, out, options, ctx, depth, dom);
    return;
  }
  const bool djot = options.output_format == OutputFormat::Djot;
  switch (options.highlight_style) {
    case HighlightStyle::DoubleEqual:
      out += djot ? "{=" : "==";
      walk_children(node, doc, out, options, ctx, depth, dom);
      out += djot ? "=}" : "==";
      return;
    case HighlightStyle::Html:
      out += "<mark>";
      walk_children(node, doc, out, options, ctx, depth, dom);
      out += "</mark>";
      return;
    case HighlightStyle::Bold: {
      const std::string marker = symbol_text(options, 2);
      ConversionContext strong = ctx;
      // Keeps a strong element inside from adding its own markers: a highlight holding "a " and a
      // bold "b" gives **a b** when the symbol is an asterisk.
      strong.in_strong = true;
      out += marker;
      walk_children(node, doc, out, options, strong, depth, dom);
      out += marker;
      return;
    }
    case HighlightStyle::None:
      walk_children(node, doc, out, options, ctx, depth, dom);
      return;
  }
}

void handle_span(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  for (const Attribute& a : doc.attributes(node)) {
    if (!is_hocr_word_attribute(a)) continue;
    // Keeps recognized words apart when no white space stands between their elements. Nothing is
    // added at the start of a buffer or after a space, tab or line feed.
    if (!out.empty() && !out.ends_with(' ') && !out.ends_with('\t') && !out.ends_with('\n')) out += ' ';
    // One matching attribute is enough; going on could not add anything useful.
    break;
  }
  // Takes back a single line feed in front of the span. Left alone are a blank line, a hard break
  // made by two spaces or a backslash, and a line ending in a pipe, since removing those would
  // merge paragraphs, undo the break or run a table row into the next text.
  if (!ctx.in_code && !options.preserve_whitespace && out.ends_with('\n') && !out.ends_with("\n\n") &&
      !out.ends_with("  \n") && !out.ends_with("\\\n") && !out.ends_with("|\n"))
    out.pop_back();
  walk_children(node, doc, out, options, ctx, depth, dom);
}

void handle_subscript(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                      const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // In Djot, H, a subscript 2 and O give "H~2~O".
  handle_script_position(node, doc, out, options, ctx, depth, dom, "~", options.sub_symbol);
}

void handle_superscript(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                        const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  // In Djot, x with a superscript 2 gives "x^2^".
  handle_script_position(node, doc, out, options, ctx, depth, dom, "^", options.sup_symbol);
}

void handle_var_dfn(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  const Chomped parts = chomp_inline(content);
  if (parts.body.empty()) return;
  // A single symbol, the same strength as plain emphasis: with an asterisk, x becomes *x*.
  const std::string marker = symbol_text(options, 1);
  append_hugged(out, parts, marker, marker, node, doc, dom);
}

void handle_abbr(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                 const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  // A view into `content`, which therefore has to stay alive until the last append. The edges are
  // trimmed off here, not moved outside as in the handlers that use chomp_inline.
  const std::string_view text = trim_white_space(content);
  if (text.empty()) return;
  const Attribute* title = doc.find_attribute(node, "title");
  if (!title || !title->has_value) {
    out += text;
    return;
  }
  // A valid UTF-8 source's attribute bytes are used as they stand.
  std::string decoded;
  std::string_view title_text = title->value;
  // `decoded` is declared outside this branch because `title_text` views it afterwards. The
  // decoding is needed only when the source was not UTF-8.
  if (!ctx.shared->source_is_utf8) {
    decoded = platform::utf8::decode_lossy(title_text);
    title_text = decoded;
  }
  const std::string_view trimmed = trim_white_space(title_text);
  // A title of nothing but white space counts as none, which avoids writing an empty pair of
  // parentheses. Otherwise "CSS" with the title "Style Sheets" gives "CSS (Style Sheets)".
  if (trimmed.empty()) {
    out += text;
    return;
  }
  append_joined(out, text, " (", trimmed, ")");
}

void handle_inline_semantic(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom) {
  if (!doc.is_element(node)) return;
  const std::string content = render_children(node, doc, options, ctx, depth, dom);
  const std::string_view text = trim_white_space(content);
  // An empty quotation writes nothing, not even its quotes.
  if (text.empty()) return;
  append_joined(out, "\"", text, "\"");
}

}  // namespace vornet
