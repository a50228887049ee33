#pragma once
// Reading order of a page: the strategies that take a page's spans in
// drawing order and hand them back in reading order, the record each span
// comes back in, the per-page context they read, and the factory that makes
// a strategy from its one-byte selector.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Which rule placed a span; the byte values are fixed (5 is unused).
enum class OrderSource : std::uint8_t {
  StructureTree = 0,
  XYCut = 1,
  ArticleThread = 2,
  Geometric = 3,
  Simple = 4,
  StructureFallback = 6,
};

// How far a position from that source can be relied on: 1.0, 0.9, 0.95,
// 0.85, 0.75 and 0.65 in the order above.
float order_source_confidence(OrderSource source);

// One span in reading order. A record is five whole cache lines and each
// starts one: a list of records straddling lines is written markedly slower.
struct alignas(64) OrderedSpan {
  std::optional<std::uint64_t> group;  // block the strategy placed it in
  TextSpan span;
  std::optional<std::uint32_t> struct_element;  // filled after ordering
  float confidence = 0;
  OrderSource source = OrderSource::Simple;
  std::uint64_t order = 0;  // 0-based position in reading order
  std::shared_ptr<const std::string> struct_annotation{};  // null: none
  std::shared_ptr<const std::string> link_annotation{};    // null: none
  std::array<std::uint8_t, 2> struct_role{255, 0};       // first byte 255: none
  bool struct_flag = false;
};

// `span` at reading position `order`, with the confidence of `source` and
// the annotation fields empty.
OrderedSpan make_ordered_span(TextSpan span, std::uint64_t order, OrderSource source,
                              std::optional<std::uint64_t> group = std::nullopt);
// The same record built in place at the end of `out`.
void append_ordered_span(std::vector<OrderedSpan>& out, TextSpan&& span, std::uint64_t order, OrderSource source,
                         std::optional<std::uint64_t> group = std::nullopt);

// One piece of marked content: the content stream that owns it and its
// marked-content id. The generation only counts outside the page's own
// content (kind 0).
struct McidKey {
  std::int32_t kind = 0;       // 0 page content, 1 form XObject, 2 pattern
  std::uint32_t id = 0;        // page index for kind 0, else the stream's object number
  std::uint16_t generation = 0;
  std::uint32_t mcid = 0;

  friend bool operator==(const McidKey& a, const McidKey& b) {
    return a.kind == b.kind && a.id == b.id && a.mcid == b.mcid && (a.kind == 0 || a.generation == b.generation);
  }
};

struct McidKeyHash {
  std::size_t operator()(const McidKey& key) const noexcept;
};

// The strategy selector.
enum class ReadingOrderKind : std::uint8_t {
  StructureTree = 0,
  Geometric = 1,
  XYCut = 2,
  Simple = 3,
};

// Built per page by the caller.
struct ReadingOrderContext {
  // The page's marked-content keys in structure-tree order.
  std::optional<std::vector<McidKey>> structure_order;
  // The page's article-thread bead rectangles, in thread order.
  std::optional<std::vector<Rect>> article_beads;
  // Media box with its origin at the lower-left corner.
  std::optional<Rect> page_box;
  std::uint32_t page_index = 0;
  bool has_structure_order = false;
  bool structure_suspect = false;
  // The spans already stand in reading order (honoured only without a
  // structure order).
  bool keep_caller_order = false;
};

// A reading-order strategy. Immutable: one object may order any number of
// pages, from several threads at once.
class ReadingOrderStrategy {
 public:
  virtual ~ReadingOrderStrategy() = default;
  // The spans in reading order, `order` numbered 0, 1, 2, ... in output
  // order; every input span comes back exactly once.
  virtual PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                                    const ReadingOrderContext& context) const = 0;
  // The same spans in the same order without their records, for callers
  // that read the spans only. By default taken from order()'s records,
  // stably by `order`.
  virtual PdfResult<std::vector<TextSpan>> order_spans(std::vector<TextSpan> spans,
                                                       const ReadingOrderContext& context) const;
  // The order_spans() order as indices into `spans`, for a strategy that
  // reaches it by reading the spans alone; none by default, or where the
  // strategy needs spans of its own.
  virtual std::optional<std::vector<std::size_t>> span_order(std::span<const TextSpan> /*spans*/,
                                                             const ReadingOrderContext& /*context*/) const {
    return std::nullopt;
  }
  // "StructureTreeStrategy", "GeometricStrategy", "XYCutStrategy" or
  // "SimpleStrategy".
  virtual std::string_view name() const = 0;
};

// The strategy of `kind` with its default parameters.
std::unique_ptr<ReadingOrderStrategy> create_reading_order_strategy(ReadingOrderKind kind);

}  // namespace pdf_kolim
