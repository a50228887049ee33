#pragma once
// The one-pass scanner's entry: Markdown for a document inside its simple
// subset, with front matter from its head, else the reason it gives up.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "converter/tier1/tier2_reason.h"
#include "vornet/convert.h"

namespace vornet {

// `head_range`: head bytes known to the caller, used only when the scan
// finds no head element of its own.
std::expected<std::string, Tier2Reason> convert_tier1(std::string_view html,
                                                      std::optional<std::pair<std::size_t, std::size_t>> head_range,
                                                      const HtmlOptions& options);

inline std::expected<std::string, Tier2Reason> convert_tier1(std::string_view html, const HtmlOptions& options) {
  return convert_tier1(html, std::nullopt, options);
}

}  // namespace vornet
