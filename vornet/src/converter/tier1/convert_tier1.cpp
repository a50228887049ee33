#include "converter/tier1/convert_tier1.h"

namespace vornet {

// The scanner is not in this build: every document takes the tree path.
std::expected<std::string, Tier2Reason> convert_tier1(std::string_view, const HtmlOptions&) {
  return std::unexpected(Tier2Reason{});
}

}  // namespace vornet
