#pragma once
// Measures of model inlines and blocks that the writer, the table builder
// and the readers share: blankness, plain text and text size.
#include <cstdint>
#include <string>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {

// Text and Math are blank when white space only; a Link when its target is
// empty and all its children are blank; Anchor and LineBreak always; Image,
// NoteRef and Checkbox never.
bool inline_is_blank(const Inline& in);

// The words a reader sees: texts, link children, image alternative texts,
// TeX, "\n" for a line break, "[x]" / "[ ]" for a checkbox.
void append_plain_text(const std::vector<Inline>& inlines, std::string& out);
std::string plain_text(const std::vector<Inline>& inlines);

// Bytes of text the inlines / blocks hold, link targets and ids included.
std::uint64_t inline_text_size(const std::vector<Inline>& inlines);
std::uint64_t block_text_size(const std::vector<Block>& blocks);

}  // namespace dovrel
