#pragma once
// Result texts handed to Python as wchar_t units: CPython builds a str from
// them in one allocation of the final width, where its UTF-8 and UTF-16
// decoders start narrow and copy the text into a wider one at each wider
// character (a long text three times over, on fresh pages each time).
#include <cstddef>
#include <string>
#include <string_view>

namespace krel::documents {

// `utf8` as code points (UTF-16 where wchar_t has two bytes), or false
// (with `out` unspecified) when it is not well-formed UTF-8.
bool utf8_to_wide(std::string_view utf8, std::wstring& out);

}  // namespace krel::documents
