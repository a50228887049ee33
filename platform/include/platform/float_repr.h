#pragma once
// Doubles spelled as the host Python's repr() spells them: the shortest
// digits that read back to the same value, in fixed notation for decimal
// exponents from -5 to 15 ("0.0001", "100.0"), otherwise in exponent form
// with a signed exponent of at least two digits ("1e-05", "1e+16",
// "1.5e+300"); "-0.0", "nan", "inf", "-inf".
#include <cstddef>
#include <string>

namespace platform {

inline constexpr std::size_t kFloatReprCapacity = 32;

// Writes the text to `out` (room for kFloatReprCapacity characters) and
// returns its length.
std::size_t format_float_repr(double value, char* out);
std::string float_repr(double value);

}  // namespace platform
