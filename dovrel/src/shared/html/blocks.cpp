/*
 * Walks an XHTML tree recursively, gathering text and inline elements in ctx.run and finished
 * blocks in ctx.blocks. convert_children hands text to push_text and elements to convert_element,
 * which picks a converter by local name. Block-level converters flush first, so pending text
 * becomes a paragraph ahead of the new block. Content that needs its own block list goes through
 * element_blocks, which repeats the walk in a fresh context with the same rules and resolver;
 * element_inlines flattens that result. An error from a nested call or the resolver ends the walk
 * and travels up to html_to_blocks.
 */
#include "shared/html/blocks.h"

#include <algorithm>
#include <array>

#include "model/text_measures.h"
#include "shared/math/mathml.h"
#include "shared/plain_text.h"
#include "shared/text_clean.h"
#include "shared/white_space.h"

namespace dovrel::html {
namespace {

// Decodes whole code points, so white space outside ASCII is tested too. Empty text counts as
// blank.
bool is_blank_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size())
    if (!is_white_space(platform::utf8::next_code_point(text, pos))) return false;
  return true;
}

// An anchor keeps an otherwise blank paragraph alive, because links may point at it.
bool keeps_paragraph(const std::vector<Inline>& inlines) {
  return std::any_of(inlines.begin(), inlines.end(),
                     [](const Inline& in) { return in.get_if<Anchor>() || !inline_is_blank(in); });
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_block_level(std::string_view name) {
  return is_html_container(name) ||
         one_of(name, {"p", "ul", "ol", "hr", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "table", "blockquote"});
}

// Returns 0 for anything but h1 to h6, which convert_element reads as false; "h3" gives '3' - '0'
// = 3, while "hr" and "h7" give 0.
int heading_level(std::string_view name) {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
  return 0;
}

// Flags implied by the element's name; the cascade's value wins over them,
// and both over what the parent passed down.
StyleFlags effective_flags(std::string_view name, const DeclaredStyle& declared, StyleFlags inherited) {
  StyleFlags implied;
  if (one_of(name, {"b", "strong"})) implied.bold = Tri::On;
  if (one_of(name, {"i", "em", "dfn", "var", "cite"})) implied.italic = Tri::On;
  if (one_of(name, {"s", "strike", "del"})) implied.strikethrough = Tri::On;
  if (one_of(name, {"tt", "kbd", "code", "samp"})) implied.code = Tri::On;
  // Off is a decision and Unset is not: a b element with font-weight normal inside bold text has
  // cascade Off, so it ends up Off although both its name and its parent say On.
  auto pick = [](Tri cascade, Tri implies, Tri parent) {
    if (cascade != Tri::Unset) return cascade;
    if (implies != Tri::Unset) return implies;
    return parent;
  };
  const StyleFlags& c = declared.flags;
  return StyleFlags{pick(c.bold, implied.bold, inherited.bold), pick(c.italic, implied.italic, inherited.italic),
                    pick(c.strikethrough, implied.strikethrough, inherited.strikethrough),
                    pick(c.code, implied.code, inherited.code)};
}

Text styled_text(std::string text, StyleFlags f) {
  return Text{std::move(text), f.bold == Tri::On, f.italic == Tri::On, f.strikethrough == Tri::On, f.code == Tri::On};
}

// Nullopt when the start of the list was reached.
std::optional<bool> ends_in_white_space(const std::vector<Inline>& inlines) {
  // Looks backwards for the last inline that shows something. Empty texts, anchors and links with
  // only blank children are passed over; a link with visible content answers from its own
  // children, and of the remaining kinds only a line break counts as white space.
  for (auto it = inlines.rbegin(); it != inlines.rend(); ++it) {
    if (const Text* t = it->get_if<Text>()) {
      if (t->text.empty()) continue;
      // The last character may take several bytes, so step back to its first byte before decoding.
      std::size_t pos = platform::utf8::previous_boundary(t->text, t->text.size());
      return is_white_space(platform::utf8::next_code_point(t->text, pos));
    }
    if (it->get_if<Anchor>()) continue;
    if (const Link* link = it->get_if<Link>()) {
      if (std::all_of(link->children.begin(), link->children.end(), inline_is_blank)) continue;
      return ends_in_white_space(link->children).value_or(false);
    }
    return it->get_if<LineBreak>() != nullptr;
  }
  return std::nullopt;
}

void push_id_anchors(HtmlContext& ctx, const XmlElement& element) {
  // Empty ids are ignored. The anchor goes into the pending run, so it lands just ahead of the
  // element's own content.
  if (auto id = element.attr_local("id"); id && !id->empty()) ctx.run.emplace_back(Anchor{ctx.resolver.anchor_id(*id)});
  if (element.local_name == "a")
    if (auto name = element.attr_local("name"); name && !name->empty())
      ctx.run.emplace_back(Anchor{ctx.resolver.anchor_id(*name)});
}

void push_text(HtmlContext& ctx, std::string_view raw, StyleFlags flags) {
  std::string text = collapse_whitespace(clean_text(raw));
  if (text.empty()) return;
  // White space is collapsed across inline elements as well as within one text: after a run ending
  // in "a ", the text " b" is added as "b" and a lone space is not added at all.
  if (run_ends_in_white_space(ctx.run, ctx.trim_leading)) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return;
    text.erase(0, first);
  }
  ctx.run.emplace_back(styled_text(std::move(text), flags));
}

