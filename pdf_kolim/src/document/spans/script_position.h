#pragma once
// Helpers of the pass that rewrites small raised or lowered spans (footnote
// marks, exponents, chemical indices) with superscript and subscript
// characters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf_kolim/script_digits.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The superscript / subscript form of ( ) + - = and the digits; none for
// anything else.
using ScriptCharTable = std::optional<char32_t> (*)(char32_t);
inline constexpr ScriptCharTable superscript_char = &to_superscript_char;
inline constexpr ScriptCharTable subscript_char = &to_subscript_char;

// The 4-point row of a baseline: round(y / 4), halves away from zero,
// saturated (NaN gives 0).
std::int32_t script_row_key(float y);

// Row key -> positions of the spans in that row.
using SpanRowMap = std::unordered_map<std::int32_t, std::vector<std::size_t>>;

// The largest font size, starting from `start`, among the spans of rows
// first..last (inclusive; none when first > last) whose y lies within 4 of
// `reference_y`. NaN distances and NaN sizes are skipped.
float neighbour_max_font_size(const SpanRowMap& rows, std::int32_t first, std::int32_t last,
                              std::span<const TextSpan> spans, float reference_y, float start);

// The text with every character mapped through `table`; a character
// without a form stays as it is.
std::string to_script_chars(std::string_view text, ScriptCharTable table);

}  // namespace pdf_kolim
