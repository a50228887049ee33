/*
 * Turns one drawing, picture or embedded object into content of the surrounding paragraph.
 * read_docx_drawing tries the kinds of content in a fixed order (text boxes, chart, diagram, OLE
 * object, image, alternative text) and stops at the first that applies. Text boxes, charts and
 * diagrams become blocks through push_blocks, the rest a single Image through push_inline. Errors
 * passed up as unexpected end the read, while a corrupt chart or diagram part costs only its own
 * text.
 */
#include <fmt/format.h>

#include "formats/docx/names.h"
#include "formats/docx/paragraph.h"
#include "platform/log.h"
#include "shared/officeart/chart_text.h"
#include "shared/text_clean.h"
#include "shared/white_space.h"

namespace dovrel::docx {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::docx::content";
constexpr std::string_view kOleMime = "application/vnd.ms-ole-object";

// True when for_each_white_space_piece reports no piece at all, which an empty text also gives.
bool blank(std::string_view text) {
  bool any = false;
  for_each_white_space_piece(text, [&](std::string_view) { any = true; });
  return !any;
}

// Every w:txbxContent below the element, outside mc:Fallback branches and
// outside other text boxes, in document order (explicit stack: drawings
// nest as deep as the part allows).
std::vector<const XmlElement*> collect_text_boxes(const XmlElement& element) {
  std::vector<const XmlElement*> found;
  std::vector<std::pair<const XmlElement*, std::size_t>> stack{{&element, 0}};
  while (!stack.empty()) {
    // These are references into the vector, so `next` must be advanced before the emplace_back
    // below, which may reallocate; neither name may be used after it.
    auto& [e, next] = stack.back();
    if (next == e->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlElement* child = e->children[next++].element();
    if (!child) continue;
    // A box is not descended into: the caller hands it whole to read_docx_body, inner boxes
    // included.
    if (child->matches(kWordNs, "txbxContent")) {
      found.push_back(child);
      continue;
    }
    // A Fallback branch repeats the content of its Choice for readers that lack the newer markup,
    // so walking both would give the same text twice.
    if (child->matches(kMarkupCompatibilityNs, "Fallback")) continue;
    stack.emplace_back(child, 0);
  }
  return found;
}

enum class PartKind { Chart, Diagram };

// A chart or diagram part: its text as blocks, nothing when missing or
// corrupt (with a warning); limits fail.
DocResult<std::optional<std::vector<Block>>> read_graphic_part(DocxContext& context, std::string_view id,
                                                               PartKind kind) {
  auto part = related_part(context.package, context.relationships, context.part_path, id);
  if (!part) return std::unexpected(std::move(part.error()));
  // The optional is engaged even without a part, because the callers dereference both layers and
  // test only the outer one. The empty list then ends as nothing, since push_blocks ignores it.
  if (!*part) return std::optional<std::vector<Block>>(std::vector<Block>{});
  auto parsed = parse_xml((*part)->bytes.view());
  if (!parsed) {
    if (parsed.error().is<DocError::ResourceLimit>()) return std::unexpected(std::move(parsed.error()));
    if (kind == PartKind::Chart)
      LOG_WARN(kTarget, "skipping corrupt chart part {}: {}", (*part)->path, parsed.error().display());
    else
      LOG_WARN(kTarget, "skipping corrupt diagram part {}: {}", (*part)->path, parsed.error().display());
    return std::optional<std::vector<Block>>(std::vector<Block>{});
  }
  return std::optional<std::vector<Block>>(kind == PartKind::Chart ? drawingml_chart_text(*parsed)
                                                                   : drawingml_diagram_text(*parsed));
}

DocResult<std::uint64_t> add_docx_asset(DocxContext& context, std::string name, std::string_view mime,
                                        std::string_view bytes) {
  return context.assets.add(std::string(mime), std::move(name), bytes);
}

}  // namespace

DocResult<void> read_docx_drawing(ParagraphContent& content, const XmlElement& graphic) {
  DocxContext& context = content.context;

  if (const auto boxes = collect_text_boxes(graphic); !boxes.empty()) {
    std::vector<Block> blocks;
    // Boxes are read with the paragraph's own context, so their lists advance the same counters
    // and their images land in the same asset store. One box that fails drops the blocks of those
    // before it.
    for (const XmlElement* box : boxes) {
      auto read = read_docx_body(*box, context);
      if (!read) return std::unexpected(std::move(read.error()));
      std::move(read->begin(), read->end(), std::back_inserter(blocks));
    }
    push_blocks(content, std::move(blocks));
    return {};
  }

  std::string alt;
  if (const XmlElement* doc_pr = graphic.find_descendant(kWpNs, "docPr"))
    alt = clean_text(doc_pr->attr(kWpNs, "descr").value_or(""));

  // A chart with a relationship id settles the drawing even when its part yields no text: neither
  // an image nor the alternative text is tried afterwards. Without an id the search goes on.
  if (const XmlElement* chart = graphic.find_descendant(kChartNs, "chart"))
    if (const auto id = chart->attr_ns(kRelNs, "id")) {
      auto blocks = read_graphic_part(context, *id, PartKind::Chart);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      push_blocks(content, std::move(**blocks));
      return {};
    }
  if (const XmlElement* rel_ids = graphic.find_descendant(kDiagramNs, "relIds"))
    if (const auto id = rel_ids->attr_ns(kRelNs, "dm")) {
      auto blocks = read_graphic_part(context, *id, PartKind::Diagram);
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      push_blocks(content, std::move(**blocks));
      return {};
    }

  if (const XmlElement* ole = graphic.find_descendant(kOfficeNs, "OLEObject")) {
    // The alternative text wins when it is not blank. Otherwise the label names the ProgID, and an
    // object with no ProgID reads "Embedded object: object".
    std::string label =
        blank(alt) ? fmt::format("Embedded object: {}", ole->attr(kOfficeNs, "ProgID").value_or("object")) : alt;
    // Stays empty when there is no id or no such part; the object is still pushed, as a label
    // without a source.
    std::optional<ImageSource> src;
    if (const auto id = ole->attr_ns(kRelNs, "id")) {
      auto part = related_part(context.package, context.relationships, context.part_path, *id);
      if (!part) return std::unexpected(std::move(part.error()));
      if (*part) {
        auto index = add_docx_asset(context, (*part)->path, kOleMime, (*part)->bytes.view());
        if (!index) return std::unexpected(std::move(index.error()));
        src = ImageSource{ImageSource::Asset{*index}};
      }
    }
    push_inline(content, Image{std::move(label), std::move(src)});
    return {};
  }

  // The embedded copy is preferred to the linked one, and the VML imagedata is consulted only when
  // the blip gave neither.
  std::optional<std::string_view> id;
  if (const XmlElement* blip = graphic.find_descendant(kDrawingNs, "blip")) {
    id = blip->attr_ns(kRelNs, "embed");
    if (!id) id = blip->attr_ns(kRelNs, "link");
  }
  if (!id)
    if (const XmlElement* image = graphic.find_descendant(kVmlNs, "imagedata")) id = image->attr_ns(kRelNs, "id");
  if (id) {
    auto src = load_image_asset(context.package, context.relationships, context.part_path, *id, context.assets);
    if (!src) return std::unexpected(std::move(src.error()));
    // An id that leads to no image falls through to the alternative text. `alt` is moved from only
    // in the branch that returns, so it is still whole below.
    if (*src) {
      push_inline(content, Image{std::move(alt), std::move(*src)});
      return {};
    }
  }
  if (!blank(alt)) push_inline(content, Image{std::move(alt), std::nullopt});
  return {};
}

}  // namespace dovrel::docx
