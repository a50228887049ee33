#pragma once
// A narrow column of short items at the left edge of a page's text (line
// numbers, paragraph numbers, short margin labels) beside a wide body: its
// spans are taken out so that they do not break the body's lines, and are
// written after the rest of the page.
#include <optional>
#include <vector>

#include "document/passes/position_keys.h"
#include "document/spans/column_gutter_inputs.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct MarginSplit {
  std::vector<TextSpan> body;    // the other spans, in their order
  std::vector<TextSpan> margin;  // in band order (rows of 3 units top down, left to right); empty when none
  // What the column channel measures of `body`, taken in the same walk;
  // only when no span was taken out, so that `body` is the list measured.
  std::optional<ColumnTextMeasure> body_measure;
  // The position keys of `body`, built in the same walk and handed on the
  // same way to the span blocks.
  std::optional<PositionKeys> body_keys;
};

MarginSplit split_margin_column(std::vector<TextSpan> spans);

}  // namespace pdf_kolim
