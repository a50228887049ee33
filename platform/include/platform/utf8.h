#pragma once
// UTF-8 helpers shared by every component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::utf8 {

// Length of the longest valid UTF-8 prefix of `bytes`.
std::size_t valid_up_to(std::string_view bytes);
inline bool is_valid(std::string_view bytes) { return valid_up_to(bytes) == bytes.size(); }

// Appends `bytes` decoded as UTF-8 to `out`, each maximal invalid subpart
// (the longest prefix of a well-formed sequence, or one byte) replaced by
// U+FFFD.
void append_lossy(std::string& out, std::string_view bytes);
std::string decode_lossy(std::string_view bytes);

// Encodes one code point (surrogates and values past U+10FFFF become U+FFFD).
void append_code_point(std::string& out, char32_t cp);

// Decodes one code point from valid UTF-8 at `pos`, advancing `pos`.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace platform::utf8
