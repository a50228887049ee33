#pragma once
// The one reader of a page's /Annots array: the indirect entries with their
// positions in the array. Direct dictionaries in the array are passed over
// by every consumer but still count for the positions after them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf_kolim/document.h"

namespace pdf_kolim {

struct AnnotationSlot {
  std::size_t position = 0;  // index in /Annots
  ObjectRef ref;
};

// Fails when the page cannot be found or loaded, or when /Annots is a
// reference that cannot be loaded; a page without usable /Annots gives none.
PdfResult<std::vector<AnnotationSlot>> page_annotation_slots(PdfDocument& doc, std::uint64_t page);

}  // namespace pdf_kolim
