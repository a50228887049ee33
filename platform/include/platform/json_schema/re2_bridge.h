#pragma once
// RE2 behind plain data: RE2 is built against libstdc++, and the fuzzing
// build compiles the rest of us against libc++, so no RE2 type (nor any
// standard-library type) crosses this line.
#include <cstddef>

namespace platform::json_schema::re2_bridge {

struct Regex;

// Null on failure, with the reason in `error` (NUL-terminated, truncated).
Regex* compile(const char* pattern, std::size_t length, char* error, std::size_t error_size);
// Same, with RE2's memory budget for the compiled program (0: its default),
// and no reason kept.
Regex* compile_bounded(const char* pattern, std::size_t length, std::size_t max_memory);
// Whether the pattern matches anywhere in the text.
bool search(const Regex* regex, const char* text, std::size_t length);
// Whether the pattern matches the whole text.
bool full_match(const Regex* regex, const char* text, std::size_t length);
int capture_groups(const Regex* regex);

// A span of the text, or none (a group that did not take part).
struct Span {
  std::size_t begin = 0;
  std::size_t size = 0;
  bool matched = false;
};
// The leftmost match at or after `from` (unanchored), with `count` spans
// filled: the whole match, then groups 1 to count - 1.
bool search_from(const Regex* regex, const char* text, std::size_t length, std::size_t from, Span* spans,
                 int count);
void release(Regex* regex);

}  // namespace platform::json_schema::re2_bridge
