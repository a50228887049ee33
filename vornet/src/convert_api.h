#pragma once
// The conversion entry's input preparation and routing tests.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "text/cow_text.h"
#include "vornet/convert.h"

namespace vornet {

// UTF-16 decoding, binary refusal, invalid UTF-8 replaced, NULs removed,
// line ends made LF, "<name/>" spaced to "<name />". The input itself when
// nothing changes.
std::expected<CowText, ConversionError> prepare_input(std::string_view html);

// Nothing when the bytes may be treated as text; else InvalidInput.
std::optional<ConversionError> detect_binary_input(std::string_view bytes);

// A start or end tag whose name holds '-'.
bool has_custom_element_tag(std::string_view text);

// Whether an option value sends the conversion straight to the tree path.
bool options_require_tier2(const HtmlOptions& options);

// Text without markup: references decoded, white space collapsed, escaped.
std::string convert_plain_text_input(std::string_view text, const HtmlOptions& options);

}  // namespace vornet
