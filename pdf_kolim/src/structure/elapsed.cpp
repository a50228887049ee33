#include "structure/elapsed.h"

#include <fmt/format.h>

namespace pdf_kolim {

namespace {

// `whole`.`fraction` with the fraction's trailing zeros dropped.
std::string decimal(std::int64_t whole, std::int64_t fraction, int fraction_digits, std::string_view unit) {
  std::string digits = fmt::format("{:0{}}", fraction, fraction_digits);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits.empty() ? fmt::format("{}{}", whole, unit) : fmt::format("{}.{}{}", whole, digits, unit);
}

}  // namespace

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
  const std::int64_t ns = elapsed.count() < 0 ? 0 : elapsed.count();
  if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
  if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 6, "ms");
  if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 3, "\u00b5s");
  return fmt::format("{}ns", ns);
}

}  // namespace pdf_kolim
