#pragma once
// The decimal and digit-group marks of a BCP 47 tag, from a fixed table.
#include <optional>
#include <string_view>

#include "json_repair/repair_options.h"

namespace krel {

// None for a tag the table refuses (malformed, or Lakh-style grouping).
std::optional<LocaleSeparators> locale_separator_pair(std::string_view tag);

}  // namespace krel
