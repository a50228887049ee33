#pragma once
// Decimal number text to double, correctly rounded and independent of the
// locale: the one routine the JSON readers use for numbers with a fraction
// or an exponent.
#include <optional>
#include <string_view>

namespace platform::json {

// Reads `text`: an optional "+" or "-", digits with an optional "." (at
// least one digit in all), and an optional exponent ("e" or "E", an optional
// sign, digits). The whole text must be such a number; anything else
// (words like "nan" or "infinity" included) gives nothing. A magnitude
// beyond the double range gives an infinity, one below the smallest
// subnormal a zero, each with the text's sign.
std::optional<double> number_text_to_double(std::string_view text);

}  // namespace platform::json
