#pragma once
// The array step of converting a schema-supplied value ("const", the first
// "enum" member, "default") into a JSON value: each element converted with
// its own path, stopping at the first element that has no JSON form.
#include <concepts>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode/case_map.h"

namespace krel {

// Converts `elements` in order with `convert(element, path, kind)`, which
// returns the converted value or a message. Each element's path is
// `array_path` + "[" + index + "]"; `kind` is `kind_word` in lower case.
// Returns the converted values, or the first failure's message unchanged:
// later elements are not converted and those already converted are
// released.
template <typename Element, typename Convert>
  requires std::invocable<Convert&, const Element&, std::string_view, std::string_view>
auto convert_schema_array_elements(std::span<const Element> elements, std::string_view array_path,
                                   std::string_view kind_word, Convert&& convert)
    -> std::expected<std::vector<typename std::invoke_result_t<Convert&, const Element&, std::string_view,
                                                                std::string_view>::value_type>,
                     std::string> {
  using Converted = typename std::invoke_result_t<Convert&, const Element&, std::string_view,
                                                  std::string_view>::value_type;
  std::vector<Converted> out;
  out.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string path = std::string(array_path) + "[" + std::to_string(i) + "]";
    const std::string kind = lower_case_full(kind_word);
    auto converted = convert(elements[i], std::string_view(path), std::string_view(kind));
    if (!converted) return std::unexpected(std::string(std::move(converted.error())));
    out.push_back(std::move(*converted));
  }
  return out;
}

}  // namespace krel