DocResult<void> convert_paragraph(HtmlContext& ctx, const XmlElement& p, StyleFlags flags) {
  flush_paragraph(ctx);
  // The flush has just emptied the run, so what is pushed here is exactly this paragraph's own
  // anchors. They are moved out to open the paragraph rather than trail the one before.
  push_id_anchors(ctx, p);
  std::vector<Inline> inlines = std::move(ctx.run);
  ctx.run.clear();
  auto content = element_inlines(ctx, p, flags, true);
  if (!content) return std::unexpected(std::move(content.error()));
  inlines.insert(inlines.end(), std::make_move_iterator(content->begin()), std::make_move_iterator(content->end()));
  if (keeps_paragraph(inlines)) ctx.blocks.emplace_back(Paragraph{std::move(inlines)});
  return {};
}

DocResult<void> convert_heading(HtmlContext& ctx, const XmlElement& h, int level, StyleFlags flags) {
  flush_paragraph(ctx);
  auto inlines = element_inlines(ctx, h, flags, true);
  if (!inlines) return std::unexpected(std::move(inlines.error()));
  // Only styles in force on the heading element itself are passed; a style that a child adds is
  // not among them.
  clear_inline_styles(*inlines, InlineStyleFlags{flags.bold == Tri::On, flags.italic == Tri::On,
                                                 flags.strikethrough == Tri::On});
  std::optional<std::string> anchor;
  if (auto id = h.attr_local("id")) anchor = ctx.resolver.anchor_id(*id);
  // A heading without visible text would be an empty entry, so it is reduced to a paragraph of its
  // anchors, its own id first. With no anchors either, nothing is emitted.
  if (std::all_of(inlines->begin(), inlines->end(), inline_is_blank)) {
    std::vector<Inline> anchors;
    if (anchor) anchors.emplace_back(Anchor{*anchor});
    for (Inline& in : *inlines)
      if (in.get_if<Anchor>()) anchors.push_back(std::move(in));
    if (!anchors.empty()) ctx.blocks.emplace_back(Paragraph{std::move(anchors)});
    return {};
  }
  ctx.blocks.emplace_back(Heading{std::move(*inlines), std::move(anchor), static_cast<std::uint8_t>(level)});
  return {};
}

void convert_pre(HtmlContext& ctx, const XmlElement& pre) {
  flush_paragraph(ctx);
  // The text bypasses push_text, so line breaks and indentation are not collapsed.
  std::string code = pre.text_content();
  if (is_blank_text(code)) return;
  ctx.blocks.emplace_back(CodeBlock{std::move(code), std::nullopt});
}

void convert_math(HtmlContext& ctx, const XmlElement& math) {
  std::string tex = math::mathml_element_to_tex(math);
  if (tex.empty()) return;
  // A missing display attribute compares unequal to "block", so such math stays inline and does
  // not interrupt the paragraph.
  if (math.attr_local("display") == std::optional<std::string_view>("block")) {
    flush_paragraph(ctx);
    ctx.blocks.emplace_back(MathBlock{std::move(tex)});
  } else {
    ctx.run.emplace_back(Math{std::move(tex)});
  }
}

