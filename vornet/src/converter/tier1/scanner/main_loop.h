#pragma once
// The one-pass scanner: tags and text from left to right, an open-element
// stack, Markdown written as elements open and close; a reason instead of
// Markdown as soon as the document leaves the subset it renders exactly.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "converter/tier1/tier2_reason.h"
#include "vornet/convert.h"

namespace vornet::tier1 {

struct ScanOutcome {
  std::optional<std::pair<std::size_t, std::size_t>> head_range;
  std::string markdown;
};

std::expected<ScanOutcome, Tier2Reason> scan_tier1(std::string_view input, const HtmlOptions& options);

}  // namespace vornet::tier1
