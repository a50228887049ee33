#pragma once
// The spans that detected tables already carry, taken out of the running
// text: by marked-content id when the cell spans have ids, else by box and
// words. Narrow aligned columns beside the page's main columns are never
// taken out.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Word to its count.
using WordBag = std::map<std::string, std::uint32_t, std::less<>>;

WordBag word_bag(std::string_view text);

// Every word of `words`, as often as it occurs, can be taken from `bag`;
// `partial`: a word no longer available may also be found inside a longer
// word of the bag.
bool cell_words_cover(const WordBag& bag, const WordBag& words, bool partial);

std::vector<TextSpan> suppress_table_spans(std::vector<TextSpan> spans, std::span<const ExtractedTable> tables);

}  // namespace pdf_kolim
