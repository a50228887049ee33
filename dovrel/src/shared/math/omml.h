#pragma once
// Office Math (OMML) equations to the TeX body of a formula. Elements of the
// math namespace are converted by their rules, property containers (names
// ending in "Pr") give nothing, and other elements are walked through, so a
// Word or DrawingML run inside an equation writes nothing. Conversion never
// fails; elements nested deeper than max_math_depth write nothing.
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/xml.h"
#include "shared/math/tex.h"

namespace dovrel::math {

inline constexpr std::string_view kOfficeMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";

// How runs are read below the element being converted: as function names
// (inside fName), with "&" as column separators (rows of eqArr), or plainly.
enum class OmmlMode : std::uint8_t { Normal, FunctionName, EquationArray };

// Appends the TeX of the element's children to `out`.
void omml_to_tex(const XmlElement& element, TexWriter& out, OmmlMode mode = OmmlMode::Normal);

// The TeX of an element's children, trimmed and with runs of spaces merged.
std::string omml_element_to_tex(const XmlElement& element);

// One TeX text per equation of an oMathPara (one per non-empty oMath
// child); for an element without such children, its own TeX when it is not
// empty. The caller chooses inline or display math.
std::vector<std::string> omml_element_to_math(const XmlElement& element);

}  // namespace dovrel::math
