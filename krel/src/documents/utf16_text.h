#pragma once
// Result texts handed to Python as UTF-16: CPython builds a str from
// UTF-16 about twice as fast as from UTF-8 once the text holds non-ASCII
// characters, so the conversion pays for itself on long texts.
#include <cstddef>
#include <string>
#include <string_view>

namespace krel::documents {

// `utf8` as UTF-16 code units in little-endian byte order, or false (with
// `out` unspecified) when it is not well-formed UTF-8.
bool utf8_to_utf16le(std::string_view utf8, std::u16string& out);

}  // namespace krel::documents
