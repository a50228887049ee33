// The plain text of one page: the front steps (encryption, rotation frame,
// tables), then the structure road for tagged documents or the geometric
// road (ActualText, margin column, columns and blocks, right-to-left
// repairs, assembly), and one clean-up for both.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/assembly/annotation_spans.h"
#include "document/conversion_access.h"
#include "document/page_text/page_text_assembly.h"
#include "document/page_text/page_text_cleanup.h"
#include "document/page_text/table_span_suppression.h"
#include "document/passes/cjk_vertical_text.h"
#include "document/passes/column_channel.h"
#include "document/passes/column_gutter.h"
#include "document/passes/column_split_order.h"
#include "document/passes/margin_column.h"
#include "document/passes/region_filters.h"
#include "document/passes/rtl_marker_fixups.h"
#include "document/passes/sidebar_column.h"
#include "document/passes/span_blocks.h"
#include "document/passes/table_rotation.h"
#include "document/resolve.h"
#include "document/spans/span_filters.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/page_predicates.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty text";

// Columns: blocks side by side first, then the sidebar, the gutter and
// its fallback; spans already in reading order otherwise keep it. The
// list reaches the gutter as the channel measured it (blocks and sidebar
// leave it as it was when they decline), so the gutter and its fallback
// take over the channel's measurement; the channel takes over the margin
// column's when that left the list whole, and the blocks its position keys.
void order_columns(std::vector<TextSpan>& spans, std::optional<ColumnTextMeasure> measured,
                   std::optional<PositionKeys> keys) {
  ColumnChannel channel =
      measured ? find_column_gutter(spans, std::move(*measured)) : find_column_gutter(spans);
  if (channel.text_height && order_span_blocks(spans, *channel.text_height, channel.gutter, std::move(keys)))
    return;
  if (auto reordered = reorder_multi_column_spans(spans)) {
    spans = std::move(*reordered);
    return;
  }
  if (auto split = detect_column_gutter(spans, channel.narrow)) {
    reorder_spans_by_columns(spans, *split);
    return;
  }
  if (auto split = detect_column_gutter_fallback(spans, channel.narrow)) reorder_spans_by_columns(spans, *split);
}

}  // namespace

PdfResult<std::string> PdfDocument::extract_page_text(std::uint64_t index, std::vector<TextSpan> spans,
                                                      const ConversionOptions& options) {
  if (locked_for_conversion(*this, kEncryptedMessage)) {
    push_thread_warning(StructuredWarning{WarningCategory::Encryption, index, std::string(kEncryptedMessage)});
    return std::string();
  }

  spans = apply_region_filters(std::move(spans), options);
  RotatedSpans rotated = apply_dominant_rotation(index, std::move(spans));
  spans = std::move(rotated.spans);
  std::shared_ptr<const StructTree> tree = structure_tree();
  // The values of filled-in form fields, which the content does not draw,
  // follow the page's spans in the same frame.
  for (TextSpan& field : form_field_texts(index, rotated.frame)) spans.push_back(std::move(field));

  // Spans made from annotations alone leave the page without content text:
  // the annotation fallback then also reads what their appearances draw.
  if (std::all_of(spans.begin(), spans.end(), is_annotation_span)) {
    auto page = get_page(index);
    if (!page) return std::unexpected(std::move(page.error()));
    if (!page->dict()) return std::unexpected(PdfError::parse(0, "Page is not a dictionary"));
    bool annotations_only = page_lacks_text_resources(*page);
    if (!annotations_only) {
      auto content = page_content_shared(index);
      annotations_only = content && !content_has_do_operator(**content);
    }
    if (annotations_only) {
      std::string text;
      append_annotation_text(index, text);
      return text;
    }
  }

  std::string text;
  if (tree) {
    (void)structure_content_map(*tree);
    text = extract_text_structure_order(index, std::move(spans), options.include_artifacts);
  } else {
    // Only the geometric road reads the tables: a tagged page or an
    // annotation-only page never pays for the search.
    std::vector<ExtractedTable> tables;
    if (options.extract_tables)
      tables = apply_page_rotation(conversion_tables(index, spans, options, true), rotated.frame);
    structure_content_pass(index, spans);
    if (!tables.empty()) spans = suppress_table_spans(std::move(spans), tables);
    MarginSplit split = split_margin_column(std::move(spans));
    spans = std::move(split.body);
    order_columns(spans, std::move(split.body_measure), std::move(split.body_keys));
    for (TextSpan& s : split.margin) spans.push_back(std::move(s));
    if (!options.include_artifacts) drop_artifact_spans(spans);
    fix_rtl_and_markers(spans);
    text = assemble_page_text(spans, tables);
  }
  return clean_page_text(text, options.expand_ligatures);
}

PdfResult<std::string> PdfDocument::extract_text(std::uint64_t index, const ConversionOptions& options) {
  WarningScope scope(warning_list());
  auto spans = extract_spans(index);
  if (!spans) return std::unexpected(std::move(spans.error()));
  if (auto regrouped = regroup_cjk_glyph_spans(*spans)) return std::move(*regrouped);
  // Lines mixing right-to-left script with Latin text stay as assembled.
  return extract_page_text(index, std::move(*spans), options);
}

PdfResult<std::string> PdfDocument::extract_text_default(std::uint64_t index) {
  return extract_text(index, ConversionOptions{});
}

std::vector<StructuredWarning> PdfDocument::take_structured_warnings() {
  if (auto pending = take_thread_warnings(); !pending.empty()) warning_list().extend(std::move(pending));
  return warning_list().take();
}

}  // namespace pdf_kolim
