#pragma once
// Blockquotes of the one-pass scanner: the quote's Markdown is written like
// any other content and re-inserted with "> " before every line at its end.
#include <cstddef>
#include <cstdint>

#include "converter/tier1/scanner/state.h"

namespace vornet::tier1 {

void close_blockquote(ScannerState& state, std::size_t start, std::uint8_t saved_mode);

}  // namespace vornet::tier1
