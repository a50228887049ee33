#pragma once
// Runs one decoded content stream through an operator sink (the text
// extractor): the whole-stream reader when the sink filters content, the
// large-stream plan above 256 KiB, else the streaming loop with the fast
// scanners. Reading problems are never errors; only the sink's errors end
// the call with one.
#include <cstddef>
#include <string_view>

#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/operator.h"

namespace pdf_kolim {

// Streams longer than this are planned first.
inline constexpr std::size_t kLargeContentStreamBytes = 262'144;

class OperatorSink {
 public:
  virtual ~OperatorSink() = default;
  // True when optional content or inks are filtered: every operation,
  // inline images included, must then reach the sink.
  virtual bool filters_content() const = 0;
  virtual PdfResult<void> handle_operator(const Operator& operation) = 0;
};

PdfResult<void> parse_and_dispatch_content(OperatorSink& sink, std::string_view stream);

// The streaming loop without the choice of way (the planner is not asked).
PdfResult<void> dispatch_streaming(OperatorSink& sink, std::string_view stream);

// Open sections and saves of one range run.
struct RangeCounters {
  std::size_t open_marked_content = 0;
  std::size_t open_saves = 0;
};
// The balance filter in front of the sink inside a range.
PdfResult<void> dispatch_in_range(RangeCounters& counters, bool balanced, OperatorSink& sink, const Operator& operation);

// One range of a large-stream plan; `budget` is the whole stream's. Sets
// `budget_spent` when the look-ahead budget ran out inside the range.
PdfResult<void> dispatch_content_range(OperatorSink& sink, std::string_view range, bool balanced,
                                       LookaheadBudget& budget, bool& budget_spent);

}  // namespace pdf_kolim
