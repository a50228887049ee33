// Text bodies, paragraphs, headings, runs, links, notes and frames.
#include <algorithm>
#include <charconv>

#include "formats/odf/context.h"
#include "model/text_measures.h"
#include "package/paths.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "shared/math/mathml.h"
#include "shared/math/tex.h"
#include "shared/text_clean.h"
#include "shared/uri.h"

namespace dovrel::odf {

namespace {

// Converts flowing text into blocks and inlines. odf_text_to_blocks passes each child element to
// odf_block_element, which comes back to it for sections, as do notes, text boxes and table cells.
// Within a paragraph, odf_inline_content builds the runs while the style flags travel down and
// spans change them for their own content. Two lists are filled side by side: the inlines, and
// hoisted blocks that cannot stand inside a line and follow the paragraph. The shared ctx collects
// notes and assets as they are met, and an error ends the conversion at once.
constexpr std::string_view kTarget = "dovrel::formats::odf::text";
// Bound for a single text:s element, so that a count in the document cannot ask for a huge string;
// 500 gives 20 spaces.
constexpr std::uint64_t kMaxSpaceRun = 20;

struct SettledFlags {
  bool bold = false, italic = false, strikethrough = false, code = false;
};

// Inheritance is over at this point, so Unset and Cleared both mean off.
SettledFlags settle_style_flags(const TextStyleFlags& f) {
  return {f.bold == Tri::Set, f.italic == Tri::Set, f.strikethrough == Tri::Set, f.code == Tri::Set};
}

// Unset leaves the inherited flag alone, while Cleared switches it off: in a bold paragraph, a
// span with Cleared turns plain and one with Unset stays bold. Merging therefore has to happen
// before settle_style_flags, which drops that difference.
void merge_flags(TextStyleFlags& into, const TextStyleFlags& style) {
  auto one = [](Tri& a, Tri b) {
    if (b != Tri::Unset) a = b;
  };
  one(into.bold, style.bold);
  one(into.italic, style.italic);
  one(into.strikethrough, style.strikethrough);
  one(into.code, style.code);
}

Inline plain_run(std::string text) { return Text{std::move(text)}; }

bool all_blank(const std::vector<Inline>& inlines) {
  return std::all_of(inlines.begin(), inlines.end(), [](const Inline& in) { return inline_is_blank(in); });
}

std::string_view style_name_of(const XmlElement& el) { return el.attr(kTextNs, "style-name").value_or(""); }

// Elements that merely wrap blocks; their content joins the surrounding output without a wrapper
// of its own.
bool is_text_container(const XmlElement& el) {
  static constexpr std::string_view kNames[] = {"section",           "index-body",         "index-title",
                                                 "bibliography",      "table-of-content",   "alphabetical-index",
                                                 "illustration-index"};
  if (!el.ns.is(kTextNs)) return false;
  return std::find(std::begin(kNames), std::end(kNames), el.local_name) != std::end(kNames);
}

DocResult<void> odf_inline_content(const XmlElement& element, OdfContext& ctx, const TextStyleFlags& flags,
                                   std::vector<Inline>& inlines, std::vector<Block>& hoisted);

// A leading # makes a fragment, a scheme makes a URL, and the rest is kept as an internal
// reference. An empty href, or a fragment without a name, gives no target.
std::optional<LinkTarget> link_target_of(std::string_view href) {
  if (href.empty()) return std::nullopt;
  if (href.front() == '#') {
    std::string_view name = href.substr(1);
    // Cuts off a suffix behind the bar, so "#Intro|outline" gives "Intro". The cut comes before
    // the percent decoding, so an encoded bar within the name survives.
    if (auto bar = name.find('|'); bar != std::string_view::npos) name = name.substr(0, bar);
    if (name.empty()) return std::nullopt;
    return LinkTarget{LinkTarget::Kind::Fragment, percent_decode_segment(name)};
  }
  if (has_uri_scheme(href)) return LinkTarget{LinkTarget::Kind::Url, std::string(href)};
  return LinkTarget{LinkTarget::Kind::Internal, std::string(href)};
}

// The children are converted before the target is judged, so their notes and hoisted blocks are
// kept either way. Without a target, or with blank link text, the children join the paragraph as
// they are.
DocResult<void> odf_link(const XmlElement& a, OdfContext& ctx, const TextStyleFlags& flags,
                         std::vector<Inline>& inlines, std::vector<Block>& hoisted) {
  std::vector<Inline> children;
  if (auto r = odf_inline_content(a, ctx, flags, children, hoisted); !r) return r;
  auto target = link_target_of(a.attr(kXlinkNs, "href").value_or(""));
  if (target && !all_blank(children)) {
    inlines.emplace_back(Link{std::move(*target), std::move(children)});
  } else {
    for (Inline& in : children) inlines.push_back(std::move(in));
  }
  return {};
}

DocResult<void> odf_note(const XmlElement& note, OdfContext& ctx, std::vector<Inline>& inlines) {
  const std::size_t n = ctx.notes.size();
  std::string id;
  if (auto given = note.attr(kTextNs, "id")) id = std::string(*given);
  else id = "odt" + std::to_string(n);
  // A missing class, or one other than "endnote", makes a footnote.
  const bool endnote = note.attr(kTextNs, "note-class") == std::optional<std::string_view>("endnote");
  std::vector<Block> blocks;
  if (const XmlElement* body = note.child(kTextNs, "note-body")) {
    auto converted = odf_text_to_blocks(*body, ctx);
    if (!converted) return std::unexpected(std::move(converted.error()));
    blocks = std::move(*converted);
  }
  // The id is copied into the note here and moved into the reference on the next line, so the two
  // statements cannot change places.
  ctx.notes.push_back(Note{id, std::move(blocks), endnote ? NoteKind::Endnote : NoteKind::Footnote});
  inlines.emplace_back(NoteRef{std::move(id)});
  return {};
}

// Appends to both lists in document order and calls itself for elements it does not know, so the
// text inside fields and foreign markup still shows. Elements that must stay hidden, such as
// annotations and tracked changes, therefore need a branch of their own.
DocResult<void> odf_inline_content(const XmlElement& element, OdfContext& ctx, const TextStyleFlags& flags,
                                   std::vector<Inline>& inlines, std::vector<Block>& hoisted) {
  for (const XmlNode& node : element.children) {
    if (const XmlString* text = node.text()) {
      // Whitespace in text nodes is collapsed, so deliberate runs of spaces arrive as text:s
      // elements, whose branch bypasses this step.
      std::string run = collapse_whitespace(clean_text(*text));
      if (run.empty()) continue;
      const SettledFlags s = settle_style_flags(flags);
      inlines.emplace_back(Text{std::move(run), s.bold, s.italic, s.strikethrough, s.code});
      continue;
    }
    const XmlElement& el = *node.element();
    DocResult<void> r;
    if (el.ns.is(kTextNs)) {
      const std::string_view name = el.local_name;
      if (name == "s") {
        std::uint64_t count = 1;
        // A count that does not parse reads as 1, the same as a missing one.
        if (auto c = el.attr(kTextNs, "c")) count = parse_odf_unsigned(*c).value_or(1);
        inlines.push_back(plain_run(std::string(std::min(count, kMaxSpaceRun), ' ')));
      } else if (name == "tab") {
        inlines.push_back(plain_run(" "));
      } else if (name == "line-break") {
        inlines.emplace_back(LineBreak{});
      } else if (name == "span") {
        // Works on a copy, so the span's style ends with the span and its siblings keep the outer
        // flags.
        TextStyleFlags inner = flags;
        if (auto style = el.attr(kTextNs, "style-name")) {
          auto resolved = resolve_text_style(ctx.styles, "text", *style);
          if (!resolved) return std::unexpected(std::move(resolved.error()));
          merge_flags(inner, *resolved);
        }
        r = odf_inline_content(el, ctx, inner, inlines, hoisted);
      } else if (name == "a") {
        r = odf_link(el, ctx, flags, inlines, hoisted);
      } else if (name == "note") {
        r = odf_note(el, ctx, inlines);
      } else if (name == "bookmark" || name == "bookmark-start") {
        if (auto id = el.attr(kTextNs, "name")) inlines.emplace_back(Anchor{std::string(*id)});
      } else if (name == "bookmark-end" || name == "tracked-changes" || name == "soft-page-break") {
        // nothing of these shows
      } else {
        r = odf_inline_content(el, ctx, flags, inlines, hoisted);
      }
    } else if (el.matches(kOfficeNs, "annotation")) {
      // comments never appear
    } else if (el.matches(kDrawNs, "frame")) {
      r = odf_frame_content(el, ctx, inlines, hoisted);
    } else {
      r = odf_inline_content(el, ctx, flags, inlines, hoisted);
    }
    if (!r) return r;
  }
  return {};
}

// What a paragraph or heading yields. The caller must place the hoisted blocks after it, or the
// text boxes in it are lost.
struct ParagraphContent {
  std::vector<Inline> inlines;
  std::vector<Block> hoisted;
};

// Starts the runs with the flags of the paragraph's own style; an absent style name is looked up
// as an empty one.
DocResult<ParagraphContent> odf_paragraph_content(const XmlElement& paragraph, OdfContext& ctx) {
  auto flags = resolve_text_style(ctx.styles, "paragraph", style_name_of(paragraph));
  if (!flags) return std::unexpected(std::move(flags.error()));
  ParagraphContent content;
  if (auto r = odf_inline_content(paragraph, ctx, *flags, content.inlines, content.hoisted); !r)
    return std::unexpected(std::move(r.error()));
  return content;
}

// Moves the blocks out, so the source list must not be read afterwards.
void append_all(std::vector<Block>& out, std::vector<Block>& blocks) {
  for (Block& b : blocks) out.push_back(std::move(b));
}

DocResult<void> odf_heading(const XmlElement& h, OdfContext& ctx, std::vector<Block>& out) {
  std::uint8_t level = 1;
  // A missing or unreadable level, or one above 255, falls back to 1.
  if (auto attr = h.attr(kTextNs, "outline-level")) level = parse_outline_level(*attr).value_or(1);
  auto content = odf_paragraph_content(h, ctx);
  if (!content) return std::unexpected(std::move(content.error()));
  // A heading without visible text produces no Heading and does not ask for a number, but text
  // boxes anchored in it are still kept.
  if (all_blank(content->inlines)) {
    append_all(out, content->hoisted);
    return {};
  }
  auto flags = resolve_text_style(ctx.styles, "paragraph", style_name_of(h));
  if (!flags) return std::unexpected(std::move(flags.error()));
  const SettledFlags s = settle_style_flags(*flags);
  // Hands over the flags that the heading's own style sets, so a heading whose style is bold does
  // not mark its runs bold a second time. The code flag is not among them.
  clear_inline_styles(content->inlines, InlineStyleFlags{s.bold, s.italic, s.strikethrough});
  // Taken before the number is put in front, so the anchor is made from the heading text alone and
  // does not change when the numbering does.
  std::string anchor = plain_text(content->inlines);
  if (auto number = odf_heading_number(h, level, ctx))
    content->inlines.insert(content->inlines.begin(), plain_run(std::move(*number)));
  out.emplace_back(Heading{std::move(content->inlines), std::move(anchor), level});
  append_all(out, content->hoisted);
  return {};
}

std::string trimmed_clean(std::string_view text) {
  return clean_text(platform::unicode::trim_white_space(text));
}

}  // namespace

// Accepts one optional plus and then digits to the very end. "+5" gives 5; an empty text, "-5", "5
// " and numbers past 64 bits or above max give no value, so each caller picks its own fallback.
std::optional<std::uint64_t> parse_odf_unsigned(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// The maximum of 255 keeps the cast to eight bits exact; 0 is accepted.
std::optional<std::uint8_t> parse_outline_level(std::string_view text) {
  auto value = parse_odf_unsigned(text, 255);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// Appends the blocks of one body element to out. Paragraphs in a quotation or code style are
// gathered in state rather than written, so neighbours can end up in one block; whoever owns the
// state has to flush it at the end.
DocResult<void> odf_block_element(const XmlElement& el, OdfContext& ctx, std::vector<Block>& out,
                                  BlockStyleState& state) {
  // Elements of other vocabularies return before the flush below, so they do not split a running
  // quotation or code block.
  if (!el.ns.is(kTextNs) && !el.matches(kTableNs, "table")) return {};
  if (el.matches(kTextNs, "p")) {
    auto content = odf_paragraph_content(el, ctx);
    if (!content) return std::unexpected(std::move(content.error()));
    BlockStyleKind kind = BlockStyleKind::None;
    if (auto style = el.attr(kTextNs, "style-name")) kind = paragraph_block_style(ctx.styles, *style);
    if (kind != BlockStyleKind::None) {
      state.push(kind, std::move(content->inlines), out);
    } else {
      // The flush comes first, or the gathered block would land behind this paragraph.
      state.flush(out);
      out.emplace_back(Paragraph{std::move(content->inlines)});
    }
    // Hoisted blocks belong right after their paragraph, which may itself still be held in state.
    // This also ends the quotation or code block it was part of.
    if (!content->hoisted.empty()) {
      state.flush(out);
      append_all(out, content->hoisted);
    }
    return {};
  }
  // From here on the element is no plain paragraph, so a gathered block is closed to keep document
  // order.
  state.flush(out);
  // Starts as an empty success, so a text element that matches none of the cases below adds
  // nothing.
  DocResult<std::vector<Block>> blocks = std::vector<Block>{};
  if (el.matches(kTextNs, "h")) return odf_heading(el, ctx, out);
  if (el.matches(kTextNs, "list")) blocks = odf_list_to_blocks(el, ctx, 0, std::nullopt, {});
  else if (is_text_container(el)) blocks = odf_text_to_blocks(el, ctx);
  else if (el.matches(kTableNs, "table")) blocks = read_odf_table(el, ctx);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  append_all(out, *blocks);
  return {};
}

// Each call has its own BlockStyleState, so a quotation does not run on across the edge of a
// section, cell or note. Text directly inside the element, outside a child element, is ignored.
DocResult<std::vector<Block>> odf_text_to_blocks(const XmlElement& element, OdfContext& ctx) {
  std::vector<Block> out;
  BlockStyleState state;
  for (const XmlNode& node : element.children) {
    const XmlElement* child = node.element();
    if (child == nullptr) continue;
    if (auto r = odf_block_element(*child, ctx, out, state); !r) return std::unexpected(std::move(r.error()));
  }
  // Writes a quotation or code block that lasts to the final paragraph; without this it would be
  // lost.
  state.flush(out);
  return out;
}

// Has three outcomes: TeX text, an empty optional when the object offers no formula, and an error
// when its part cannot be read. On the empty one the caller goes on to the frame's image.
DocResult<std::optional<std::string>> odf_object_tex(const XmlElement& object, OdfContext& ctx) {
  if (const XmlElement* math = object.child(kMathNs, "math")) {
    math::TexWriter writer;
    for (const XmlNode& node : math->children)
      if (const XmlElement* child = node.element()) math::mathml_to_tex(*child, writer);
    std::string tex = collapse_whitespace_owned(std::move(writer).take_text());
    if (tex.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(tex));
  }
  const std::string_view href = object.attr(kXlinkNs, "href").value_or("");
  // An address with a scheme lies outside the package and is not fetched.
  if (href.empty() || has_uri_scheme(href)) return std::optional<std::string>();
  // The href names the folder of an embedded document, whose own content.xml holds the formula:
  // "./Object 1" becomes "./Object 1/content.xml", resolved relative to the main content.xml.
  const std::string reference = std::string(href) + "/content.xml";
  auto resolved = resolve_part_path("content.xml", reference);
  if (!resolved) {
    LOG_WARN(kTarget, "skipping unresolvable object reference {}: {}", href, resolved.error().display());
    return std::optional<std::string>();
  }
  auto part = ctx.package.read_xml_part(resolved->path);
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return std::optional<std::string>();
  const XmlElement* math = (*part)->find_descendant(kMathNs, "math");
  if (math == nullptr) return std::optional<std::string>();
  std::string tex = math::mathml_element_to_tex(*math);
  if (tex.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(tex));
}

// Tries the frame's contents in a fixed order: text box, formula, then picture. A text box goes to
// hoisted since it holds whole blocks, while formulas and pictures stay in the line.
DocResult<void> odf_frame_content(const XmlElement& frame, OdfContext& ctx, std::vector<Inline>& inlines,
                                  std::vector<Block>& hoisted) {
  if (const XmlElement* box = frame.child(kDrawNs, "text-box")) {
    auto blocks = odf_text_to_blocks(*box, ctx);
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    append_all(hoisted, *blocks);
    return {};
  }
  if (const XmlElement* object = frame.child(kDrawNs, "object")) {
    auto tex = odf_object_tex(*object, ctx);
    if (!tex) return std::unexpected(std::move(tex.error()));
    // A formula replaces the picture that may accompany it in the same frame; an object without
    // one falls through to that picture.
    if (*tex) {
      inlines.emplace_back(Math{std::move(**tex)});
      return {};
    }
  }
  std::string alt;
  // The title wins over the description whenever the element exists, even if its text is empty.
  if (const XmlElement* title = frame.find_descendant(kSvgNs, "title")) alt = trimmed_clean(title->text_content());
  else if (const XmlElement* desc = frame.find_descendant(kSvgNs, "desc")) alt = trimmed_clean(desc->text_content());
  const XmlElement* image = frame.find_descendant(kDrawNs, "image");
  const std::string_view href = image ? image->attr(kXlinkNs, "href").value_or("") : std::string_view();
  // Stands in for a picture that cannot be had: an image without a source if there is alternative
  // text, otherwise nothing. It moves alt away, so each caller returns right after it.
  auto alt_only = [&] {
    if (!alt.empty()) inlines.emplace_back(Image{std::move(alt), std::nullopt});
  };
  if (href.empty()) {
    alt_only();
    return {};
  }
  if (has_uri_scheme(href)) {
    inlines.emplace_back(Image{std::move(alt), ImageSource{ImageSource::External{std::string(href)}}});
    return {};
  }
  auto resolved = resolve_part_path("content.xml", href);
  if (!resolved) {
    LOG_WARN(kTarget, "skipping unresolvable image reference {}: {}", href, resolved.error().display());
    alt_only();
    return {};
  }
  auto bytes = ctx.package.read_entry(resolved->path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // A part that is absent costs just the picture, whereas a failed read above ends the conversion.
  if (!*bytes) {
    LOG_WARN(kTarget, "image part {} is missing", resolved->path);
    alt_only();
    return {};
  }
  // The bytes go to the shared assets and the inline keeps only the index. The media type is
  // derived from the path, not from the content.
  auto index = ctx.assets.add(std::string(asset_mime_type(resolved->path)), resolved->path, (*bytes)->view());
  if (!index) return std::unexpected(std::move(index.error()));
  inlines.emplace_back(Image{std::move(alt), ImageSource{ImageSource::Asset{*index}}});
  return {};
}

}  // namespace dovrel::odf
