#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "layout/sorting/order_checking_sorts.h"
#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/records.h"
#include "platform/stack_or_heap.h"

namespace pdf_kolim {

float order_source_confidence(OrderSource source) {
  switch (source) {
    case OrderSource::StructureTree: return 1.0f;
    case OrderSource::XYCut: return 0.9f;
    case OrderSource::ArticleThread: return 0.95f;
    case OrderSource::Geometric: return 0.85f;
    case OrderSource::Simple: return 0.75f;
    case OrderSource::StructureFallback: return 0.65f;
  }
  return 0.0f;
}

namespace {

// Every field given: with some left to their defaults the compiler clears
// the whole record with a string instruction before filling it, which
// costs more than the span's move.
constexpr std::array<std::uint8_t, 2> kNoRole{255, 0};

// The library's checked containers keep their iterators' lists, which a
// byte copy would not carry over: those builds move member-wise.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG)
#define KREL_RELOCATE_SPANS 1
#endif

#if defined(KREL_RELOCATE_SPANS)
// A span's members own their storage through plain pointers, and only a
// string holding a short text points into itself: a span moves as its
// bytes, its strings' own-buffer pointers rebased, where a member-wise move
// copies each field and each short text by its length. A new member must
// relocate likewise, and own nothing once moved from: the spans' list is
// released without their destructors, the spans moved out of it included.
static_assert(sizeof(TextSpan) == 240, "a TextSpan member was added or removed: check append_relocated");
static_assert(std::is_trivially_copyable_v<McidScope>);

// A record's bytes are written sixteen at a time.
using SpanLane = std::uint64_t __attribute__((vector_size(16)));
static_assert(sizeof(TextSpan) % sizeof(SpanLane) == 0);
inline constexpr std::size_t kSpanLanes = sizeof(TextSpan) / sizeof(SpanLane);

// A record is its group, its span and the fields after it, each part whole
// lanes: it is written as lanes, the span's relocated and the rest composed,
// one store a lane, where field by field it took ten stores for five lanes.
static_assert(std::is_standard_layout_v<OrderedSpan> && std::is_standard_layout_v<TextSpan>);
static_assert(offsetof(OrderedSpan, group) == 0 && offsetof(OrderedSpan, span) == sizeof(SpanLane) &&
              sizeof(OrderedSpan::group) <= sizeof(SpanLane));
inline constexpr std::size_t kTailAt = offsetof(OrderedSpan, span) + sizeof(TextSpan);
static_assert(sizeof(OrderedSpan) > kTailAt && (sizeof(OrderedSpan) - kTailAt) % sizeof(SpanLane) == 0);
inline constexpr std::size_t kTailLanes = (sizeof(OrderedSpan) - kTailAt) / sizeof(SpanLane);
// The record's number is a lane's half.
inline constexpr std::size_t kNumberAt = offsetof(OrderedSpan, order) - kTailAt;
static_assert(offsetof(OrderedSpan, order) >= kTailAt && kNumberAt % sizeof(std::uint64_t) == 0 &&
              sizeof(OrderedSpan::order) == sizeof(std::uint64_t));
// A short string's data points into the string itself: its first member.
inline constexpr std::size_t kTextAt = offsetof(TextSpan, text);
inline constexpr std::size_t kFontNameAt = offsetof(TextSpan, font_name);
static_assert(kTextAt % sizeof(SpanLane) == 0 && kFontNameAt % sizeof(SpanLane) == 0);

// The record's bytes outside its span, as records made the usual way hold
// them (numbered 0, in group 0 or in none), read once for all the records
// of a call.
class RecordPattern {
 public:
  RecordPattern(float confidence, OrderSource source) {
    const OrderedSpan made{std::nullopt, TextSpan{}, std::nullopt, confidence, source, 0, nullptr, nullptr, kNoRole,
                           false};
    std::memcpy(&tail_, reinterpret_cast<const char*>(&made) + kTailAt, sizeof tail_);
    const std::optional<std::uint64_t> no_group;
    const std::optional<std::uint64_t> group_0 = 0;
    std::memcpy(&no_group_, &no_group, sizeof no_group);
    std::memcpy(&group_0_, &group_0, sizeof group_0);
  }
  SpanLane tail(std::size_t t) const { return tail_[t]; }
  // The group's bytes: an optional's value comes first.
  SpanLane group(std::nullopt_t) const { return no_group_; }
  SpanLane group(std::uint64_t g) const {
    SpanLane lane = group_0_;
    lane[0] = g;
    return lane;
  }

