#pragma once
// Number parsing shared by the engines.
//
// parse_unsigned: the strict unsigned form used across the engines: an
// optional single leading "+", then at least one digit of the base, nothing
// else; overflow fails.
//
// from_chars_double: decimal text to double with exactly the contract of
// std::from_chars for double (which not every standard library provides):
// the same accepted syntax per format (general, fixed, scientific; an
// optional "-", no "+", no white space, "inf"/"infinity"/"nan"/"nan(...)"
// in any case), correct rounding to nearest, independent of the locale,
// result_out_of_range with the value left alone when the result overflows
// or a non-zero value rounds to zero, and ptr after the text matched. Every
// decimal-to-double conversion of the tree goes through it; from_chars_float
// is the same for float (rounded once, straight from the decimal text).
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace platform {

template <typename T>
std::optional<T> parse_unsigned(std::string_view text, int base = 10) {
  static_assert(std::is_unsigned_v<T>);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// chars_format::hex is not supported (invalid_argument).
std::from_chars_result from_chars_double(const char* first, const char* last, double& value,
                                         std::chars_format fmt = std::chars_format::general);
std::from_chars_result from_chars_float(const char* first, const char* last, float& value,
                                        std::chars_format fmt = std::chars_format::general);

}  // namespace platform
