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

// Nodes one parse of the lightweight parser may create; past it the parse
// fails naming this limit. A real 32 MiB page needs about 1.2 million.
inline constexpr std::size_t max_html_nodes = 4'000'000;

// Open-element depth, estimated by a linear pre-scan, above which the HTML5
// repair is declined: the tree builder's cost grows with the square of the
// nesting depth.
inline constexpr std::size_t max_repair_depth = 4'096;

// Budget of one HTML5 repair parse: arena bytes and time, each a base plus
// a share per input byte. Real pages take 5 to 12 arena bytes and about
// 60 ns per input byte; past either budget the repair fails. The time
// budget is a backstop with a wide margin, so that a busy machine does not
// change the output; the arena budget is what stops runaway tree building.
inline constexpr std::size_t repair_arena_base_bytes = std::size_t{16} << 20;
inline constexpr std::size_t repair_arena_bytes_per_input_byte = 32;
inline constexpr std::size_t repair_time_base_ms = 1000;
inline constexpr std::size_t repair_time_ns_per_input_byte = 1000;

}  // namespace vornet::limits
