#pragma once
// Real numbers as PDF writers emit them: fixed notation with exactly six
// digits after the point, correctly rounded from the exact binary value
// (ties to even), never an exponent.
#include <string>

namespace pdf_kolim {

// NaN is written as 0 and an infinity as the largest magnitude the parser
// reads back (3.4028234663852886e+38): "nan" or "inf" would read back as an
// operator keyword and change what a content stream does.
void append_fixed6(std::string& out, double value);
// The same for a single-precision value (its exact value, not a widened
// decimal); the common case of content operands, kept in 64-bit arithmetic.
void append_fixed6(std::string& out, float value);

}  // namespace pdf_kolim
