#pragma once
// Lists, definition lists and code blocks of the one-pass scanner, and the
// indenting of finished blocks inside list items.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "converter/tier1/parse.h"
#include "converter/tier1/scanner/settings.h"
#include "converter/tier1/scanner/state.h"

namespace vornet::tier1 {

// Start of a ul or ol; returns the new list depth.
std::uint16_t open_list(ScannerState& state, bool ordered, bool br_in_table_cells);
void close_definition_term(ScannerState& state);
void close_definition_description(ScannerState& state);
void close_definition_list(ScannerState& state, std::size_t output_start);
void open_preformatted(ScannerState& state, std::span<const TagAttribute> attributes);
void close_preformatted(ScannerState& state, std::size_t output_start, const ScanSettings& settings);
// Appends a finished block to `output`, indented under the open list items.
void append_block_in_list(ScannerState& state, std::string_view block);

// "language-x" or "lang-x" in the first class attribute.
std::optional<std::string> code_language_from_class(std::span<const TagAttribute> attributes);
// The last line is nothing but list markers ("- ", "1. ", "- 1. ").
bool is_bare_list_marker_line(std::string_view text);
bool is_structural_wrapper(std::string_view lower_name);
// Some attribute is named `lower_name` (seven letters), any ASCII case.
bool find_attribute(std::span<const TagAttribute> attributes, std::string_view lower_name);
// The indented-code-block body of a pre element's raw text.
std::string indent_code_block(std::string_view text);

// The first attribute of that name (any ASCII case), or null.
const TagAttribute* first_attribute(std::span<const TagAttribute> attributes, std::string_view lower_name);

}  // namespace vornet::tier1
