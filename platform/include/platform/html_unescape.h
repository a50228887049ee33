#pragma once
// Decoding of HTML character references, byte for byte as Python's
// html.unescape: named references of the HTML standard (legacy names also
// without ';', longest prefix first), decimal and hexadecimal references
// with the standard's C1 remap, NUL, surrogates and out-of-range values to
// U+FFFD, control and non-character references dropped. Shared by the
// toolkit's html_unescape and the HTML converter's tree path.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::html {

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

// Applies ordered, disjoint edits; nullopt when the result equals `text`.
std::optional<std::string> apply_edits(std::string_view text, const std::vector<TextEdit>& edits);

// The decoded text, or nullopt when it equals `text` byte for byte.
// `digit_limit`: the limit on decimal digits, or nullopt for none.
std::expected<std::optional<std::string>, IntMaxStrDigits> html_unescape_core(
    std::string_view text, std::optional<std::uint64_t> digit_limit);

// Without a limit the core cannot fail.
std::optional<std::string> html_unescape_unlimited(std::string_view text);

}  // namespace platform::html
