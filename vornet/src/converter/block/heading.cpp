#include "converter/block/text_blocks.h"

#include "converter/handler_helpers.h"
#include "converter/walk.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/trim.h"

namespace vornet {

namespace {

// Each line break, with the blanks after it, becomes one space.
std::string join_heading_lines(std::string_view text) {
  std::string built;
  built.reserve(text.size());
  bool pending = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!built.empty()) pending = true;
    } else if (c == ' ' || c == '\t') {
      if (!pending) built += c;
    } else {
      if (pending && !built.ends_with(' ')) built += ' ';
      pending = false;
      built += c;
    }
  }
  return built;
}

}  // namespace

void handle_heading(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                    const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                    const DomContext& dom) {
  const char digit = tag.empty() ? '1' : tag.back();
  const std::uint8_t level = digit >= '1' && digit <= '6' ? static_cast<std::uint8_t>(digit - '0') : 1;

  if (!ctx.in_table_cell && !ctx.in_list_item && !ctx.inline_ && ctx.blockquote_depth == 0 && !out.empty() &&
      (out.size() == 1 || !out.ends_with("\n\n"))) {
    trim_trailing_blanks(out);
    out += "\n\n";
  }

  ConversionContext child = ctx;
  child.inline_ = true;
  child.in_heading = true;
  child.heading_keeps_images = ctx.shared->inline_image_tag_set.contains(tag);
  std::string content;
  walk_children(node, doc, content, options, child, depth, dom);
  std::string_view text = trim_white_space(content);
  if (text.empty()) return;
  std::string joined;
  if (text.find_first_of("\n\r") != std::string_view::npos) {
    joined = join_heading_lines(text);
    text = joined;
  }

  std::string marked;
  emit_heading_marker(marked, ctx, options, level, text);
  const std::size_t start = out.size();
  out += marked;
  if (ctx.inline_) {
    separate_inline_block(out, start);
    separate_following_text(out, node, doc, dom);
  }

  if (!ctx.in_table_cell && ctx.structure) {
    std::optional<std::string_view> id;
    std::string id_text;
    if (const Attribute* a = doc.find_attribute(node, "id")) {
      id_text = platform::utf8::decode_lossy(a->value);
      id = id_text;
    }
    ctx.structure->add_heading(level, text, id);
  }
}

void emit_heading_marker(std::string& out, const ConversionContext& ctx, const HtmlOptions& options,
                         std::uint8_t level, std::string_view text) {
  if (text.empty()) return;
  if (ctx.inline_) {
    const std::size_t start = out.size();
    out += text;
    separate_inline_block(out, start);
    return;
  }
  if (ctx.in_table_cell) {
    if (!out.empty() && out.back() != ' ' && out.back() != '|' && !out.ends_with("<br>")) out += "<br>";
    out += text;
    return;
  }
  if (ctx.in_list_item && !out.empty()) {
    if (out.back() == '\n') out.append(4 * ctx.list_depth, ' ');
    else if (out.back() != ' ') out += ' ';
  } else if (!ctx.in_list_item && !out.empty() && (out.size() == 1 || !out.ends_with("\n\n"))) {
    if (out.back() == '\n') {
      out += '\n';
    } else {
      trim_trailing_blanks(out);
      out += "\n\n";
    }
  }

  if (options.heading_style == HeadingStyle::Underlined && level <= 2) {
    out += text;
    out += '\n';
    out.append(text.size(), level == 1 ? '=' : '-');
  } else {
    out.append(level, '#');
    out += ' ';
    out += text;
    if (options.heading_style == HeadingStyle::AtxClosed) {
      out += ' ';
      out.append(level, '#');
    }
  }
  out += ctx.in_list_item || ctx.blockquote_depth > 0 ? "\n" : "\n\n";
}

}  // namespace vornet
