#pragma once
// MathML presentation markup to the TeX body of a formula. Elements are
// matched by local name; namespaces and prefixes are ignored. Conversion
// never fails: unknown elements are walked through, missing children give
// the shortened forms, and elements nested deeper than max_math_depth
// write nothing. Whether the formula is inline or display is the caller's
// choice (the "display" attribute of "math" is not read here).
#include <string>

#include "dovrel/xml.h"
#include "shared/math/tex.h"

namespace dovrel::math {

// Appends the TeX of one MathML element to `out`.
void mathml_to_tex(const XmlElement& element, TexWriter& out);

// The TeX of the element children of `math` (the "math" element itself is
// not dispatched), trimmed and with runs of spaces merged. Empty when the
// formula has nothing to show; the caller then drops it.
std::string mathml_element_to_tex(const XmlElement& math);

}  // namespace dovrel::math
