// Fuzz target: content dispatch into a sink (streaming, whole-stream and
// planned ways) and the large-stream planner on any input size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/content/large_stream.h"
#include "pdf_kolim/warnings.h"

namespace {

// Applies each operator it receives to its own graphics state stack and always returns success, so
// the sink itself never ends a dispatch with an error. The entry point sends the input through one
// sink per filters_content() answer, then replays the planned ranges into the first, whose stack
// still holds what the earlier pass left.
class Sink : public pdf_kolim::OperatorSink {
 public:
  explicit Sink(bool filters) : filters_(filters) {}
  bool filters_content() const override { return filters_; }
  pdf_kolim::PdfResult<void> handle_operator(const pdf_kolim::Operator& o) override {
    stack.apply_state_operator(o);
    return {};
  }
  pdf_kolim::GraphicsStateStack stack;

 private:
  bool filters_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Sink streaming(false), filtering(true);
  (void)parse_and_dispatch_content(streaming, input);
  (void)parse_and_dispatch_content(filtering, input);
  if (auto plan = parse_large_content_stream(input)) {
    // One budget, sized to the whole input, serves all ranges; once spent is set, later ranges are
    // neither checked nor dispatched.
    LookaheadBudget budget(input.size());
    bool spent = false;
    for (std::size_t i = 0; i < plan->ranges.size() && !spent; ++i) {
      const ByteRange& r = plan->ranges[i];
      // Must come before substr: a reversed range would wrap the unsigned length.
      if (r.start > r.end || r.end > input.size()) __builtin_trap();
      (void)dispatch_content_range(streaming, input.substr(r.start, r.end - r.start),
                                   plan->kind == LargeStreamPlan::Kind::RangesWithContext, budget, spent);
    }
    if (plan->kind == LargeStreamPlan::Kind::RangesWithContext && plan->contexts.size() != plan->ranges.size())
      __builtin_trap();
  }
  (void)take_thread_warnings();
  return 0;
}
