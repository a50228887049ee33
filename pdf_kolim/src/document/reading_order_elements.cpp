/*
 * Turns a page's text spans into numbered records around a sort, and picks out the spans, content
 * keys and rectangles that layout steps need. Spans are taken by value and moved along, so
 * numbering depends only on position in the vector plus the caller's base. The selectors instead
 * return pointers into the caller's spans, which stay valid only while that storage is neither
 * freed nor reallocated.
 */
#include "document/reading_order_elements.h"

#include <utility>

#include "document/spans/span_text.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

std::vector<IndexedSpan> index_spans(std::vector<TextSpan> spans, std::uint64_t base) {
  std::vector<IndexedSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) out.push_back(IndexedSpan{base + i, std::move(spans[i])});
  return out;
}

std::vector<OrderedSpan> unwrap_indexed_spans(std::vector<IndexedSpan> spans, std::uint64_t base) {
  std::vector<OrderedSpan> out;
  out.reserve(spans.size());
  // With base 10, stored indices 12, 10, 11 come out as orders 10, 11, 12.
  for (std::size_t i = 0; i < spans.size(); ++i)
    append_ordered_span(out, std::move(spans[i].span), base + i, OrderSource::Simple);
  return out;
}

std::vector<OrderedSpan> ordered_spans_from_spans(std::vector<TextSpan> spans, std::uint64_t base) {
  std::vector<OrderedSpan> out;
  out.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i)
    append_ordered_span(out, std::move(spans[i]), base + i, OrderSource::Simple);
  return out;
}

void append_page_order_spans(std::vector<OrderedSpan>& out, std::vector<TextSpan> spans, std::uint64_t base) {
  out.reserve(out.size() + spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    append_ordered_span(out, std::move(spans[i]), base + i, OrderSource::Simple);
    // Overwrites the confidence of the record just appended; earlier records in out keep theirs.
    out.back().confidence = 0;
  }
}

std::vector<McidKey> span_mcid_keys(std::span<const TextSpan> spans, std::uint32_t page_index) {
  std::vector<McidKey> keys;
  for (const TextSpan& span : spans) {
    if (!span.mcid) continue;
    // Allocation waits for the first key, so untagged input costs none.
    if (keys.empty()) keys.reserve(4);
    keys.push_back(content_key(span.mcid_scope ? *span.mcid_scope : McidScope{McidScope::Page{page_index}}, *span.mcid));
  }
  return keys;
}

std::vector<const TextSpan*> non_blank_span_refs(std::span<const TextSpan> spans) {
  std::vector<const TextSpan*> out;
  for (const TextSpan& span : spans)
    if (!spans::is_blank_text(span.text)) out.push_back(&span);
  return out;
}

std::uint8_t classify_span_role(const TextSpan& span) {
  // Artifacts are tested first, so a header reading "12" gives 4, not 2.
  if (span.artifact_type) {
    switch (*span.artifact_type) {
      case ArtifactType::PaginationPageNumber: return 3;
      case ArtifactType::PaginationHeader: return 4;
      case ArtifactType::PaginationWatermark: return 5;
      default: return 6;
    }
  }
  if (span.heading_level) return 1;
  const std::string_view text = platform::unicode::trim_white_space(span.text);
  // The empty check matters: find_first_not_of returns npos on empty text, which would pass as
  // digits.
  if (text.empty() || spans::char_count(text) > 4) return 0;
  const bool digits = text.find_first_not_of("0123456789") == std::string_view::npos;
  // Tests lower-case letters only, not numeral order: "xiv" gives 2, "XIV" and the mixed "1v" give
  // 0.
  const bool roman = text.find_first_not_of("cdilmvx") == std::string_view::npos;
  return digits || roman ? 2 : 0;
}

std::vector<const TextSpan*> body_and_page_number_span_refs(std::span<const TextSpan> spans) {
  std::vector<const TextSpan*> out;
  for (const TextSpan& span : spans) {
    const std::uint8_t role = classify_span_role(span);
    // Page numbers marked as artifacts (3) are dropped; those recognised by their text (2) stay.
    if (role == 0 || role == 2) out.push_back(&span);
  }
  return out;
}

std::vector<Rect> page_bead_rects(std::span<const ArticleThread> threads, std::uint64_t page) {
  std::vector<Rect> out;
  for (const ArticleThread& thread : threads)
    for (const ThreadBead& bead : thread.beads)
      if (bead.page == page) out.push_back(bead.rect);
  return out;
}

}  // namespace pdf_kolim
