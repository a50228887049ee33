// Plain text of a page and of the whole document. Tagged documents read
// in structure order through the page text extraction; untagged pages go
// through rotation, form fields, tables and reading order to the plain-text
// converter.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "document/conversion_access.h"
#include "document/page_joining.h"
#include "document/page_road/ordered_page.h"
#include "document/passes/conversion_spans.h"
#include "document/passes/rtl_lines.h"
#include "document/passes/table_rotation.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/rotated_frame.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "pipeline/converters/plain_text/plain_text_converter.h"
#include "pipeline/page_order.h"
#include "pipeline/text_pipeline.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::document";
constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty text";
constexpr std::string_view kPageSeparator = "\n\n---\n\n";
constexpr float kParagraphGapRatio = 1.5F;

}  // namespace

// Returns an empty string, as a success, for a locked document. Otherwise the order of steps
// matters, because the later passes work on the spans and the frame that the earlier ones leave
// behind.
PdfResult<std::string> PdfDocument::to_plain_text(std::uint64_t index, const ConversionOptions& options) {
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  // The test is for the whole document: once a structure tree exists, each page takes this branch,
  // even one without marked content of its own.
  if (structure_tree()) {
    auto spans = extract_spans(index);
    if (!spans) return std::unexpected(std::move(spans.error()));
    return extract_page_text(index, std::move(*spans), options);
  }
  auto extracted = extract_spans(index);
  if (!extracted) return std::unexpected(std::move(extracted.error()));

  // Rotation comes first because its frame is handed to the form fields, the tables and the links,
  // which must agree with the turned spans.
  RotatedSpans rotated = apply_dominant_rotation(index, std::move(*extracted));
  std::vector<TextSpan> spans = std::move(rotated.spans);
  const std::optional<RotatedFrame>& frame = rotated.frame;
  if (options.include_form_fields) {
    std::vector<TextSpan> fields = form_field_texts(index, frame);
    // Appended before table detection, so field texts are among the spans that conversion_tables
    // is given.
    spans.insert(spans.end(), std::make_move_iterator(fields.begin()), std::make_move_iterator(fields.end()));
  }
  // Unlike Markdown, tables stay on pages where a column gutter is found.
  std::vector<ExtractedTable> tables;
  if (options.extract_tables) tables = apply_page_rotation(conversion_tables(index, spans, options, false), frame);

  const TextPipeline pipeline(create_reading_order_strategy(reading_order_kind(options.reading_order)));
  ReadingOrderContext context = build_page_reading_context(*this, index);
  // An empty result means there is nothing to replace, and the spans go on as they are.
  if (auto prepared = prepare_conversion_spans(spans)) spans = std::move(*prepared);
  auto ordered = pipeline.process(std::move(spans), std::move(context));
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  std::vector<OrderedSpan> elements = std::move(*ordered);

  // These passes edit the ordered elements in place, so they can run only after the pipeline has
  // built them and before the text is rendered.
  apply_actual_text(index, elements);
  attach_link_annotations(index, elements, frame);
  reorder_rtl_lines(elements);
  return render_plain_text(elements, tables, kParagraphGapRatio, true);
}

PdfResult<std::string> PdfDocument::to_plain_text_all(const ConversionOptions& options) {
  // Without this check a locked document of three pages would yield two separators around empty
  // pages instead of an empty string.
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  return join_pages_or_fail(*count, kPageSeparator, [&](std::uint64_t page) { return to_plain_text(page, options); });
}

// Only a failing page count is an error here. A failing page is logged and leaves its place empty:
// if the second of three pages fails, the result is the first text, two form feeds and the third
// text, so page positions can still be counted.
PdfResult<std::string> PdfDocument::extract_all_text() {
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  const ConversionOptions defaults;
  return join_pages_skipping_failures(
      *count, "\f", [&](std::uint64_t page) { return extract_text(page, defaults); },
      [](std::uint64_t page, const PdfError& error) {
        // The logged page number is zero-based.
        LOG_WARN(kTarget, "Failed to extract text from page {}: {}", page, error.display());
      });
}

}  // namespace pdf_kolim
