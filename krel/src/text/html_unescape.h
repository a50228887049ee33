#pragma once
// Decoding of HTML character references, byte for byte as Python's
// html.unescape.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_result.h"

namespace krel {

// A decimal reference with more digits than the interpreter's integer
// string conversion limit.
struct IntMaxStrDigits {
  std::uint64_t limit;
  std::string digit_run;
};

// One decoded reference: the input bytes [start, end) become `replacement`.
struct TextEdit {
  std::size_t start;
  std::size_t end;
  std::string replacement;
};

// The decoded references as ordered, disjoint edits of the input (what the
// core applies); lets a caller splice the result from pieces of its own
// string object.
std::expected<std::vector<TextEdit>, IntMaxStrDigits> html_unescape_edits(std::string_view text,
                                                                          std::optional<std::uint64_t> digit_limit);

// Applies ordered, disjoint edits; unchanged when the result equals `text`.
TextResult apply_edits(std::string_view text, const std::vector<TextEdit>& edits);

// `digit_limit`: the limit on decimal digits, or nullopt for none.
std::expected<TextResult, IntMaxStrDigits> html_unescape_core(std::string_view text,
                                                              std::optional<std::uint64_t> digit_limit);

// Without a limit the core cannot fail.
TextResult html_unescape_unlimited(std::string_view text);

}  // namespace krel
