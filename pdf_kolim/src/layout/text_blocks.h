#pragma once
// A word built from its characters: their text, the union of their boxes,
// their mean size, the most frequent font and the flags they share.
#include <vector>

#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// The characters are taken over, in the given order; `sequence` is 0. An
// empty list is an internal fault ("Cannot create TextBlock from empty
// chars"): every caller builds words from non-empty groups.
Word text_block_from_chars(std::vector<TextChar> chars);
// text_block_from_chars for characters cut from `span` alone (its font
// name, size, id, rotation and flags in every one), which reads only their
// boxes and code points; `sequence` is the span's.
Word text_block_from_span_chars(const TextSpan& span, std::vector<TextChar> chars);
// `other` appended to `into` without a separator: boxes united, the font
// size averaged by character counts, the font of the side with more
// characters (`into` on a tie), the mcid kept only when both agree, the
// flags or-ed, text and characters appended.
void merge_text_block(Word& into, Word&& other);

}  // namespace pdf_kolim
