#pragma once
// The tree path: preprocessing, parsing with markup repair where needed,
// the node tables, the walk over every top-level node, and the finishing
// passes over the output.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "structure/collector.h"
#include "vornet/convert.h"

namespace vornet {

struct Tier2Output {
  std::string text;
  std::optional<ConversionWarning> warning;  // the depth-limit warning
};

std::expected<Tier2Output, ConversionError> convert_tier2(std::string_view html, const HtmlOptions& options,
                                                          StructureCollector* structure);

// Trailing blanks removed from each line (a two-space hard break kept),
// blank-only lines emptied, exactly one final line feed (none when empty).
std::string cleanup_output_lines(std::string_view text);
// The same, rewriting the text where it stands.
void cleanup_output_lines_in_place(std::string& text);
// At most two line feeds in a row.
void collapse_blank_lines(std::string& text);

}  // namespace vornet