DocResult<void> convert_link(HtmlContext& ctx, const XmlElement& a, StyleFlags flags) {
  std::optional<LinkTarget> target;
  if (auto href = a.attr_local("href")) target = ctx.resolver.resolve_link(*href);
  // The nested context cannot see the outer run, so it is told whether that run ends in white
  // space. With "see " before the link, link text " here" becomes "here".
  auto content = element_inlines(ctx, a, flags, run_ends_in_white_space(ctx.run, ctx.trim_leading));
  if (!content) return std::unexpected(std::move(content.error()));
  // Without an href, or with one the resolver does not accept, the content is kept as ordinary
  // inlines.
  if (!target) {
    ctx.run.insert(ctx.run.end(), std::make_move_iterator(content->begin()), std::make_move_iterator(content->end()));
  } else {
    ctx.run.emplace_back(Link{std::move(*target), std::move(*content)});
  }
  return {};
}

DocResult<void> convert_image(HtmlContext& ctx, const XmlElement& img) {
  std::string alt = clean_text(img.attr_local("alt").value_or(""));
  std::string_view src = img.attr_local("src").value_or(img.attr_local("href").value_or(""));
  auto source = ctx.resolver.resolve_image(src);
  if (!source) return std::unexpected(std::move(source.error()));
  // An image with no source is still kept for its alt text; it is dropped only when that is blank
  // too.
  if (!*source && is_blank_text(alt)) return {};
  ctx.run.emplace_back(Image{std::move(alt), std::move(*source)});
  return {};
}

// Looks at direct children only. A paragraph deeper down, as in div, span, p, is not seen here and
// does its own flushing.
bool has_block_child(const XmlElement& element) {
  for (const XmlNode& node : element.children)
    if (const XmlElement* child = node.element(); child && is_block_level(child->local_name)) return true;
  return false;
}

// One element of the walk; kept apart from convert_children so the
// recursion's frames stay small.
DocResult<void> convert_element(HtmlContext& ctx, const XmlElement& element, StyleFlags inherited) {
  const DeclaredStyle declared = resolve_element_style(ctx.rules, element);
  // Tested before anything else, so a hidden element leaves no trace: its subtree is not walked,
  // its ids yield no anchors, and it does not break the paragraph around it.
  if (declared.hidden == Tri::On) return {};
  const std::string_view name = element.local_name;
  const StyleFlags flags = effective_flags(name, declared, inherited);
  if (name == "p") return convert_paragraph(ctx, element, flags);
  if (const int level = heading_level(name)) return convert_heading(ctx, element, level, flags);
  if (name == "ul" || name == "ol") {
    flush_paragraph(ctx);
    return convert_html_list(ctx, element, flags);
  }
  if (name == "hr") {
    flush_paragraph(ctx);
    ctx.blocks.emplace_back(ThematicBreak{});
    return {};
  }
  if (name == "pre") {
    convert_pre(ctx, element);
    return {};
  }
  if (name == "math") {
    convert_math(ctx, element);
    return {};
  }
  if (name == "table") {
    flush_paragraph(ctx);
    return convert_html_table(ctx, element, flags);
  }
  if (name == "blockquote") {
    flush_paragraph(ctx);
    // The quote's blocks are collected in a context of their own and so nest inside the Quote
    // instead of joining ctx.blocks.
    auto blocks = element_blocks(ctx, element, flags, true);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    if (!blocks->empty()) ctx.blocks.emplace_back(Quote{std::move(*blocks)});
    return {};
  }
  if (is_html_container(name)) {
    // The anchors are pushed before the flush below. With block children they therefore close the
    // pending paragraph, or form one of their own if the run was empty.
    push_id_anchors(ctx, element);
    // Only a container with block children separates paragraphs; one holding just inline content
    // leaves the run open, and its text continues the current run.
    const bool blocky = has_block_child(element);
    if (blocky) flush_paragraph(ctx);
    if (auto done = convert_children(ctx, element, flags); !done) return done;
    if (blocky) flush_paragraph(ctx);
    return {};
  }
  if (one_of(name, {"head", "style", "script", "template", "noscript"})) return {};
  push_id_anchors(ctx, element);
  if (name == "a") return convert_link(ctx, element, flags);
  if (name == "br") {
    ctx.run.emplace_back(LineBreak{});
    return {};
  }
  if (name == "img" || name == "image") return convert_image(ctx, element);
  // Other elements are transparent: b, em or span contribute only the flags worked out above, and
  // their children join the current run.
  return convert_children(ctx, element, flags);
}

}  // namespace

