#pragma once
// The one-pass scanner's entry: Markdown for a document inside its simple
// subset, else the reason it gives up.
#include <expected>
#include <string>
#include <string_view>

#include "converter/tier1/tier2_reason.h"
#include "vornet/convert.h"

namespace vornet {

std::expected<std::string, Tier2Reason> convert_tier1(std::string_view html, const HtmlOptions& options);

}  // namespace vornet
