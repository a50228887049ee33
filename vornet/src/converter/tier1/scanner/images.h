#pragma once
// Images of the one-pass scanner: img elements with checked alternative
// texts and titles, inline SVG as a data-address image, and the numeric
// references of link titles.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "converter/tier1/parse.h"
#include "converter/tier1/scanner/settings.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/tier2_reason.h"
#include "text/cow_text.h"

namespace vornet::tier1 {

// '"', '&', '<', '>' and U+00A0 written as references; the text itself when
// it holds none of them.
CowText escape_html_attribute(std::string_view text);
// The decoded value, escaped again, reads exactly as the raw value.
std::expected<void, Tier2Reason> attribute_round_trips(std::string_view raw, std::string_view decoded);

// Writes "![alt](src)" or "![alt](src "title")" into the current buffer.
// `input` is the whole document (searched for custom elements on need).
std::expected<void, Tier2Reason> write_image(ScannerState& state, std::span<const TagAttribute> attributes,
                                             std::string_view input);

// The inline svg element whose start tag opens at `lt` (name ends at
// `name_end`): an image unless images are skipped; returns where scanning
// resumes.
std::expected<std::size_t, Tier2Reason> write_inline_svg(ScannerState& state, std::string_view input, std::size_t lt,
                                                         std::size_t name_end, const ScanSettings& settings);

// A link title with its numeric references decoded (named ones stay).
std::string decode_link_title(std::string_view value);

}  // namespace vornet::tier1
