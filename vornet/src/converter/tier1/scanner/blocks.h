#pragma once
// Block boundaries of the one-pass scanner: paragraphs, headings,
// containers, buttons, summary and figcaption captures, lists and list
// items. Inside a table cell a row must stay on one line, so most of them do
// nothing there or write "<br>".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/tier1/scanner/state.h"

namespace vornet::tier1 {

// Trailing spaces and tabs go; then the string ends with "\n\n" (an empty
// string stays empty).
void ensure_blank_line(std::string& text);
void ensure_blank_line_current(ScannerState& state);
void open_paragraph(ScannerState& state);
void close_paragraph(ScannerState& state);
void close_heading(ScannerState& state, std::size_t start, std::uint8_t level, bool implicit);
void close_container(ScannerState& state, std::size_t start, std::string_view lower_name);
void close_button(ScannerState& state, std::size_t start);
void close_summary(ScannerState& state);
void close_figure_caption(ScannerState& state);
void close_list(ScannerState& state, std::uint8_t variant);
void close_list_item(ScannerState& state, std::size_t start);

// The buffer a cell-local edit targets: the top capture, else the cell text.
std::string& cell_target(ScannerState& state);
bool in_caption(const ScannerState& state);

}  // namespace vornet::tier1
