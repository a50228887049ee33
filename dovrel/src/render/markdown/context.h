#pragma once
// What the renderers resolve names against, built once per document.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace dovrel::markdown {

// Where links to a name point, and whether an HTML anchor is written where
// the name is defined (not for headings: the viewer derives their ids).
struct AnchorTarget {
  std::string slug;
  bool emit = false;
};
using AnchorMap = std::unordered_map<std::string, AnchorTarget>;

struct RenderContext {
  std::unordered_map<std::string, std::uint64_t> note_numbers;  // note id -> footnote number
  AnchorMap anchors;                                            // link name -> target
};

// Container levels (quotes, list items) that still add their prefix or
// indent; deeper content is written without more, so a line's prefix
// stays bounded whatever the nesting.
inline constexpr std::size_t max_markdown_nesting = 32;

}  // namespace dovrel::markdown
