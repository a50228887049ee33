// /ActualText of the structure tree applied to a page's spans or ordered
// elements. The content stream's own /ActualText (already applied by the
// text extraction) wins over the tree's.
#include <unordered_set>

#include "document/page_text/actual_text_decisions.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"

namespace pdf_kolim {

namespace {

// Decisions for the page, or an empty map when nothing applies.
template <typename Element, typename SpanOf>
ActualTextDecisions page_decisions(PdfDocument& doc, std::uint64_t index, const std::vector<Element>& elements,
                                   SpanOf span_of) {
  // Returning an empty map here, before any text is gathered, lets the callers leave their
  // elements untouched on a page without a usable tree.
  auto at_index = doc.structure_tree_index();
  if (!at_index || at_index->covered_keys.empty()) return {};
  const auto page = static_cast<std::uint32_t>(index);
  const std::set<std::uint32_t> skip = doc.actual_text_ids(index);
  // Texts of elements with the same key are joined in element order. Elements without a key add
  // nothing, so a key exists here exactly when some element on the page carries it, which is what
  // the presence test below relies on.
  ShownTexts shown;
  for (const Element& e : elements)
    if (auto key = span_content_key(span_of(e), page)) shown[*key] += span_of(e).text;
  std::vector<McidKey> order;
  if (auto tree = doc.structure_tree_shared()) order = doc.page_structure_order(*tree, page);
  auto present = [&](const McidKey& key) { return shown.contains(key); };
  return decide_actual_text(*at_index, order, shown, present, skip);
}

}  // namespace

// The first span of a decided key takes the whole replacement and keeps its own box and font;
// later spans of that key are dropped. With spans "a", "b", "c" under one key and the text "X",
// only "X" remains, where "a" stood. A decision without text drops all three.
void PdfDocument::structure_content_pass(std::uint64_t index, std::vector<TextSpan>& spans) {
  auto decisions = page_decisions(*this, index, spans, [](const TextSpan& s) -> const TextSpan& { return s; });
  if (decisions.empty()) return;
  const auto page = static_cast<std::uint32_t>(index);
  std::unordered_set<McidKey, McidKeyHash> replaced;
  std::vector<TextSpan> kept;
  kept.reserve(spans.size());
  for (TextSpan& span : spans) {
    auto key = span_content_key(span, page);
    auto it = key ? decisions.find(*key) : decisions.end();
    if (it == decisions.end()) {
      kept.push_back(std::move(span));
    } else if (it->second.text && replaced.insert(*key).second) {
      span.text = *it->second.text;
      kept.push_back(std::move(span));
    }
  }
  spans = std::move(kept);
}

// Follows the same replace-first, drop-rest rule for ordered elements, and also records the
// replacement as the element's annotation.
void PdfDocument::apply_actual_text(std::uint64_t index, std::vector<OrderedSpan>& elements) {
  auto decisions =
      page_decisions(*this, index, elements, [](const OrderedSpan& e) -> const TextSpan& { return e.span; });
  if (decisions.empty()) return;
  const auto page = static_cast<std::uint32_t>(index);
  std::unordered_set<McidKey, McidKeyHash> replaced;
  std::vector<OrderedSpan> kept;
  kept.reserve(elements.size());
  for (OrderedSpan& element : elements) {
    auto key = span_content_key(element.span, page);
    auto it = key ? decisions.find(*key) : decisions.end();
    if (it == decisions.end()) {
      kept.push_back(std::move(element));
    } else if (it->second.text && replaced.insert(*key).second) {
      element.span.text = *it->second.text;
      element.struct_annotation = it->second.text;
      kept.push_back(std::move(element));
    }
  }
  elements = std::move(kept);
  // Dropped elements would leave gaps, so the order is numbered again from 0: survivors at 0 and 3
  // become 0 and 1.
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i].order = i;
}

}  // namespace pdf_kolim