bool is_html_container(std::string_view name) {
  // The array size must follow the list: too many names do not compile, and too few leave empty
  // entries that match an empty name.
  static constexpr std::array<std::string_view, 18> kNames{
      "li",     "dl",     "dt",     "dd",     "div",     "nav",     "main",    "body",    "aside",
      "header", "footer", "figure", "center", "section", "article", "details", "summary", "figcaption"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// When nothing visible precedes, the answer is the state the context started with: true at the
// start of a block, the outer run's state inside a link.
bool run_ends_in_white_space(const std::vector<Inline>& run, bool trim_leading) {
  return ends_in_white_space(run).value_or(trim_leading);
}

void flush_paragraph(HtmlContext& ctx) {
  if (!ctx.run.empty()) {
    std::vector<Inline> inlines = std::move(ctx.run);
    ctx.run.clear();
    if (keeps_paragraph(inlines)) ctx.blocks.emplace_back(Paragraph{std::move(inlines)});
  }
  // Set even when the run was empty, because whatever follows starts a new block. A link's context
  // that began with false must switch too.
  ctx.trim_leading = true;
}

DocResult<void> convert_children(HtmlContext& ctx, const XmlElement& element, StyleFlags flags) {
  for (const XmlNode& node : element.children) {
    if (const XmlString* text = node.text()) {
      push_text(ctx, *text, flags);
    } else if (auto done = convert_element(ctx, *node.element(), flags); !done) {
      return done;
    }
  }
  return {};
}

DocResult<std::vector<Block>> element_blocks(HtmlContext& ctx, const XmlElement& element, StyleFlags flags,
                                             bool trim_leading) {
  // A fresh context leaves the caller's pending run and blocks untouched, so the caller decides
  // where the result goes.
  HtmlContext inner{{}, {}, ctx.rules, ctx.resolver, trim_leading};
  if (auto done = convert_children(inner, element, flags); !done) return std::unexpected(std::move(done.error()));
  flush_paragraph(inner);
  // blocks is a member of a local, which a plain return would copy.
  return std::move(inner.blocks);
}

DocResult<std::vector<Inline>> element_inlines(HtmlContext& ctx, const XmlElement& element, StyleFlags flags,
                                               bool trim_leading) {
  auto blocks = element_blocks(ctx, element, flags, trim_leading);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  // A lone paragraph hands over its inlines unchanged, the usual case for simple text.
  if (blocks->size() == 1)
    if (Paragraph* p = (*blocks)[0].get_if<Paragraph>()) return std::move(p->inlines);
  std::vector<Inline> out;
  // Several blocks are joined by line breaks: two paragraphs x and y give x, break, y. Paragraphs
  // and headings keep their inlines with styles and links; other blocks, such as lists, shrink to
  // plain text.
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    if (i > 0) out.emplace_back(LineBreak{});
    Block& block = (*blocks)[i];
    std::vector<Inline>* own = nullptr;
    if (Paragraph* p = block.get_if<Paragraph>()) own = &p->inlines;
    if (Heading* h = block.get_if<Heading>()) own = &h->inlines;
    if (own) {
      out.insert(out.end(), std::make_move_iterator(own->begin()), std::make_move_iterator(own->end()));
    } else {
      out.emplace_back(Text{collapse_whitespace(block_plain_text(block))});
    }
  }
  return out;
}

DocResult<std::vector<Block>> html_to_blocks(const XmlElement& root, const RuleSet& rules, HtmlResolver& resolver) {
  HtmlContext ctx{{}, {}, rules, resolver, true};
  if (auto done = convert_children(ctx, root, StyleFlags{}); !done) return std::unexpected(std::move(done.error()));
  // Text after the last block element is still pending and would be lost without this flush.
  flush_paragraph(ctx);
  return std::move(ctx.blocks);
}

}  // namespace dovrel::html
