/*
 * Collapses white space in line texts and uses the result to find margin lines whose text is in a
 * given set, returning their boxes. Separately, it picks the document's running texts from page
 * counts and raw forms, and removes the occurrences of each chosen text from the caller's map.
 */
#include "document/spans/running_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf_kolim/text_helpers.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

std::string join_white_space_words(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (platform::unicode::is_white_space(c)) {
      // A space is owed only once something has been written, and is paid before the next
      // character, so leading and trailing white space vanish: " a  b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

bool is_repeated_margin_line(const TextLine& line, float page_height,
                             const std::unordered_set<std::string>& repeated) {
  const Rect& b = line.bbox;
  const bool top = b.y > 0.85f * page_height;
  const bool bottom = b.y + b.height < 0.15f * page_height;
  // The set must hold joined texts, as a raw one with double spaces would never match. The text is
  // joined only for margin lines; at height 800 these start above 680 or end below 120.
  return (top || bottom) && repeated.contains(join_white_space_words(line.text));
}

std::vector<Rect> header_footer_rects(std::vector<TextLine> lines, float page_height,
                                      const std::unordered_set<std::string>& repeated) {
  std::vector<Rect> out;
  for (TextLine& line : lines) {
    if (is_repeated_margin_line(line, page_height, repeated)) {
      if (out.empty()) out.reserve(4);
      out.push_back(line.bbox);
    }
    line = TextLine{};
  }
  return out;
}

std::uint64_t running_text_single_form_pages(std::uint64_t total_pages) {
  const float product = std::ceil(0.6f * static_cast<float>(total_pages));
  std::uint64_t s;
  // Zero pages end here. For 7 pages the product is 4.2, rounded up to 5; a single page gives 1,
  // which the final maximum lifts to 2.
  if (!(product > 0)) {
    s = 0;
  } else if (product >= 18446744073709551616.0f) {
    s = std::numeric_limits<std::uint64_t>::max();
  } else {
    s = static_cast<std::uint64_t>(product);
  }
  return std::max<std::uint64_t>(2, s);
}

std::unordered_map<std::string, RunningTextPositions> select_repeated_running_texts(
    RunningTextCounts counts, const RunningTextVariants& variants, RunningTextOccurrences& occurrences,
    std::uint64_t half_threshold, std::uint64_t total_pages) {
  const std::uint64_t h = std::max<std::uint64_t>(2, half_threshold);
  const std::uint64_t s = running_text_single_form_pages(total_pages);
  std::unordered_map<std::string, RunningTextPositions> out;
  for (auto& [text, count] : counts) {
    const auto forms = variants.find(text);
    const std::size_t v = forms == variants.end() ? 0 : forms->second.size();
    // A text with no recorded raw form has v = 0 and is never chosen, however many pages it was
    // seen on.
    const bool running = (v >= 2 && count.pages_seen >= h) ||
                         (v == 1 && count.pages_seen >= s && is_publication_boilerplate(*forms->second.begin()));
    if (!running) continue;
    RunningTextPositions positions{{}, count.first_page};
    // Extracting the node removes the entry from the caller's map, while texts that were not
    // chosen keep theirs. A chosen text without an entry is still returned, with no positions.
    if (auto node = occurrences.extract(text)) {
      positions.positions.reserve(node.mapped().size());
      for (const RunningTextOccurrence& o : node.mapped()) positions.positions.emplace_back(o.page, o.bbox);
    }
    out.insert_or_assign(text, std::move(positions));
  }
  return out;
}

}  // namespace pdf_kolim
