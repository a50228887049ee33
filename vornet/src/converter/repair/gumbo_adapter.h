#pragma once
// The HTML5 tree builder behind an adapter: parses a whole document with
// Gumbo and builds the repair tree (RcDom) from its output, iteratively.
//
// Gumbo allocates from an arena of ours that is dropped whole (its own
// teardown recurses), and the arena enforces a budget of bytes and of time:
// some hostile markup makes the tree builder quadratic (formatting elements
// reopened around every paragraph, foster parenting into deep tables).
// Past the budget the parse is abandoned and the build fails naming it.
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "rcdom/rcdom.h"

namespace vornet {

struct TreeBuildBudget {
  std::size_t max_bytes;
  std::chrono::nanoseconds max_time;
};

// The budget for an input of `input_bytes`, from the limits of vornet/limits.h.
TreeBuildBudget repair_budget_for(std::size_t input_bytes);

// Gumbo parses as if scripting were off (noscript content is markup).
std::expected<RcDom, std::string> build_repair_tree(std::string_view html, const TreeBuildBudget& budget);

}  // namespace vornet
