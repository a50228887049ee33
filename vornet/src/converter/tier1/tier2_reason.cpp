/*
 * Turns a reason for leaving the one-pass scanner into a line of text, chosen by its kind and
 * filled in from the payload fields that kind uses.
 */
#include "converter/tier1/tier2_reason.h"

#include <fmt/format.h>

namespace vornet {

// The payload is not checked: a reason built by `of` with a kind that prints fields shows an empty
// tag and zeros.
std::string Tier2Reason::display() const {
  // With no default label, a compiler that warns on unhandled enumerators can point out a kind
  // added without its text.
  switch (kind) {
    case Kind::ClassifierForced: return "classifier forced tier-2";
    // With tag "div", a = 1 and b = 2 this gives "depth mismatch for </div>: expected 1 open(s),
    // got 2".
    case Kind::DepthMismatch: return fmt::format("depth mismatch for </{}>: expected {} open(s), got {}", tag, a, b);
    case Kind::UnclosedAtEof: return fmt::format("EOF with {} unclosed block element(s)", a);
    case Kind::LiteralLessThan: return fmt::format("literal '<' at byte offset {}", a);
    case Kind::CdataSection: return fmt::format("CDATA section at byte offset {}", a);
    case Kind::UnknownCustomElement: return fmt::format("unknown custom element <{}> at byte offset {}", tag, a);
    case Kind::AdjacentScriptStyle:
      return fmt::format("adjacent <script>/<style> tags with no separating whitespace at byte offset {}", a);
    case Kind::CellSpan: return "table cell has rowspan or colspan != 1";
    case Kind::BlockInTableCell: return "block-level element inside table cell";
    case Kind::NestedTable: return "nested <table> inside a table cell";
    case Kind::CaptionInTable: return "<caption> element in table";
    case Kind::TableSectionOrder: return "table sections in unsupported order";
    case Kind::NestingDepth: return fmt::format("open-tag nesting depth {} reached the effective limit of {}", a, b);
    // The format adds '&' and ';', so `tag` must hold the bare name.
    case Kind::UnknownEntity: return fmt::format("unknown HTML entity &{}; at byte offset {}", tag, a);
    case Kind::HiddenElement: return fmt::format("hidden element (hidden attribute or style) at byte offset {}", a);
    case Kind::OrderedListNesting:
      return "nested list with an ordered ancestor or ordered self (cumulative indent width)";
    case Kind::ListItemBlockShape:
      return "block-level child of a list item in a shape this scanner cannot render correctly";
    case Kind::LazyImage: return "<img> has a lazy-load placeholder src and a fallback src attribute";
    case Kind::AutolinkNestedTag:
      return "autolink-eligible <a> href had a nested tag inside the label before close";
  }
  // Reached only when `kind` holds a value outside the enumerators, since each of them returns
  // above.
  return "classifier forced tier-2";
}

}  // namespace vornet
