#pragma once
// Decisions about spans that every page converter shares: which table a
// span belongs to, the page's body font size, whether a separator belongs
// between two spans, and whether a span is a small reference mark.
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The first table, in table order, that holds the span: by marked-content
// id when the table's cells list ids, else by the horizontal overlap with
// the cell spans on the span's line; tables without cell spans are tried
// last, by the span's origin inside the table box (and a cell box) widened
// by 2 units.
std::optional<std::size_t> find_table_for_span(const OrderedSpan& span, std::span<const ExtractedTable> tables);

// The same answers for one page's tables, with what the test reads of each
// table gathered once rather than again for every span.
class TableLookup {
 public:
  explicit TableLookup(std::span<const ExtractedTable> tables);
  std::optional<std::size_t> find(const TextSpan& span) const {
    // Most spans of a page with a table lie outside it: only the widened
    // table boxes can take a span without a cell test, so those are
    // settled here without a call.
    if (!any_cell_spans_ && !(any_cell_mcids_ && span.mcid) && !within_reach(span.bbox)) return std::nullopt;
    return find_in_tables(span);
  }

 private:
  std::optional<std::size_t> find_in_tables(const TextSpan& span) const;
  bool within_reach(const Rect& b) const {
    return reach_.x0 <= b.x && b.x <= reach_.x1 && reach_.y0 <= b.y && b.y <= reach_.y1;
  }
  struct Entry {
    bool has_rows = false;
    bool lists_mcids = false;
    bool has_spans = false;
    std::vector<std::uint32_t> mcids;  // sorted
    std::vector<Rect> span_boxes;      // the cell spans' boxes, in cell order
    std::optional<Rect> bbox;
    std::vector<Rect> cell_boxes;      // the cells' boxes that are present, in order
  };
  bool deferred(const Entry& e, const TextSpan& s) const { return !e.has_rows || (!(e.lists_mcids && s.mcid) && !e.has_spans); }
  std::vector<Entry> entries_;
  // Whether any table can take a span before the box test: one with rows
  // and cell spans, or with rows and cell ids (for a span with an id).
  bool any_cell_spans_ = false;
  bool any_cell_mcids_ = false;
  // The union of the widened table boxes (empty when there is none).
  struct Reach {
    float x0 = std::numeric_limits<float>::infinity(), x1 = -std::numeric_limits<float>::infinity();
    float y0 = std::numeric_limits<float>::infinity(), y1 = -std::numeric_limits<float>::infinity();
  } reach_;
};

// The most common font size of spans of at least 9 pt, to the nearest half
// point and at most 12; 12 when `enabled` is false or no span counts.
float estimate_body_font_size(std::span<const OrderedSpan* const> spans, bool enabled);

// needs_space_between_spans with every rule; the inline test below settles
// the usual pair first.
bool needs_space_between_spans_full(const TextSpan& prev, const TextSpan& next);

// True when a separator belongs between `prev` and `next`: a rotation
// change, a gap above 15 % of the size, or a wrapped line holding letters;
// never between CJK characters or CJK and a sign.
inline bool needs_space_between_spans(const TextSpan& prev, const TextSpan& next) {
  // Most pairs on a line: sizes that are numbers, a gap past the slack and
  // an ASCII character on one side of it, which no other rule overturns.
  const float a = prev.font_size, b = next.font_size;
  if (a == a && b == b && !prev.text.empty() && !next.text.empty() &&
      (static_cast<unsigned char>(prev.text.back()) < 0x80 || static_cast<unsigned char>(next.text.front()) < 0x80)) {
    const float size = a < b ? b : a;
    const float gap = next.bbox.x - (prev.bbox.x + prev.bbox.width);
    if (gap > 0.15F * (size < 1.0F ? 1.0F : size)) return true;
  }
  return needs_space_between_spans_full(prev, next);
}

// A smaller number in another font set right after a lower-case word: a
// footnote or citation mark.
bool is_superscript_reference(const TextSpan& prev, const TextSpan& next);

}  // namespace pdf_kolim
