// A page as HTML: the page's finished spans through region options, CJK
// glyph regrouping, rotation, tables, form-field texts, centre-split
// rejoining, columns, reading order with the structure tree's roles, links
// and right-to-left lines, then the semantic or the positioned renderer and
// the page's images. The whole document is its pages, each in a page block.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "document/conversion_access.h"
#include "document/page_html/body_close.h"
#include "document/page_joining.h"
#include "document/page_markdown/structure_roles.h"
#include "document/passes/centre_split_runs.h"
#include "document/passes/cjk_vertical_text.h"
#include "document/passes/column_gutter.h"
#include "document/passes/column_split_order.h"
#include "document/passes/conversion_spans.h"
#include "document/passes/region_filters.h"
#include "document/passes/rtl_lines.h"
#include "document/passes/sidebar_column.h"
#include "document/passes/table_rotation.h"
#include "document/resolve.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_images.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "pipeline/converters/html/html_converter.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/html/layout_html.h"
#include "pipeline/converters/html/page_images_html.h"
#include "pipeline/page_order.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "text/soft_hyphens.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty HTML";
constexpr std::uint64_t kDefaultMaxImagePixels = 16'000'000;

ReadingOrderKind html_strategy_kind(ReadingOrderChoice choice) {
  switch (choice) {
    case ReadingOrderChoice::XYCut:
      return ReadingOrderKind::XYCut;
    case ReadingOrderChoice::Simple:
      return ReadingOrderKind::Simple;
    default:
      return ReadingOrderKind::StructureTree;
  }
}

// Two columns split at a gutter, or the sidebar layout; whether the spans
// now stand in column order.
bool order_html_columns(std::vector<TextSpan>& spans) {
  auto gutter = detect_column_gutter(spans);
  if (!gutter) gutter = detect_column_gutter_fallback(spans);
  if (gutter) {
    reorder_spans_by_columns(spans, *gutter);
    return true;
  }
  if (auto reordered = reorder_multi_column_spans(spans)) {
    spans = std::move(*reordered);
    return true;
  }
  return false;
}

// Heading and list roles of the page's marked content from the structure
// tree; none for an untagged document.
void annotate_html_roles(PdfDocument& doc, std::uint64_t index, std::vector<OrderedSpan>& elements) {
  if (elements.empty()) return;
  auto tree = doc.structure_tree();
  if (!tree) return;
  auto map = doc.structure_content_map(*tree);
  auto it = map->find(static_cast<std::uint32_t>(index));
  if (it == map->end()) return;
  const StructureRoles roles = structure_roles(it->second);
  if (!roles.empty()) annotate_structure_roles(elements, roles);
}

// A page of single CJK glyphs, regrouped into its text: one paragraph.
std::string cjk_paragraph(std::string_view text) {
  return "<p>" + html_escape(platform::unicode::trim_white_space(text)) + "</p>";
}

}  // namespace

PdfResult<std::string> PdfDocument::to_html(std::uint64_t index, const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (conversion_locked(*this)) {
    LOG_WARN(kDocumentTarget, "{}", kEncryptedMessage);
    return std::string();
  }
  auto extracted = extract_spans(index);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  std::vector<TextSpan> spans = apply_region_filters(std::move(*extracted), options);
  if (auto regrouped = regroup_cjk_glyph_spans(spans)) return cjk_paragraph(*regrouped);

  std::optional<RotatedFrame> frame;
  if (!options.preserve_layout) {
    RotatedSpans rotated = apply_dominant_rotation(index, std::move(spans));
    spans = std::move(rotated.spans);
    frame = std::move(rotated.frame);
  }

  std::vector<ExtractedTable> tables;
  if (options.extract_tables && !detect_column_gutter(spans))
    tables = apply_page_rotation(conversion_tables(index, spans, options, true), frame);

  if (options.include_form_fields) {
    std::vector<TextSpan> fields = form_field_texts(index, frame);
    spans.insert(spans.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  }
  if (auto rejoined = rejoin_centre_split_runs(spans)) spans = std::move(*rejoined);

  const bool columns_ordered = order_html_columns(spans);

  const TextPipeline pipeline(create_reading_order_strategy(html_strategy_kind(options.reading_order)));
  ReadingOrderContext context = build_page_reading_context(*this, index);
  context.keep_caller_order = columns_ordered;
  if (auto prepared = prepare_conversion_spans(spans)) spans = std::move(*prepared);
  auto ordered = pipeline.process(std::move(spans), std::move(context));
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  std::vector<OrderedSpan> elements = std::move(*ordered);

  annotate_html_roles(*this, index, elements);
  apply_actual_text(index, elements);
  attach_link_annotations(index, elements, frame);
  reorder_rtl_lines(elements);

  std::string html = options.preserve_layout
                         ? render_html_layout(elements, true)
                         : render_html(elements, tables, 1.5F, options.detect_headings, true);

  if (options.include_images) {
    const ImageSizeFilter filter =
        ImageSizeFilter::conversion(options.max_image_pixels.value_or(kDefaultMaxImagePixels));
    auto images = extract_page_images(index, filter);
    if (images && !images->empty()) {
      const PageImageOptions image_options{options.image_output_dir, options.embed_images};
      const std::string block =
          render_page_images_html(page_image_targets(*images, images->size(), image_options, index), index);
      if (const auto at = find_last_body_close(html)) {
        html.insert(*at, block);
      } else {
        html += block;
      }
    }
  }
  return clean_soft_hyphens(html);
}

PdfResult<std::string> PdfDocument::to_html_all(const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (conversion_locked(*this)) {
    LOG_WARN(kDocumentTarget, "{}", kEncryptedMessage);
    return std::string();
  }
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::string out;
  out.reserve(reserved_document_bytes(*count));
  for (std::uint64_t page = 0; page < *count; ++page) {
    out += "<div class=\"page\" data-page=\"";
    out += std::to_string(page + 1);
    out += "\">\n";
    auto html = to_html(page, options);
    if (!html) return std::unexpected(std::move(html.error()));
    out += *html;
    out += "</div>\n";
  }
  return out;
}

}  // namespace pdf_kolim