 private:
  SpanLane tail_[kTailLanes];
  SpanLane no_group_;
  SpanLane group_0_;
};

// The string's data pointer at byte `at` of `lane`, a byte copy of the
// span at `from`, rebased onto the copy at `to` where it pointed into its
// own buffer. A select, not a branch: short and long texts alternate span
// by span.
template <std::size_t At>
[[gnu::always_inline]] inline SpanLane rebased(SpanLane lane, const TextSpan& from, const TextSpan& to) noexcept {
  const auto self = reinterpret_cast<std::uintptr_t>(&from) + At;
  const auto data = static_cast<std::uintptr_t>(lane[0]);
  const std::uintptr_t offset = data - self;  // wraps far past the string for data below it
  const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(&to) + At + offset;
  lane[0] = offset < sizeof(std::string) ? own : data;
  return lane;
}

// Made in place in the record, where a TextSpan{} argument would be moved in.
struct EmptySpan {
  // Default-initialised: a value-initialised span is first cleared whole.
  operator TextSpan() const noexcept {
    TextSpan span;
    return span;
  }
};

// Moves `from` into a new record at the end of `out`, which has room for
// it, and leaves `from` as its bytes, owners and all, for a caller that
// releases the spans' list without their destructors (release_spans).
// The record is written as lanes: the span's bytes relocated, the rest
// composed from `pattern`. The span's bytes are read before the record is
// made: the record's own stores are then seen to be overwritten and are
// left out, which a copy read after them (from a span that might lie in
// the record, for all the compiler knows) keeps.
template <typename Group, std::size_t... K, std::size_t... T>
[[gnu::always_inline]] inline void append_relocated(std::vector<OrderedSpan>& out, TextSpan& from, Group group,
                                                    const RecordPattern& pattern, float confidence,
                                                    OrderSource source, std::uint64_t number,
                                                    std::index_sequence<K...>, std::index_sequence<T...>) {
  const auto lane = [&](std::size_t k) __attribute__((always_inline)) {
    SpanLane bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(&from) + k * sizeof bytes, sizeof bytes);
    return bytes;
  };
  const SpanLane lanes[] = {lane(K)...};
  // The room was reserved: no growth path, whose call would spill the lanes.
  if (out.size() == out.capacity()) __builtin_unreachable();
  // Its place taken before the record is made: the end read after it is
  // not known to be the same place.
  OrderedSpan* const record = std::to_address(out.end());
  out.emplace_back(group, EmptySpan{}, std::nullopt, confidence, source, number, nullptr, nullptr, kNoRole, false);
  char* const to = reinterpret_cast<char*>(record);
  const auto put = [&](std::size_t at, SpanLane bytes) __attribute__((always_inline)) {
    std::memcpy(to + at, &bytes, sizeof bytes);
  };
  const auto moved = [&](std::size_t k) __attribute__((always_inline)) {
    if (k == kTextAt / sizeof(SpanLane)) return rebased<kTextAt>(lanes[k], from, record->span);
    if (k == kFontNameAt / sizeof(SpanLane)) return rebased<kFontNameAt>(lanes[k], from, record->span);
    return lanes[k];
  };
  const auto numbered = [&](std::size_t t) __attribute__((always_inline)) {
    SpanLane bytes = pattern.tail(t);
    if (t == kNumberAt / sizeof(SpanLane)) bytes[kNumberAt % sizeof(SpanLane) / sizeof(std::uint64_t)] = number;
    return bytes;
  };
  put(0, pattern.group(group));
  (put(sizeof(SpanLane) + K * sizeof(SpanLane), moved(K)), ...);
  (put(kTailAt + T * sizeof(SpanLane), numbered(T)), ...);
}
#endif

}  // namespace

OrderedSpan make_ordered_span(TextSpan span, std::uint64_t order, OrderSource source,
                              std::optional<std::uint64_t> group) {
  return OrderedSpan{group, std::move(span), std::nullopt, order_source_confidence(source), source, order, nullptr,
                     nullptr, kNoRole, false};
}

