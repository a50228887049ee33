// Presentation pages: the title frame as a heading, the other shapes'
// text, tables, formulas and pictures, the speaker notes as a quotation.
#include <algorithm>

#include "formats/odf/context.h"
#include "model/text_measures.h"

namespace dovrel::odf {

namespace {

// Keeps the three kinds of content apart while a page is walked, because the title must come first
// and the notes last wherever they stand among the shapes.
struct PageLists {
  std::vector<Block> title, body, notes;
};

bool is_text_shape(const XmlElement& el) {
  static constexpr std::string_view kShapes[] = {"rect",    "path",      "line",      "ellipse",
                                                  "polygon", "caption",   "connector", "custom-shape"};
  return el.ns.is(kDrawNs) && std::find(std::begin(kShapes), std::end(kShapes), el.local_name) != std::end(kShapes);
}

// Joins the non-blank paragraphs of a title frame into one level 2 heading with line breaks
// between them. Only paragraphs contribute; other kinds of block are passed over.
void odf_title_to_heading(std::vector<Block>& frame_blocks, std::vector<Block>& title) {
  std::vector<Inline> inlines;
  for (Block& block : frame_blocks) {
    auto* p = block.get_if<Paragraph>();
    if (p == nullptr) continue;
    if (std::all_of(p->inlines.begin(), p->inlines.end(), [](const Inline& in) { return inline_is_blank(in); }))
      continue;
    if (!inlines.empty()) inlines.emplace_back(LineBreak{});
    for (Inline& in : p->inlines) inlines.push_back(std::move(in));
  }
  // This test also holds for an empty list, so a title without visible text yields no heading.
  if (std::all_of(inlines.begin(), inlines.end(), [](const Inline& in) { return inline_is_blank(in); })) return;
  std::string anchor;
  // The anchor is built from the inlines and must be ready before they are moved into the heading.
  append_plain_text(inlines, anchor);
  title.emplace_back(Heading{std::move(inlines), std::move(anchor), 2});
}

void append_all(std::vector<Block>& out, std::vector<Block>& blocks) {
  for (Block& b : blocks) out.push_back(std::move(b));
}

// The children of a frame can be alternative forms of one content, such as a formula followed by
// its preview picture. Text boxes and tables are appended and the loop goes on, while a formula or
// an image ends it.
DocResult<void> odf_frame_blocks(const XmlElement& frame, OdfContext& ctx, std::vector<Block>& out) {
  for (const XmlNode& node : frame.children) {
    const XmlElement* child = node.element();
    if (child == nullptr) continue;
    if (child->matches(kDrawNs, "text-box")) {
      auto blocks = odf_text_to_blocks(*child, ctx);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      append_all(out, *blocks);
    } else if (child->matches(kTableNs, "table")) {
      auto blocks = read_odf_table(*child, ctx);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      append_all(out, *blocks);
    } else if (child->matches(kDrawNs, "object")) {
      auto tex = odf_object_tex(*child, ctx);
      if (!tex) return std::unexpected(std::move(tex.error()));
      // An object without a formula falls through to the next child, so a picture that follows it
      // is still used.
      if (*tex) {
        out.emplace_back(MathBlock{std::move(**tex)});
        return {};
      }
    } else if (child->matches(kDrawNs, "image")) {
      std::vector<Inline> inlines;
      std::vector<Block> hoisted;
      // The call receives the whole frame, not just this image, so the return below keeps a second
      // image child from converting the same frame again.
      if (auto r = odf_frame_content(frame, ctx, inlines, hoisted); !r) return r;
      if (std::any_of(inlines.begin(), inlines.end(), [](const Inline& in) { return !inline_is_blank(in); }))
        out.emplace_back(Paragraph{std::move(inlines)});
      append_all(out, hoisted);
      return {};
    }
  }
  return {};
}

DocResult<void> odf_shapes_to_blocks(const XmlElement& container, OdfContext& ctx, PageLists& lists) {
  for (const XmlNode& node : container.children) {
    const XmlElement* el = node.element();
    if (el == nullptr) continue;
    if (el->matches(kPresentationNs, "notes")) {
      // Frames are searched at any depth below the notes, but only those with a text box as a
      // direct child add text.
      for (const XmlElement& frame : el->descendants_named(kDrawNs, "frame")) {
        const XmlElement* box = frame.child(kDrawNs, "text-box");
        if (box == nullptr) continue;
        auto blocks = odf_text_to_blocks(*box, ctx);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        append_all(lists.notes, *blocks);
      }
    } else if (el->matches(kDrawNs, "g")) {
      // A group writes into the same lists, so a title inside it still moves to the top of the
      // page.
      if (auto r = odf_shapes_to_blocks(*el, ctx, lists); !r) return r;
    } else if (el->matches(kDrawNs, "frame")) {
      const std::string_view cls = el->attr(kPresentationNs, "class").value_or("");
      // These classes mark page furniture, which would otherwise repeat in the text from page to
      // page.
      if (cls == "header" || cls == "footer" || cls == "date-time" || cls == "page-number") continue;
      std::vector<Block> frame_blocks;
      if (auto r = odf_frame_blocks(*el, ctx, frame_blocks); !r) return r;
      if (cls == "title") odf_title_to_heading(frame_blocks, lists.title);
      else append_all(lists.body, frame_blocks);
    } else if (is_text_shape(*el)) {
      // A shape without a paragraph or list directly inside it is plain drawing and gives no
      // blocks.
      if (el->child(kTextNs, "p") == nullptr && el->child(kTextNs, "list") == nullptr) continue;
      auto blocks = odf_text_to_blocks(*el, ctx);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      append_all(lists.body, *blocks);
    }
  }
  return {};
}

}  // namespace

DocResult<std::vector<Block>> odf_presentation_to_blocks(const XmlElement& presentation, OdfContext& ctx) {
  std::vector<Block> out;
  for (const XmlNode& node : presentation.children) {
    const XmlElement* page = node.element();
    if (page == nullptr || !page->matches(kDrawNs, "page")) continue;
    PageLists lists;
    if (auto r = odf_shapes_to_blocks(*page, ctx, lists); !r) return std::unexpected(std::move(r.error()));
    append_all(out, lists.title);
    append_all(out, lists.body);
    // The quotation is added only when there are notes, so pages without them do not end in an
    // empty quote.
    if (!lists.notes.empty()) out.emplace_back(Quote{std::move(lists.notes)});
  }
  return out;
}

}  // namespace dovrel::odf
