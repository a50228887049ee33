#pragma once
// Pieces shared by the multi-pattern functions and CompiledPatterns.
#include <string_view>
#include <vector>

#include "py/_borrow.h"
#include "py/iter.h"
#include "scan/patterns.h"

namespace krel::bindings {

Answer matches_to_list(const std::vector<PatternMatch>& matches);
Answer matches_to_iter(IterClass& cls, const std::vector<PatternMatch>& matches, PyObject* source);

// `text` at slot i must be a str (the note names it); its view is taken
// later, without a note.
std::optional<Failure> require_str(const Args& a, std::size_t i);
// The UTF-8 view of a str already checked (a lone surrogate: no note).
Result<std::string_view> view_of(PyObject* str);
// `mask` at slot i: "*" when absent, else a str (None refused).
Result<std::string_view> mask_argument(const Args& a, std::size_t i);
// The mask's one code point, or the ValueError that the length
// arithmetic needs.
Result<char32_t> mask_code_point(std::string_view mask);

std::span<const ClassEntry> compiled_pattern_classes();

}  // namespace krel::bindings
