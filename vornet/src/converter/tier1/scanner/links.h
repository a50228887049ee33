#pragma once
// Links of the one-pass scanner: at the end of an `a` element, "[" + label
// becomes an inline link, an autolink or plain text.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"

namespace vornet::tier1 {

struct LinkOptions {
  bool autolinks = true;
  bool suppress_autolinks = false;
};

// Pushes an open link, with that target (decoded) when it has one.
void push_link(ScannerState& state, std::optional<std::string_view> target, std::optional<std::string> title = {},
               bool label_has_tag = false);

std::expected<void, Tier2Reason> close_link(ScannerState& state, std::size_t output_start, LinkOptions options);

}  // namespace vornet::tier1
