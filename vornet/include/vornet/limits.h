#pragma once
// Bounds on untrusted input that the HTML converter enforces.
#include <cstddef>

namespace vornet::limits {

// Work the searches of one raw-HTML preprocessing pass may do ahead of its
// walk (end-tag, tag-end and comment-end searches), as a multiple of the
// input length. Real pages use about one input length; past the budget a
// search reports "no end", the fall-back every pass already has for
// unterminated markup, so a hostile page cannot make a pass quadratic.
inline constexpr std::size_t kPreprocessSearchBudgetFactor = 16;

// How far past a script or style start tag its end tag is looked for.
inline constexpr std::size_t kScriptStyleEndSearchBytes = 99'999'999;

// How far past a hidden element's start tag its end tag is looked for.
inline constexpr std::size_t kHiddenElementEndSearchBytes = 100'000'000;

}  // namespace vornet::limits
