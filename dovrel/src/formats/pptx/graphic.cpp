/*
 * Converts slide pictures and graphic frames to blocks. A frame is tried as a table, an embedded
 * object, a chart and a diagram, in that order, and one with none of them adds nothing. Table
 * cells go through the same text body conversion as shapes, while pictures and objects put their
 * data in the context's shared assets. Parts that a picture or frame refers to are found through
 * the relationships of the part being read.
 */
#include <charconv>

#include <fmt/format.h>

#include "formats/pptx/context.h"
#include "model/table_builder.h"
#include "platform/log.h"
#include "shared/officeart/chart_text.h"
#include "shared/text_clean.h"

namespace dovrel::pptx {
namespace {

constexpr std::string_view kOleMime = "application/vnd.ms-ole-object";

bool flag_on(std::optional<std::string_view> value) { return value && (*value == "true" || *value == "1"); }

// A span attribute: unsigned 32-bit decimal, "+" allowed; anything else 1.
std::uint32_t span_of(std::optional<std::string_view> value) {
  std::string_view text = value.value_or("");
  // from_chars takes no plus sign, so one is removed first: "+3" gives 3, while "++3", "3x", "-1",
  // "0" and "4294967296", which does not fit 32 bits, give 1.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n == 0) return 1;
  return n;
}

// Returns a view into the argument's characters, which must outlive it. For "  ab " the first kept
// index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

DocResult<void> convert_table(const XmlElement& table, PptxContext& context, std::vector<Block>& out) {
  const XmlElement* properties = table.child(kDrawingNs, "tblPr");
  const std::uint64_t declared = properties && flag_on(properties->attr(kDrawingNs, "firstRow")) ? 1 : 0;
  TableBuilder builder;
  for (const XmlNode& row_node : table.children) {
    const XmlElement* row = row_node.element();
    if (!row || !row->matches(kDrawingNs, "tr")) continue;
    builder.start_row();
    for (const XmlNode& cell_node : row->children) {
      const XmlElement* cell = cell_node.element();
      if (!cell || !cell->matches(kDrawingNs, "tc")) continue;
      // A merged cell is covered by the span of a neighbour. It still takes a slot so that later
      // cells keep their columns, and text inside it is not read.
      if (flag_on(cell->attr(kDrawingNs, "hMerge")) || flag_on(cell->attr(kDrawingNs, "vMerge"))) {
        builder.push_empty_slot();
        continue;
      }
      std::vector<Block> blocks;
      if (const XmlElement* body = cell->child(kDrawingNs, "txBody"))
        pptx_text_body_to_blocks(*body, context, nullptr, blocks);
      // A cell without a text body is pushed too, with no blocks, so the row does not lose a
      // column.
      auto pushed = builder.push_cell(std::move(blocks), span_of(cell->attr(kDrawingNs, "gridSpan")),
                                      span_of(cell->attr(kDrawingNs, "rowSpan")));
      if (!pushed) return pushed;
    }
  }
  Table built = std::move(builder).finish();
  if (built.rows.empty()) return {};
  built.header_rows = header_row_count(built, declared);
  out.emplace_back(std::move(built));
  return {};
}

DocResult<void> convert_embedded_object(const XmlElement& object, PptxContext& context, std::vector<Block>& out) {
  const std::string_view prog_id = object.attr(kPresentationNs, "progId").value_or("object");
  const std::string_view name = trimmed(object.attr(kPresentationNs, "name").value_or(""));
  // A name that is not blank wins over the progId. With neither attribute the text becomes
  // "Embedded object: object".
  std::string alt = name.empty() ? fmt::format("Embedded object: {}", prog_id) : std::string(name);
  // src stays empty when the object has no relationship id or its part is not found. The paragraph
  // is written all the same, so the object's label is kept.
  std::optional<ImageSource> src;
  if (const auto id = object.attr_ns(kRelNs, "id")) {
    auto part = related_part(context.package, context.relationships, context.part_path, *id);
    if (!part) return std::unexpected(std::move(part.error()));
    if (*part) {
      auto index = context.assets.add(std::string(kOleMime), (*part)->path, (*part)->bytes.view());
      if (!index) return std::unexpected(std::move(index.error()));
      src = ImageSource{ImageSource::Asset{*index}};
    }
  }
  out.emplace_back(Paragraph{{Inline(Image{std::move(alt), std::move(src)})}});
  return {};
}

enum class GraphicKind { Chart, Diagram };

// The text of a chart or diagram part. Returns false when the part is
// missing (a chart then lets the diagram try); a corrupt part is logged.
DocResult<bool> convert_graphic_part(PptxContext& context, std::string_view id, GraphicKind kind,
                                     std::vector<Block>& out) {
  auto part = related_part(context.package, context.relationships, context.part_path, id);
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return false;
  auto parsed = parse_xml((*part)->bytes.view());
  if (!parsed) {
    // Hitting a resource limit ends the conversion, while other parse errors cost only this
    // graphic.
    if (parsed.error().is<DocError::ResourceLimit>()) return std::unexpected(std::move(parsed.error()));
    if (kind == GraphicKind::Chart)
      LOG_WARN(kLogTarget, "skipping corrupt chart part {}: {}", (*part)->path, parsed.error().display());
    else
      LOG_WARN(kLogTarget, "skipping corrupt diagram part {}: {}", (*part)->path, parsed.error().display());
    // A corrupt chart counts as handled, so the frame does not go on to look for a diagram.
    return true;
  }
  std::vector<Block> blocks = kind == GraphicKind::Chart ? drawingml_chart_text(*parsed) : drawingml_diagram_text(*parsed);
  std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
  return true;
}

}  // namespace

DocResult<void> pptx_picture_to_blocks(const XmlElement& picture, PptxContext& context, std::vector<Block>& out) {
  std::string alt;
  if (const XmlElement* properties = picture.find_descendant(kPresentationNs, "cNvPr"))
    alt = clean_text(properties->attr(kPresentationNs, "descr").value_or(""));
  std::optional<std::string_view> id;
  if (const XmlElement* blip = picture.find_descendant(kDrawingNs, "blip")) {
    // An embedded image is preferred; the linked one is used only when embed is absent.
    id = blip->attr_ns(kRelNs, "embed");
    if (!id) id = blip->attr_ns(kRelNs, "link");
  }
  if (id) {
    auto src = load_image_asset(context.package, context.relationships, context.part_path, *id, context.assets);
    if (!src) return std::unexpected(std::move(src.error()));
    if (*src) {
      out.emplace_back(Paragraph{{Inline(Image{std::move(alt), std::move(*src)})}});
      return {};
    }
  }
  // Reached when there is no image to show. alt is still intact, since the branch that moves it
  // returns at once. A description of blanks alone adds nothing.
  if (!trimmed(alt).empty()) out.emplace_back(Paragraph{{Inline(Image{std::move(alt), std::nullopt})}});
  return {};
}

DocResult<void> pptx_graphic_frame_to_blocks(const XmlElement& frame, PptxContext& context, std::vector<Block>& out) {
  if (const XmlElement* table = frame.find_descendant(kDrawingNs, "tbl")) return convert_table(*table, context, out);
  if (const XmlElement* object = frame.find_descendant(kPresentationNs, "oleObj"))
    return convert_embedded_object(*object, context, out);
  if (const XmlElement* chart = frame.find_descendant(kChartNs, "chart")) {
    if (const auto id = chart->attr_ns(kRelNs, "id")) {
      auto done = convert_graphic_part(context, *id, GraphicKind::Chart, out);
      if (!done) return std::unexpected(std::move(done.error()));
      // A chart whose part is missing, or that has no id, falls through to the diagram search.
      if (*done) return {};
    }
  }
  // dm is the relationship id of the diagram's data part. If that part is missing the frame gives
  // no output, as there is nothing left to try.
  if (const XmlElement* rel_ids = frame.find_descendant(kDiagramNs, "relIds"))
    if (const auto id = rel_ids->attr_ns(kRelNs, "dm")) {
      auto done = convert_graphic_part(context, *id, GraphicKind::Diagram, out);
      if (!done) return std::unexpected(std::move(done.error()));
    }
  return {};
}

}  // namespace dovrel::pptx
