#pragma once
// Running headers and footers: the rectangles of a page's repeated margin
// lines, and the document-wide choice of which repeated texts are running
// texts.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

// The text split on white space and joined with single spaces.
std::string join_white_space_words(std::string_view text);

// Whether the line lies in the top (y > 0.85 h) or bottom (y + height <
// 0.15 h) margin, both strict, and its joined text is in the set.
bool is_repeated_margin_line(const TextLine& line, float page_height, const std::unordered_set<std::string>& repeated);

// The boxes of the repeated margin lines, in line order.
std::vector<Rect> header_footer_rects(std::vector<TextLine> lines, float page_height,
                                      const std::unordered_set<std::string>& repeated);

struct RunningTextCount {
  std::uint64_t pages_seen = 0;
  std::uint64_t first_page = 0;
};

struct RunningTextOccurrence {
  Rect bbox;
  std::uint64_t page = 0;
  std::string text;  // the raw text
};

struct RunningTextPositions {
  std::vector<std::pair<std::uint64_t, Rect>> positions;  // (page, box) in recorded order
  std::uint64_t first_page = 0;
};

using RunningTextCounts = std::unordered_map<std::string, RunningTextCount>;
using RunningTextVariants = std::unordered_map<std::string, std::unordered_set<std::string>>;
using RunningTextOccurrences = std::unordered_map<std::string, std::vector<RunningTextOccurrence>>;

// h = max(2, half_threshold), s = max(2, ceil(0.6 x total_pages)).
std::uint64_t running_text_single_form_pages(std::uint64_t total_pages);

// Texts seen in two or more raw forms on at least h pages, or in one raw
// form of journal boilerplate on at least s pages, with their occurrences
// taken out of `occurrences`.
std::unordered_map<std::string, RunningTextPositions> select_repeated_running_texts(
    RunningTextCounts counts, const RunningTextVariants& variants, RunningTextOccurrences& occurrences,
    std::uint64_t half_threshold, std::uint64_t total_pages);

}  // namespace pdf_kolim
