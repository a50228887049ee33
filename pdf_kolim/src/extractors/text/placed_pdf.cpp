/*
 * Weighs the text shown inside marked content tagged PlacedPDF against the rest of the content
 * stream, first by byte count and then by shared words, and answers true when the inside text is
 * substantial and mostly not repeated outside.
 */
#include "pdf_kolim/extractors/placed_pdf.h"

#include <unordered_set>
#include <vector>

#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/text_string.h"

namespace pdf_kolim {

bool decide_keep_placed_pdf(std::string_view content) {
  // Spares streams that never mention the tag the cost of a full parse.
  if (content.size() < 9 || content.find("PlacedPDF") == std::string_view::npos) return false;
  const std::vector<Operator> ops = parse_content_operations(content);
  std::vector<bool> stack;
  std::size_t placed_depth = 0;
  std::string inside, outside;
  std::size_t inside_bytes = 0, outside_bytes = 0;
  auto add = [&](std::string_view bytes) {
    std::string& buffer = placed_depth > 0 ? inside : outside;
    (placed_depth > 0 ? inside_bytes : outside_bytes) += bytes.size();
    buffer.append(bytes);
  };
  for (const Operator& o : ops) {
    if (const auto* bmc = o.get_if<op::BeginMarkedContent>()) {
      // One flag per open section, so that closing an untagged section nested in a PlacedPDF one
      // leaves the depth unchanged.
      stack.push_back(bmc->tag == "PlacedPDF");
      placed_depth += stack.back();
    } else if (const auto* bdc = o.get_if<op::BeginMarkedContentProps>()) {
      stack.push_back(bdc->tag == "PlacedPDF");
      placed_depth += stack.back();
    } else if (o.get_if<op::EndMarkedContent>()) {
      // An end operator with no open section is ignored, which keeps the unsigned depth from
      // wrapping.
      if (!stack.empty()) {
        placed_depth -= stack.back();
        stack.pop_back();
      }
    } else {
      bool shown = true;
      if (const auto* tj = o.get_if<op::ShowText>()) add(tj->text);
      else if (const auto* q = o.get_if<op::NextLineShowText>()) add(q->text);
      else if (const auto* dq = o.get_if<op::NextLineShowTextSpaced>()) add(dq->text);
      else if (const auto* arr = o.get_if<op::ShowTextArray>()) {
        for (const auto& e : arr->elements) {
          if (const std::string* s = e.as_text()) add(*s);
        }
      } else {
        shown = false;
      }
      // Separates the words of successive show operators; array elements join without a space, and
      // the byte totals exclude it.
      if (shown) (placed_depth > 0 ? inside : outside) += ' ';
    }
  }
  if (inside_bytes < 800) return false;
  // With 900 bytes inside, 299 outside pass here (897 < 900), but 300 go on to the word
  // comparison.
  if (3 * outside_bytes < inside_bytes) return true;
  const auto inside_words = alphanumeric_words(inside);
  if (inside_words.empty()) return false;
  const auto outside_list = alphanumeric_words(outside);
  const std::unordered_set<std::string> outside_words(outside_list.begin(), outside_list.end());
  std::size_t repeated = 0;
  // Counts every occurrence, so a word shown twice inside weighs twice.
  for (const auto& w : inside_words) repeated += outside_words.contains(w);
  return static_cast<double>(repeated) / static_cast<double>(inside_words.size()) < 0.5;
}

}  // namespace pdf_kolim
