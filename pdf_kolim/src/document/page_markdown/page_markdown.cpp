// A page as Markdown: the page's finished spans through region options,
// running-header removal, rotation, tables, columns, reading order with the
// structure tree's roles, links and right-to-left lines, then the Markdown
// converter, optional images and the scan warning. The whole document is
// its pages joined by a rule.
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "document/conversion_access.h"
#include "document/page_markdown/running_header_removal.h"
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
#include "pdf_kolim/page_classification.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "pipeline/converters/markdown_converter.h"
#include "pipeline/page_order.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty markdown";
constexpr std::string_view kPageSeparator = "\n---\n\n";
// Room reserved up front for a whole document: a guess per page, for at
// most this many pages (a crafted /Count must not reserve gigabytes).
constexpr std::size_t kReservedBytesPerPage = 4096;
constexpr std::uint64_t kMaxReservedPages = 1024;
constexpr std::uint64_t kDefaultMaxImagePixels = 16'000'000;

ReadingOrderKind strategy_kind(ReadingOrderChoice choice) {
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
bool order_columns(std::vector<TextSpan>& spans) {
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

// The page's structure roles, or none when the document is untagged or
// the page has no marked content in the tree.
StructureRoles page_structure_roles(PdfDocument& doc, std::uint64_t index) {
  auto tree = doc.structure_tree();
  if (!tree) {
    LOG_DEBUG(kDocumentTarget, "No structure tree found, reading order strategy will use geometric fallback");
    return {};
  }
  auto map = doc.structure_content_map(*tree);
  StructureRoles roles;
  std::size_t with_mcid = 0;
  if (auto it = map->find(static_cast<std::uint32_t>(index)); it != map->end()) {
    roles = structure_roles(it->second);
    with_mcid = std::count_if(it->second.begin(), it->second.end(),
                              [](const StructureContentEntry& e) { return e.mcid.has_value(); });
  }
  if (with_mcid > 0) {
    LOG_DEBUG(kDocumentTarget, "Extracted {} MCIDs ({} typed, {} blocked) from structure tree for page {}", with_mcid,
              roles.roles.size(), roles.blocks.size(), index);
  } else {
    LOG_DEBUG(kDocumentTarget, "No MCIDs found for page {}, reading order strategy will use geometric fallback",
              index);
  }
  return roles;
}

bool is_blank(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// A page without text that classifies as a scan gets a warning naming it.
void warn_if_scanned(PdfDocument& doc, std::uint64_t index) {
  auto classified = doc.classify_page(index);
  if (!classified) return;
  if (classified->kind != PageKind::Scanned && classified->kind != PageKind::ImageText) return;
  doc.warning_list().push(StructuredWarning{
      WarningCategory::NoTextLayer, index,
      fmt::format("page {} has no extractable text layer; it looks like a scan and OCR is what would recover its "
                  "content",
                  index + 1)});
}

}  // namespace

PdfResult<std::string> PdfDocument::to_markdown(std::uint64_t index, const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (conversion_locked(*this)) {
    LOG_WARN(kDocumentTarget, "{}", kEncryptedMessage);
    return std::string();
  }
  auto extracted = extract_spans(index);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  std::vector<TextSpan> spans = apply_region_filters(std::move(*extracted), options);
  if (options.remove_headers_footers) remove_running_headers(*this, index, spans);
  if (auto regrouped = regroup_cjk_glyph_spans(spans)) return std::move(*regrouped);

  RotatedSpans rotated = apply_dominant_rotation(index, std::move(spans));
  spans = std::move(rotated.spans);
  const std::optional<RotatedFrame>& frame = rotated.frame;

  std::vector<ExtractedTable> tables;
  if (options.extract_tables && !detect_column_gutter(spans))
    tables = apply_page_rotation(conversion_tables(index, spans, options, true), frame);

  if (options.include_form_fields) {
    std::vector<TextSpan> fields = form_field_texts(index, frame);
    spans.insert(spans.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  }
  if (auto rejoined = rejoin_centre_split_runs(spans)) spans = std::move(*rejoined);

  const bool columns_ordered = order_columns(spans);
  const StructureRoles roles = page_structure_roles(*this, index);

  const TextPipeline pipeline(create_reading_order_strategy(strategy_kind(options.reading_order)));
  ReadingOrderContext context = build_page_reading_context(*this, index);
  context.keep_caller_order = columns_ordered;
  if (auto prepared = prepare_conversion_spans(spans)) spans = std::move(*prepared);
  auto ordered = pipeline.process(std::move(spans), std::move(context));
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  std::vector<OrderedSpan> elements = std::move(*ordered);

  if (!roles.empty() && !elements.empty()) annotate_structure_roles(elements, roles);
  // The tree's /ActualText in place of the content it covers.
  apply_actual_text(index, elements);
  attach_link_annotations(index, elements, frame);
  reorder_rtl_lines(elements);

  ConverterOptions converter;
  converter.heading_detection = options.detect_headings;
  converter.preserve_layout = options.preserve_layout;
  auto markdown = MarkdownConverter{1.5F}.convert(elements, tables, converter);
  if (!markdown) return std::unexpected(std::move(markdown.error()));
  std::string out = std::move(*markdown);

  if (options.include_images) {
    const ImageSizeFilter filter = ImageSizeFilter::conversion(options.max_image_pixels.value_or(kDefaultMaxImagePixels));
    auto images = extract_page_images(index, filter);
    if (images && !images->empty()) {
      const PageImageOptions image_options{options.image_output_dir, options.embed_images};
      out += write_page_images(*images, images->size(), image_options, index);
    }
  }
  if (is_blank(out)) warn_if_scanned(*this, index);
  return out;
}

PdfResult<std::string> PdfDocument::to_markdown_all(const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (conversion_locked(*this)) {
    LOG_WARN(kDocumentTarget, "{}", kEncryptedMessage);
    return std::string();
  }
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::string out;
  out.reserve(kReservedBytesPerPage * std::min(*count, kMaxReservedPages));
  for (std::uint64_t page = 0; page < *count; ++page) {
    if (page > 0) out += kPageSeparator;
    auto text = to_markdown(page, options);
    if (!text) return std::unexpected(std::move(text.error()));
    out += *text;
  }
  return out;
}

}  // namespace pdf_kolim
