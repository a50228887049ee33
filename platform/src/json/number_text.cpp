#include "platform/json/number_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/parse_number.h"

namespace platform::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the syntax; on success `magnitude` is the decimal exponent of the
// first significant digit (saturated), or nothing when every digit is zero.
bool scan_number(std::string_view t, std::optional<std::int64_t>& magnitude) {
  std::size_t i = 0;
  std::size_t integer_significant = 0;  // integer digits from the first non-zero
  std::size_t fraction_zeros = 0;       // fraction zeros before the first non-zero
  bool any_digit = false, nonzero = false;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    any_digit = true;
    if (t[i] != '0' || nonzero) {
      nonzero = true;
      ++integer_significant;
    }
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && is_digit(t[i]); ++i) {
      any_digit = true;
      if (!nonzero) {
        if (t[i] == '0') ++fraction_zeros;
        else nonzero = true;
      }
    }
  }
  if (!any_digit) return false;
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size() || !is_digit(t[i])) return false;
    for (; i < t.size() && is_digit(t[i]); ++i)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
    if (negative) exponent = -exponent;
  }
  if (i != t.size()) return false;
  if (nonzero) {
    magnitude = integer_significant > 0
                    ? exponent + static_cast<std::int64_t>(integer_significant) - 1
                    : exponent - static_cast<std::int64_t>(fraction_zeros) - 1;
  }
  return true;
}

}  // namespace

std::optional<double> number_text_to_double(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars also takes "nan", "inf" and "infinity": only digits or a
  // point may start the number.
  if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = platform::from_chars_double(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // The value is left unset: the side of the range follows from where the
    // first significant digit stands, not from the exponent's sign alone.
    std::optional<std::int64_t> magnitude;
    if (!scan_number(text, magnitude)) return std::nullopt;
    value = magnitude && *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace platform::json
