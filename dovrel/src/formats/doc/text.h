#pragma once
// Word 97 character stream to blocks: paragraphs, headings, lists, tables,
// fields, pictures and note references.
#include <cstdint>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "formats/doc/context.h"

namespace dovrel::doc {

// Nested fields deeper than this are read as their result text.
inline constexpr std::size_t kMaxFieldDepth = 32;

// The blocks of characters [first, min(last, chars)).
DocResult<std::vector<Block>> doc_text_to_blocks(WordTextContext& ctx, std::uint64_t first, std::uint64_t last);

// The flags of the character at `position` produced by piece `piece`.
CharFlags char_props_at(const WordTextContext& ctx, std::uint32_t position, std::uint32_t piece);

}  // namespace dovrel::doc
