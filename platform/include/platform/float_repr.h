#pragma once
// Doubles spelled as the host Python's repr() spells them: the shortest
// digits that read back to the same value, in fixed notation for decimal
// exponents from -5 to 15 ("0.0001", "100.0"), otherwise in exponent form
// with a signed exponent of at least two digits ("1e-05", "1e+16",
// "1.5e+300"); "-0.0", "nan", "inf", "-inf".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text is at most 24 characters; the room asked for is wider because
// the writer copies in fixed widths past the text's end.
inline constexpr std::size_t kFloatReprCapacity = 48;

// Writes the text to `out` (room for kFloatReprCapacity characters, of
// which those past the returned length are scratch) and returns its length.
std::size_t format_float_repr(double value, char* out);
std::string float_repr(double value);

// A decimal number text taken apart by a reader: "[-]I[.F][e[+-]X]". The
// JSON writer spells a float read from one by copying the text where it
// already is repr's spelling (format_float_repr_of, internal).
struct DecimalText {
  std::string_view text;     // all of it, the sign included
  std::uint64_t digits;      // its digits as one integer (at most 19 significant ones)
  int fraction_digits;       // digits after the point, zeros after "0." included
  int exponent;              // as written; 0 when none is
  bool exponent_written;
};

// The decimal integer text of a finite integral double: its shortest
// round-trip digits written out without exponent or fraction, padded with
// zeros ("3", "100000000000000000000"); -0.0 gives "0". Absent for NaN, the
// infinities and values with a fractional part.
std::optional<std::string> format_integral_float(double value);

}  // namespace platform
