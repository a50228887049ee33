/*
 * Takes a page from its extracted spans to ordered elements with their tables, or to finished text
 * when CJK glyph spans are regrouped. Spans are filtered, turned and put in column order before
 * the reading-order pipeline runs; structure roles, /ActualText, links and right-to-left lines are
 * applied to its result. The frame from the rotation step is shared by tables, form fields and
 * links, so rotation must come before them.
 */
#include "document/page_road/ordered_page.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
#include "document/spans/column_gutter_inputs.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/text_span.h"
#include "pipeline/page_order.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

// Two columns split at a gutter, or the sidebar layout; whether the spans
// now stand in column order. The gutter and its fallback read the same
// measurement.
bool order_columns(std::vector<TextSpan>& spans) {
  NarrowIntervals narrow = measure_narrow_intervals(spans);
  auto gutter = detect_column_gutter(spans, narrow);
  // The fallback is tried only when the first detector finds no gutter; the sidebar layout is
  // tried only when both find none.
  if (!gutter) gutter = detect_column_gutter_fallback(spans, narrow);
  if (gutter) {
    reorder_spans_by_columns(spans, *gutter);
    return true;
  }
  if (auto reordered = reorder_multi_column_spans(spans)) {
    spans = std::move(*reordered);
    return true;
  }
  // False tells the caller that no column order was applied, so the pipeline is not asked to keep
  // one.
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
  // A page absent from the map keeps empty roles, which the caller treats like an untagged page.
  if (auto it = map->find(static_cast<std::uint32_t>(index)); it != map->end()) {
    roles = structure_roles(it->second);
    // Counts entries, not distinct MCIDs, and serves only the log: two entries sharing one MCID
    // count as 2 here but fill one slot in the role table.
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

}  // namespace

ReadingOrderKind reading_order_kind(ReadingOrderChoice choice) {
  switch (choice) {
    case ReadingOrderChoice::XYCut:
      return ReadingOrderKind::XYCut;
    case ReadingOrderChoice::Simple:
      return ReadingOrderKind::Simple;
    // Any choice other than the two above ends up with the structure tree strategy.
    default:
      return ReadingOrderKind::StructureTree;
  }
}

PdfResult<PageRoad> order_page_elements(PdfDocument& doc, std::uint64_t index, const ConversionOptions& options,
                                        const PageRoadSteps& steps) {
  auto extracted = doc.extract_spans(index);
  if (!extracted) return std::unexpected(std::move(extracted.error()));
  std::vector<TextSpan> spans = apply_region_filters(std::move(*extracted), options);
  // Done before the rotation, because the margin bands are measured against the media box height
  // and not in the turned frame.
  if (steps.remove_running_headers) remove_running_headers(doc, index, spans);
  // Regrouped text ends the road here, so such a page gets no tables, form fields or column
  // ordering.
  if (auto regrouped = regroup_cjk_glyph_spans(spans)) return PageRoad(std::move(*regrouped));

  OrderedPage page;
  // Without this step the frame keeps its initial value, and that is what the tables, fields and
  // links below receive.
  if (steps.rotate) {
    RotatedSpans rotated = doc.apply_dominant_rotation(index, std::move(spans));
    spans = std::move(rotated.spans);
    page.frame = std::move(rotated.frame);
  }
  // A page with a column gutter gets no tables. Both the gutter test and the table detection run
  // before the form fields are appended, so field texts cannot influence either.
  if (options.extract_tables && !detect_column_gutter(spans))
    page.tables = apply_page_rotation(doc.conversion_tables(index, spans, options, true), page.frame);

  if (options.include_form_fields) {
    std::vector<TextSpan> fields = doc.form_field_texts(index, page.frame);
    spans.insert(spans.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  }
  // Runs before the column search, so that the gutter is measured on whole runs and not on their
  // halves.
  if (auto rejoined = rejoin_centre_split_runs(spans)) spans = std::move(*rejoined);

  // Reorders the spans in place; the result is needed again below, once the reading context
  // exists.
  const bool columns_ordered = order_columns(spans);
  const StructureRoles roles = page_structure_roles(doc, index);

  const TextPipeline pipeline(create_reading_order_strategy(reading_order_kind(options.reading_order)));
  ReadingOrderContext context = build_page_reading_context(doc, index);
  // Passes on that the spans already stand in column order. It has to be set before the context is
  // moved into the pipeline.
  context.keep_caller_order = columns_ordered;
  if (auto prepared = prepare_conversion_spans(spans)) spans = std::move(*prepared);
  auto ordered = pipeline.process(std::move(spans), std::move(context));
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  page.elements = std::move(*ordered);

  // Roles go onto ordered elements, which exist only after the pipeline has run; the match is by
  // MCID, so their new order does no harm.
  if (!roles.empty() && !page.elements.empty()) annotate_structure_roles(page.elements, roles);
  // The tree's /ActualText in place of the content it covers.
  doc.apply_actual_text(index, page.elements);
  doc.attach_link_annotations(index, page.elements, page.frame);
  reorder_rtl_lines(page.elements);
  return PageRoad(std::move(page));
}

}  // namespace pdf_kolim
