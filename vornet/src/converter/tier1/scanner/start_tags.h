#pragma once
// The start-tag path of the one-pass scanner: skipped elements, images,
// refusals, implied ends, the structural checks, and the opening Markdown of
// every element it keeps.
#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "converter/tier1/scanner/settings.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

// `input[lt]` is '<' followed by an ASCII letter, `tag` the name read
// after it. Returns where scanning resumes.
std::expected<std::size_t, Tier2Reason> scan_start_tag(ScannerState& state, std::string_view input, std::size_t lt,
                                                       const TagName& tag, const ScanSettings& settings,
                                                       std::vector<TableMeta>& table_meta);

}  // namespace vornet::tier1
