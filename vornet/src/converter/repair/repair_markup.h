#pragma once
// Markup repair for pages the lightweight parser would misread: the text
// goes through the HTML5 tree builder into the repair tree and is written
// back out as HTML, which the lightweight parser then reads.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// Self-closing tags of non-void elements become a start and an end tag
// ('<my-widget/>' gives '<my-widget></my-widget>'), since the tree builder
// ignores the slash on them. Void elements, end tags and "<!" / "<?" markup
// are left alone; a "/>" inside a quoted value does not end a tag.
CowText rewrite_self_closing_tags(std::string_view html);

// What the tree builder would face, from one linear scan: the open-element
// depth (non-void start tags minus the end tags that match one; names whose
// start tag closes an open one of their kind, such as p and li, count once)
// and the number of start tags.
struct RepairLoad {
  std::size_t depth = 0;
  std::size_t start_tags = 0;
};
RepairLoad estimate_repair_load(std::string_view html);

// The repaired document as HTML text, or nothing when the repair is
// declined (estimated depth above max_repair_depth, more start tags than
// max_html_nodes), runs past its budget, or yields invalid UTF-8.
std::optional<std::string> repair_html_markup(std::string_view html);

}  // namespace vornet
