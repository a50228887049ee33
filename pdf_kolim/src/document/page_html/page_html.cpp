// A page as HTML: the shared page road (ordered elements and tables; no
// rotation for positioned output), then the semantic or the positioned
// renderer and the page's images. The whole document is its pages, each in
// a page block.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "document/conversion_access.h"
#include "document/page_html/body_close.h"
#include "document/page_joining.h"
#include "document/page_road/ordered_page.h"
#include "document/resolve.h"
#include "pdf_kolim/conversion_options.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_images.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"
#include "pipeline/converters/html/html_converter.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/html/layout_html.h"
#include "pipeline/converters/html/page_images_html.h"
#include "platform/unicode_props.h"
#include "text/soft_hyphens.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kEncryptedMessage = "PDF is encrypted and could not be decrypted; returning empty HTML";
// Used when the options set no pixel limit. A 4000 by 4000 image has exactly this many.
constexpr std::uint64_t kDefaultMaxImagePixels = 16'000'000;

// A page of single CJK glyphs, regrouped into its text: one paragraph.
std::string cjk_paragraph(std::string_view text) {
  // Escaping keeps characters such as "<" in the page's text from being read as markup.
  return "<p>" + html_escape(platform::unicode::trim_white_space(text)) + "</p>";
}

}  // namespace

// A document that stays locked gives an empty string and not an error, so callers cannot tell it
// from an empty page by the result alone. Page errors from the shared road are passed on.
PdfResult<std::string> PdfDocument::to_html(std::uint64_t index, const ConversionOptions& options) {
  WarningScope scope(warning_list());
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  auto road = order_page_elements(*this, index, options, PageRoadSteps{false, !options.preserve_layout});
  if (!road) return std::unexpected(std::move(road.error()));
  // This text skips the renderers, the images and the soft-hyphen cleaning below.
  if (auto* regrouped = std::get_if<std::string>(&*road)) return cjk_paragraph(*regrouped);
  // These references point into `road`, which has to stay alive and unmoved until rendering is
  // done.
  const OrderedPage& page = std::get<OrderedPage>(*road);
  const std::vector<OrderedSpan>& elements = page.elements;
  const std::vector<ExtractedTable>& tables = page.tables;

  // Only the semantic renderer receives the tables; the positioned one works from the elements
  // alone.
  std::string html = options.preserve_layout
                         ? render_html_layout(elements, true)
                         : render_html(elements, tables, 1.5F, options.detect_headings, true);

  if (options.include_images) {
    const ImageSizeFilter filter =
        ImageSizeFilter::conversion(options.max_image_pixels.value_or(kDefaultMaxImagePixels));
    auto images = extract_page_images(index, filter);
    // Failing to read the images does not fail the page: its text is returned without them.
    if (images && !images->empty()) {
      const PageImageOptions image_options{options.image_output_dir, options.embed_images};
      // The full size is passed as the count, so no image is left out by number.
      const std::string block =
          render_page_images_html(page_image_targets(*images, images->size(), image_options, index), index);
      // The block goes in front of the closing tag, inside the body. Output without that tag
      // simply gets it at the end.
      if (const auto at = find_last_body_close(html)) {
        html.insert(*at, block);
      } else {
        html += block;
      }
    }
  }
  // Runs last, so it covers the image block as well as the text.
  return clean_soft_hyphens(html);
}

// The first page that fails ends the call with its error, and the pages built so far are dropped.
PdfResult<std::string> PdfDocument::to_html_all(const ConversionOptions& options) {
  WarningScope scope(warning_list());
  // Tested before the page count, so a locked document yields an empty string without any page
  // blocks.
  if (locked_for_conversion(*this, kEncryptedMessage)) return std::string();
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::string out;
  out.reserve(reserved_document_bytes(*count));
  for (std::uint64_t page = 0; page < *count; ++page) {
    out += "<div class=\"page\" data-page=\"";
    // Page numbers in the output count from 1: index 0 is written as "1".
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
