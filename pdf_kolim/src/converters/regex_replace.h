#pragma once
// Pattern replacement for the page converters on RE2's Match alone: RE2's
// own replace and capture calls take std::string, which a build against
// another C++ standard library (the sanitizer fuzz build) cannot link.
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace pdf_kolim {

// Replaces every non-overlapping match of `re` in `text` by `rewrite`, in
// which \0 to \9 stand for the match and its groups (an unmatched group is
// empty) and \\ for one backslash; an empty match right after the previous
// match is skipped by one character, as RE2::GlobalReplace does. Returns
// the number of replacements (0, text untouched, when `rewrite` names a
// group the pattern lacks or holds another backslash sequence).
int global_replace(std::string& text, const re2::RE2& re, std::string_view rewrite);

// The first and second groups of a whole-text match of `re`, or false.
bool full_match_groups(std::string_view text, const re2::RE2& re, std::string_view& first,
                       std::string_view& second);

}  // namespace pdf_kolim