// Out of line: the record loops below take it only for long texts.
[[gnu::noinline]] void append_ordered_span(std::vector<OrderedSpan>& out, TextSpan&& span, std::uint64_t order,
                                           OrderSource source, std::optional<std::uint64_t> group) {
  out.emplace_back(group, std::move(span), std::nullopt, order_source_confidence(source), source, order, nullptr,
                   nullptr, kNoRole, false);
}

std::vector<OrderedSpan> records_in_order(std::vector<TextSpan>& spans, std::span<const std::size_t> order,
                                          OrderSource source, std::span<const std::uint64_t> group_of) {
  std::vector<OrderedSpan> out;
  append_records_in_order(out, spans, order, source, group_of);
  return out;
}

namespace {

// Empties `spans`, every one of which was taken by append_records<true>.
void release_spans(std::vector<TextSpan>& spans) {
#if defined(KREL_RELOCATE_SPANS)
  // Each span's owners live on in its record only: the list is released
  // without the spans' destructors, as each span's bytes still point at
  // what its record now owns, which they would free again.
  std::allocator<TextSpan>().deallocate(spans.data(), spans.capacity());
  // The list's own storage reused: its destructor then finds it empty.
  std::construct_at(&spans);
#else
  std::vector<TextSpan>().swap(spans);
#endif
}

// Records of `count` spans appended to `out`, numbered on from its size:
// each(append) calls append(span, group) once for each, in order. Each
// span is taken whole and left as its bytes, owners and all: the caller
// empties their list with release_spans.
template <typename Each>
void append_records(std::vector<OrderedSpan>& out, std::size_t count, OrderSource source, Each each) {
  const float confidence = order_source_confidence(source);
  // Built in a list of this call's own, handed back at the end: the
  // records' byte stores might be the caller's list, for all the compiler
  // knows, so its end would be reloaded and stored back record by record;
  // the own list's end stays in a register.
  std::vector<OrderedSpan> records(std::move(out));
  struct HandBack {
    std::vector<OrderedSpan>& out;
    std::vector<OrderedSpan>& records;
    ~HandBack() { out = std::move(records); }
  } hand_back{out, records};
  records.reserve(records.size() + count);
  // Numbered by a running count, which keeps the loop's values in registers.
  std::uint64_t number = records.size();
#if defined(KREL_RELOCATE_SPANS)
  const RecordPattern pattern(confidence, source);
#endif
  each([&](TextSpan& span, const auto group) __attribute__((always_inline)) {
#if defined(KREL_RELOCATE_SPANS)
    append_relocated(records, span, group, pattern, confidence, source, number++,
                     std::make_index_sequence<kSpanLanes>{}, std::make_index_sequence<kTailLanes>{});
#else
    records.emplace_back(group, std::move(span), std::nullopt, confidence, source, number++, nullptr, nullptr,
                         kNoRole, false);
#endif
  });
}

// The records of spans[order[k]] in group group_of[i] or in none, for any
// order: the spans are moved and stay in their list (a span listed twice
// gives an empty second record). Out of line: the orders of the
// strategies list every span once.
[[gnu::noinline, gnu::cold]] void append_moved_records(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                                                       std::span<const std::size_t> order, OrderSource source,
                                                       std::span<const std::uint64_t> group_of) {
  const float confidence = order_source_confidence(source);
  out.reserve(out.size() + order.size());
  std::uint64_t number = out.size();
  for (const std::size_t i : order) {
    const std::optional<std::uint64_t> group =
        group_of.empty() ? std::nullopt : std::optional<std::uint64_t>(group_of[i]);
    out.emplace_back(group, std::move(spans[i]), std::nullopt, confidence, source, number++, nullptr, nullptr,
                     kNoRole, false);
  }
}

// Whether `order` lists each of the `n` spans exactly once. Asked of
// every page: the marks of a page's spans lie on the stack.
bool lists_each_once(std::span<const std::size_t> order, std::size_t n) {
  if (order.size() != n) return false;
  platform::StackOrHeap<std::uint8_t, 1024> marks(n);
  std::uint8_t* const seen = marks.data();
  std::memset(seen, 0, n);
  for (const std::size_t i : order) {
    if (i >= n || seen[i] != 0) return false;
    seen[i] = 1;
  }
  return true;
}

// The records of an order that lists each span at most once, in group
// group_of[i] or in none, the spans taken whole (release_spans then).
// One loop for both callers below: a second would keep the compiler from
// inlining the record's append.
void append_taken_records(std::vector<OrderedSpan>& out, TextSpan* from, std::span<const std::size_t> order,
                          OrderSource source, std::span<const std::uint64_t> group_of) {
  append_records(out, order.size(), source, [&](const auto append) {
    if (group_of.empty()) {
      for (const std::size_t i : order) append(from[i], std::nullopt);
    } else {
      const std::uint64_t* const group = group_of.data();
      for (const std::size_t i : order) append(from[i], group[i]);
    }
  });
}

}  // namespace

