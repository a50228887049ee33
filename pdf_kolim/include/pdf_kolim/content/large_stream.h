#pragma once
// Plans for content streams above 256 KiB: only the byte ranges that can
// make text (text objects and XObject invocations) are parsed, each with
// the transformation and font in force where it starts when needed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf_kolim/content/graphics_state.h"

namespace pdf_kolim {

// More hits than this are not planned: the streaming reader is linear.
inline constexpr std::size_t kMaxLargeStreamHits = 65'536;

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct RangeContext {
  std::optional<std::pair<std::string, float>> font;  // resource name, size
  Matrix ctm;
  friend bool operator==(const RangeContext&, const RangeContext&) = default;
};

struct LargeStreamPlan {
  enum class Kind : std::uint8_t { Nothing, Ranges, RangesWithContext };
  Kind kind = Kind::Nothing;
  std::vector<ByteRange> ranges;
  std::vector<RangeContext> contexts;  // RangesWithContext: one per range
};

// None when declined (the stream is then read whole).
std::optional<LargeStreamPlan> parse_large_content_stream(std::string_view stream);

namespace large_stream_detail {
// After the first ET token at or after `from`.
std::optional<std::size_t> find_text_object_end(std::string_view s, std::size_t from);
}  // namespace large_stream_detail

}  // namespace pdf_kolim
