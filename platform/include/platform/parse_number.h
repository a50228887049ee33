#pragma once
// Unsigned number parsing in the strict form used across the engines: an
// optional single leading "+", then at least one digit of the base, nothing
// else; overflow fails.
#include <charconv>
#include <optional>
#include <string_view>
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

}  // namespace platform