void append_records_in_order(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                             std::span<const std::size_t> order, OrderSource source,
                             std::span<const std::uint64_t> group_of) {
  if (!lists_each_once(order, spans.size())) return append_moved_records(out, spans, order, source, group_of);
  append_taken_records(out, spans.data(), order, source, group_of);
  release_spans(spans);
}

void append_records_taking_rest(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                                std::span<const std::size_t> order, std::size_t taken, OrderSource source,
                                std::vector<TextSpan>& rest) {
  const auto recorded = order.first(std::min(taken, order.size()));
  const auto left = order.subspan(recorded.size());
  rest.reserve(rest.size() + left.size());
  const bool each_once = lists_each_once(order, spans.size());
  if (each_once) append_taken_records(out, spans.data(), recorded, source, {});
  else append_moved_records(out, spans, recorded, source, {});
  for (const std::size_t i : left) rest.push_back(std::move(spans[i]));
  // The rest moved out own nothing more: the list goes as a whole.
  if (each_once) release_spans(spans);
}

namespace {

// The records of an order in blocks, the spans moved: safe for any order
// (a span listed twice gives an empty second record), out of line and
// through the per-span groups' way so that the usual way stays as it is.
[[gnu::noinline, gnu::cold]] void append_moved_in_blocks(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                                                         std::span<const std::size_t> order,
                                                         std::span<const std::size_t> ends, OrderSource source) {
  std::vector<std::uint64_t> block_of(spans.size(), 0);
  std::size_t k = 0;
  for (std::uint64_t block = 0; block < ends.size(); ++block)
    for (; k < ends[block]; ++k) block_of[order[k]] = block;
  append_records_in_order(out, spans, order, source, block_of);
  std::vector<TextSpan>().swap(spans);
}

}  // namespace

void append_records_in_blocks(std::vector<OrderedSpan>& out, std::vector<TextSpan>& spans,
                              std::span<const std::size_t> order, std::span<const std::size_t> ends,
                              OrderSource source) {
  // Spans left as their bytes must each be taken exactly once (the
  // partition lists each once): an order that cannot list every span takes
  // them moved.
  if (order.size() != spans.size()) return append_moved_in_blocks(out, spans, order, ends, source);
  TextSpan* const from = spans.data();
  append_records(out, order.size(), source, [&](const auto append) {
    std::size_t k = 0;
    for (std::uint64_t block = 0; block < ends.size(); ++block)
      for (; k < ends[block]; ++k) append(from[order[k]], block);
  });
  release_spans(spans);
}

PdfResult<std::vector<TextSpan>> ReadingOrderStrategy::order_spans(std::vector<TextSpan> spans,
                                                                   const ReadingOrderContext& context) const {
  auto ordered = order(std::move(spans), context);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  const auto by_order = [](const OrderedSpan& a, const OrderedSpan& b) { return a.order < b.order; };
  stable_sort_unless_sorted(ordered->begin(), ordered->end(), by_order);
  std::vector<TextSpan> out;
  out.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) out.push_back(std::move(o.span));
  return out;
}

std::size_t McidKeyHash::operator()(const McidKey& key) const noexcept {
  // Consistent with the equality: the generation only counts outside page content.
  std::uint64_t h = static_cast<std::uint32_t>(key.kind);
  h = h * 0x9E3779B97F4A7C15ULL ^ key.id;
  h = h * 0x9E3779B97F4A7C15ULL ^ key.mcid;
  if (key.kind != 0) h = h * 0x9E3779B97F4A7C15ULL ^ key.generation;
  return std::hash<std::uint64_t>{}(h);
}

}  // namespace pdf_kolim
