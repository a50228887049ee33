#pragma once
// Implied element ends of the one-pass scanner, and the tag-name tests of
// its main loop.
#include <cstddef>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/tier1/scanner/settings.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

// Ends the innermost open element whose end is implied rather than read.
std::expected<void, Tier2Reason> close_element(ScannerState& state, const ScanSettings& settings,
                                               std::vector<TableMeta>& table_meta);

// At most the first 32 bytes of the name, A-Z lowered, in `buffer`.
std::string_view lowercase_tag_name(std::string_view name, char (&buffer)[kTagLookupLength]);
// A start tag with exactly this (lower-case) name begins at `pos`.
bool tag_name_at(std::string_view input, std::size_t pos, std::string_view lower_name);
// The end tag closing an element of this name whose start tag lies before
// `from`, same-name nesting counted: (found, offset after its '>').
std::pair<bool, std::size_t> find_matching_close_tag(std::string_view input, std::size_t from,
                                                     std::string_view lower_name);

}  // namespace vornet::tier1
