// Content dispatch: the choice of reading way, the streaming loop and the
// range runs of large-stream plans.
#include "pdf_kolim/content/dispatch.h"

#include "pdf_kolim/content/fast_scan.h"
#include "pdf_kolim/content/large_stream.h"

namespace pdf_kolim {
namespace {

using namespace content_detail;

// Why run_loop ended. All but End lead to a message in `report`.
enum class Stop : std::uint8_t { End, Cap, Errors, Budget };

// `remaining` is the count of unread bytes, used only in the log messages.
struct LoopResult {
  Stop stop = Stop::End;
  std::size_t remaining = 0;
};

// The streaming loop over `s`; `emit` takes each operation and returns the
// sink's result. Reports nothing itself.
template <typename Emit>
PdfResult<LoopResult> run_loop(std::string_view s, LookaheadBudget& budget, Emit&& emit) {
  // Parsers get a suffix of `s` and return the rest of it, so `n` minus the length of the rest is
  // the next offset: with 50 bytes and a rest of 20, `p` becomes 30.
  const std::size_t n = s.size();
  std::size_t p = 0, failures = 0;
  std::uint64_t count = 0;
  bool in_text = false;
  // The cap is a process setting, read once a stream rather than once an
  // operation.
  const std::uint64_t cap = max_ops_per_stream();
  auto stop = [](Stop why, std::size_t remaining) { return PdfResult<LoopResult>(LoopResult{why, remaining}); };
  for (;;) {
    while (p < n && is_w(static_cast<unsigned char>(s[p]))) ++p;
    // The end is tested before the cap, so a stream holding exactly `cap` operations, with or
    // without trailing white space, ends normally and is not reported as truncated.
    if (p >= n) return stop(Stop::End, 0);
    if (count >= cap) return stop(Stop::Cap, n - p);
    const std::string_view input = s.substr(p);
    if (in_text) {
      // The text-object reader goes first and the general parser is the fallback. Only a failure
      // of both counts as an error, and the bytes charged are those the general parser examined.
      std::optional<ParsedOperation> parsed = parse_text_object_operation(input);
      std::size_t examined = 0;
      if (!parsed) {
        auto general = parse_operation(input);
        if (general)
          parsed.emplace(std::move(*general));
        else
          examined = general.error().examined;
      }
      if (parsed) {
        if (parsed->operation.kind() == OperatorKind::EndText) in_text = false;
        // An error from the sink ends the loop at once and is passed up unchanged; no further
        // operation is read.
        if (auto r = emit(parsed->operation); !r) return std::unexpected(std::move(r.error()));
        ++count;
        failures = 0;
        p = n - parsed->rest.size();
        continue;
      }
      // Stops at the failure that reaches the maximum: were it 3, the third failure would give 3 >
      // 2.
      if (++failures > MAX_CONSECUTIVE_PARSE_ERRORS - 1) return stop(Stop::Errors, n - p);
      if (!budget.charge(examined)) return stop(Stop::Budget, n - p);
      if (p + 1 >= n) return stop(Stop::End, 0);
      ++p;
      continue;
    }
    ScanStep step = skip_graphics_operations(input, failures, budget);
    switch (step.kind) {
      case ScanStep::Kind::TextObjectStart: {
        // The scanner reports the start of a text object without a record, so one is made here;
        // the matching end comes through the text branch above.
        if (auto r = emit(Operator(op::BeginText{})); !r) return std::unexpected(std::move(r.error()));
        ++count;
        in_text = true;
        p += step.rest;
        break;
      }
      case ScanStep::Kind::InlineImageStart: {
        // The image is parsed only to find where it ends: the sink gets no operation for it and
        // `count` does not rise.
        auto image = parse_inline_image(input.substr(step.rest));
        if (image) {
          p = n - image->rest.size();
        } else {
          if (!budget.charge(image.error().examined)) return stop(Stop::Budget, n - p);
          p += step.rest;
        }
        break;
      }
      case ScanStep::Kind::Dispatch: {
        if (auto r = emit(*step.operation); !r) return std::unexpected(std::move(r.error()));
        ++count;
        p += step.rest;
        break;
      }
      case ScanStep::Kind::ParseAt: {
        auto parsed = parse_operation(input.substr(step.at));
        if (parsed) {
          if (auto r = emit(parsed->operation); !r) return std::unexpected(std::move(r.error()));
          ++count;
          p = n - parsed->rest.size();
        } else {
          if (!budget.charge(parsed.error().examined)) return stop(Stop::Budget, n - p);
          p += step.rest;
        }
        break;
      }
      case ScanStep::Kind::ReparseBlock: {
        std::size_t q = p + step.at;
        const std::size_t resume = p + step.rest;
        // Once the cap is reached inside the block, the loop ends and the test at the top of the
        // outer loop turns that into Stop::Cap, or into End if nothing but white space is left.
        while (q < resume && count < cap) {
          auto parsed = parse_operation(s.substr(q));
          if (parsed) {
            if (auto r = emit(parsed->operation); !r) return std::unexpected(std::move(r.error()));
            ++count;
            q = n - parsed->rest.size();
            continue;
          }
          if (!budget.charge(parsed.error().examined)) return stop(Stop::Budget, n - q);
          if (n - q < 2) break;
          ++q;
        }
        failures = 0;
        p = resume;
        break;
      }
      case ScanStep::Kind::TooManyErrors: return stop(Stop::Errors, n - (p + step.rest) + 1);
      case ScanStep::Kind::BudgetSpent: return stop(Stop::Budget, n - (p + step.rest));
      case ScanStep::Kind::StreamEnd: return stop(Stop::End, 0);
    }
  }
}

void report(const LoopResult& result, const LookaheadBudget& budget) {
  switch (result.stop) {
    case Stop::Cap: report_operator_cap(max_ops_per_stream()); break;
    case Stop::Errors: report_consecutive_errors(result.remaining); break;
    case Stop::Budget: report_budget_spent(budget, result.remaining); break;
    case Stop::End: break;
  }
}

// Runs the planned ranges in order, all on one budget; once it is spent, the remaining ranges are
// skipped. For plans that carry contexts, `contexts[i]` must exist for every range.
PdfResult<void> dispatch_planned(OperatorSink& sink, std::string_view stream, const LargeStreamPlan& plan) {
  if (plan.kind == LargeStreamPlan::Kind::Nothing) return {};
  LookaheadBudget budget(stream.size());
  bool spent = false;
  for (std::size_t i = 0; i < plan.ranges.size() && !spent; ++i) {
    const ByteRange& range = plan.ranges[i];
    const std::string_view bytes = stream.substr(range.start, range.end - range.start);
    // These ranges go to the sink without added state, and their own saves and restores pass
    // through unchanged.
    if (plan.kind == LargeStreamPlan::Kind::Ranges) {
      if (auto r = dispatch_content_range(sink, bytes, false, budget, spent); !r) return r;
      continue;
    }
    const RangeContext& context = plan.contexts[i];
    // The save comes before the matrix and font so that the closing restore undoes both, and one
    // range's state does not leak into the next.
    if (auto r = sink.handle_operator(Operator(op::SaveState{})); !r) return r;
    const Matrix& m = context.ctm;
    if (auto r = sink.handle_operator(Operator(op::ConcatMatrix{m.a, m.b, m.c, m.d, m.e, m.f})); !r) return r;
    if (context.font)
      if (auto r = sink.handle_operator(Operator(op::SetFont{context.font->first, context.font->second})); !r) return r;
    // Balanced mode keeps the range's own restores from popping the save made above, and closes
    // the saves it leaves open before the final restore.
    if (auto r = dispatch_content_range(sink, bytes, true, budget, spent); !r) return r;
    if (auto r = sink.handle_operator(Operator(op::RestoreState{})); !r) return r;
  }
  if (spent) report_budget_spent(budget, 0);
  return {};
}

}  // namespace

// Counts what a range opens so that dispatch_content_range can close it. In balanced mode a
// restore without a save in the range is dropped: for "Q q" the first is withheld, the second
// passes and leaves `open_saves` at 1. Unbalanced saves and restores pass uncounted.
PdfResult<void> dispatch_in_range(RangeCounters& counters, bool balanced, OperatorSink& sink,
                                  const Operator& operation) {
  switch (operation.kind()) {
    case OperatorKind::BeginMarkedContent:
    case OperatorKind::BeginMarkedContentProps: ++counters.open_marked_content; break;
    case OperatorKind::EndMarkedContent:
      // An end whose begin lies before the range still reaches the sink; the test only keeps the
      // counter from going below zero.
      if (counters.open_marked_content > 0) --counters.open_marked_content;
      break;
    case OperatorKind::SaveState:
      if (balanced) ++counters.open_saves;
      break;
    case OperatorKind::RestoreState:
      if (balanced) {
        if (counters.open_saves == 0) return {};
        --counters.open_saves;
      }
      break;
    default: break;
  }
  return sink.handle_operator(operation);
}

// Runs one range, then sends the ends and restores it lacks; after a sink error none are sent. The
// operator cap counts afresh for each range, while the budget is the caller's and carries over.
PdfResult<void> dispatch_content_range(OperatorSink& sink, std::string_view range, bool balanced,
                                       LookaheadBudget& budget, bool& budget_spent) {
  RangeCounters counters;
  auto result = run_loop(range, budget, [&](const Operator& o) { return dispatch_in_range(counters, balanced, sink, o); });
  if (!result) return std::unexpected(std::move(result.error()));
  // Only ever set, not cleared, so the caller starts it at false. Stops for the cap or for errors
  // are not reported from here.
  if (result->stop == Stop::Budget) budget_spent = true;
  for (; counters.open_marked_content > 0; --counters.open_marked_content)
    if (auto r = sink.handle_operator(Operator(op::EndMarkedContent{})); !r) return r;
  if (balanced)
    for (; counters.open_saves > 0; --counters.open_saves)
      if (auto r = sink.handle_operator(Operator(op::RestoreState{})); !r) return r;
  return {};
}

PdfResult<void> dispatch_streaming(OperatorSink& sink, std::string_view stream) {
  LookaheadBudget budget(stream.size());
  auto result = run_loop(stream, budget, [&](const Operator& o) { return sink.handle_operator(o); });
  if (!result) return std::unexpected(std::move(result.error()));
  report(*result, budget);
  return {};
}

// A sink that filters content gets the operations of the whole-stream reader, parsed in full
// before the first is handed over, whatever the size. Otherwise a large stream follows its plan if
// one can be made, and everything else is streamed.
PdfResult<void> parse_and_dispatch_content(OperatorSink& sink, std::string_view stream) {
  if (sink.filters_content()) {
    for (const Operator& o : parse_content_operations(stream))
      if (auto r = sink.handle_operator(o); !r) return r;
    return {};
  }
  if (stream.size() > kLargeContentStreamBytes)
    if (auto plan = parse_large_content_stream(stream)) return dispatch_planned(sink, stream, *plan);
  return dispatch_streaming(sink, stream);
}

}  // namespace pdf_kolim
