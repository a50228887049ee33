// A page as Markdown: the shared page road (ordered elements and tables),
// then the Markdown converter, optional images and the scan warning. The
// whole document is its pages joined by a rule.
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "document/conversion_access.h"
#include "document/page_joining.h"
#include "document/page_road/ordered_page.h"
#include "document/resolve.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_images.h"
#include "pdf_kolim/page_classification.h"
#include "pipeline/converters/markdown_converter.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty markdown";
// Stands between pages only: three pages take two rules, a single page takes none.
constexpr std::string_view kPageSeparator = "\n---\n\n";
// Applies only when the options leave max_image_pixels unset; a 4000 x 4000 image has exactly this
// many pixels.
constexpr std::uint64_t kDefaultMaxImagePixels = 16'000'000;

bool is_blank(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// A page without text that classifies as a scan gets a warning naming it.
void warn_if_scanned(PdfDocument& doc, std::uint64_t index) {
  // A failed classification ends here without a word, because the page's Markdown is already made
  // and a missing hint must not turn it into an error.
  auto classified = doc.classify_page(index);
  if (!classified) return;
  if (classified->kind != PageKind::Scanned && classified->kind != PageKind::ImageText) return;
  // The record keeps the zero-based index while the message counts from one, so index 0 reads
  // "page 1".
  doc.warning_list().push(StructuredWarning{
      WarningCategory::NoTextLayer, index,
      fmt::format("page {} has no extractable text layer; it looks like a scan and OCR is what would recover its "
                  "content",
                  index + 1)});
}

}  // namespace

// A locked document gives an empty string as a success, not an error. Failures of the page road or
// of the converter are returned, while a failure to read images or to classify the page leaves the
// text as it is.
PdfResult<std::string> PdfDocument::to_markdown(std::uint64_t index, const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  auto road = order_page_elements(*this, index, options, PageRoadSteps{options.remove_headers_footers, true});
  if (!road) return std::unexpected(std::move(road.error()));
  // The road holds a string instead of an OrderedPage when CJK glyph spans were regrouped. That
  // text is already final, so it skips the converter, the images and the scan warning.
  if (auto* regrouped = std::get_if<std::string>(&*road)) return std::move(*regrouped);
  OrderedPage& page = std::get<OrderedPage>(*road);

  ConverterOptions converter;
  converter.heading_detection = options.detect_headings;
  converter.preserve_layout = options.preserve_layout;
  auto markdown = MarkdownConverter{1.5F}.convert(page.elements, page.tables, converter);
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
  // Blankness is tested after the images are appended, so any visible text they add to the output
  // also holds back the warning.
  if (options.scan_warnings && is_blank(out)) warn_if_scanned(*this, index);
  return out;
}

PdfResult<std::string> PdfDocument::to_markdown_all(const ConversionOptions& options) {
  WarningScope scope(warning_list());
  // Checked here as well as per page: otherwise each page of a locked document would come back
  // empty and the join would still write the rules between them.
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  return join_pages_or_fail(*count, kPageSeparator, [&](std::uint64_t page) { return to_markdown(page, options); });
}

}  // namespace pdf_kolim
