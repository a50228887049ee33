#pragma once
// The scanner's own character-reference decoder: named references that end
// in ';' (first code point only), numeric references with a '+' sign
// accepted, a name window of 32 bytes. Whatever is no valid reference is
// copied as written.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vornet::tier1 {

// Decodes the reference at text[amp] == '&' into `out` and returns where
// scanning resumes.
std::size_t decode_char_ref(std::string_view text, std::size_t amp, std::string& out);
// Appends `text` with every reference decoded.
void decode_char_refs_into(std::string& out, std::string_view text);
// Appends the decoded value to `out`; false, with `out` as it was, when the
// bytes are not valid UTF-8.
bool append_attribute_value(std::string& out, std::string_view bytes);
// The decoded value, or none when the bytes are not valid UTF-8.
std::optional<std::string> decode_attribute_value(std::string_view bytes);
// The same written over `out` (its storage kept); false, with `out` empty,
// when the bytes are not valid UTF-8.
bool decode_attribute_value_into(std::string& out, std::string_view bytes);

}  // namespace vornet::tier1
