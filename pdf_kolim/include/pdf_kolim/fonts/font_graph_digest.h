#pragma once
// A SHA-256 of a font object and everything it references, the key of the
// process-wide font cache: two documents share a font only when their font
// graphs are byte-for-byte the same.
#include <optional>
#include <string>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

// References are followed to depth 8 (a repeat is recorded as a back
// reference); stream data enters undecoded. None when any reference cannot
// be loaded, the graph is deeper or larger than the bounds, or hashing fails.
std::optional<std::string> font_graph_digest(PdfDocument& doc, const Object& font);

}  // namespace pdf_kolim
