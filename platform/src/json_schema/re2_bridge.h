#pragma once
// RE2 behind plain data: RE2 is built against libstdc++, and the fuzzing
// build compiles the rest of us against libc++.
#include <cstddef>

namespace platform::json_schema::re2_bridge {

struct Regex;

// Null on failure, with the reason in `error` (NUL-terminated, truncated).
Regex* compile(const char* pattern, std::size_t length, char* error, std::size_t error_size);
// Whether the pattern matches anywhere in the text.
bool search(const Regex* regex, const char* text, std::size_t length);
void release(Regex* regex);

}  // namespace platform::json_schema::re2_bridge
