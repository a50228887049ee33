#pragma once
// Reading one image XObject (or rewritten inline image) into an
// ExtractedImage. JPEG and CCITT data stay coded; other samples are
// unpacked to 8 bits where no colour conversion is needed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf_kolim/error.h"
#include "pdf_kolim/extractors/image_record.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

// `reference` (the image's own object) lets the document decrypt its data;
// `color_space_resources` maps the page's colour space names.
PdfResult<ExtractedImage> extract_image_xobject(const Object& image, PdfDocument* document,
                                                std::optional<ObjectRef> reference = std::nullopt,
                                                const Dictionary* color_space_resources = nullptr,
                                                ImageSamples samples = ImageSamples::Unpacked);
// Inline image keys and abbreviations written out in full, /Subtype added.
Dictionary normalize_inline_image_dict(const Dictionary& dict);
// A positive 32-bit /Width or /Height, through a reference when a document
// is given.
PdfResult<std::uint32_t> read_image_dimension(const Dictionary& dict, std::string_view key, PdfDocument* document);
// Whether the list names `name`, ASCII case-insensitively.
bool filter_list_contains(const std::vector<std::string>& filters, std::string_view name);

}  // namespace pdf_kolim
