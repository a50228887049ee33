/*
 * Converts test data between hex text, plain strings and byte vectors; hex writes lower-case
 * digits, and unhex reads its output back to the same bytes.
 */
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::test {

inline std::vector<std::uint8_t> unhex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // A first digit waits in hi until its partner arrives; -1 means none is waiting. Other
  // characters are skipped, and an unpaired last digit is dropped: "0a f" gives one byte, 0x0A.
  int hi = -1;
  for (char c : hex) {
    int v = nibble(c);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint8_t> repeat(std::uint8_t value, std::size_t n) { return std::vector<std::uint8_t>(n, value); }

}  // namespace pdf_kolim::test
