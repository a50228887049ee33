// Fuzz target: the text extractor interpreting any content stream, with and
// without a hidden group, an excluded ink and resources to resolve against.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    TextExtractor plain;
    (void)parse_and_dispatch_content(plain, input);
    plain.flush_span_buffer();
    for (const TextSpan& span : plain.spans()) (void)text_span_json(span);
  }
  {
    TextExtractor filtering;
    auto resources = parse_pdf_object(
        "<< /Properties << /L1 << /Type /OCG /Name (Notes) >> >> /ColorSpace << /CS1 [/Separation /Ink /DeviceGray 0] "
        "/CS2 [/DeviceN [/Ink /Other] /DeviceGray 0] >> >>");
    if (resources) filtering.set_resources(std::move(resources->object));
    filtering.set_hidden_ocg_names({"Notes"});
    filtering.set_excluded_inks({"Ink"});
    filtering.set_keep_placed_pdf_text(size % 2 == 0);
    (void)parse_and_dispatch_content(filtering, input);
    filtering.flush_span_buffer();
  }
  return 0;
}
