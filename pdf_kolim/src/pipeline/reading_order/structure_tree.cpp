#include "pipeline/reading_order/structure_tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "pdf_kolim/structure.h"
#include "pipeline/reading_order/article_thread.h"
#include "pipeline/reading_order/records.h"
#include "platform/float_order.h"
#include "platform/log.h"

namespace pdf_kolim {

namespace {

constexpr auto kLogTarget = "pdf_kolim::pipeline::reading_order::structure_tree";
// The zigzag test needs this many centres ...
constexpr std::size_t kZigzagCentres = 10;
// ... spread over this much ...
constexpr float kZigzagRange = 50.0f;
// ... with a gap at least this wide and this share of the spread ...
constexpr float kZigzagGap = 30.0f;
constexpr float kZigzagGapShare = 0.1f;
// ... crossed more often than this.
constexpr std::size_t kZigzagTransitions = 3;

McidKey scope_of(McidKey key) {
  key.mcid = 0;
  return key;
}

// mcid -> scope for each mcid seen with exactly one scope.
McidScopes unique_mcid_scopes(const std::vector<McidKey>& keys) {
  McidScopes scopes;
  std::unordered_set<std::uint32_t> shared;
  for (const McidKey& key : keys) {
    if (shared.contains(key.mcid)) continue;
    const auto [it, inserted] = scopes.emplace(key.mcid, scope_of(key));
    if (!inserted && !(it->second == scope_of(key))) {
      scopes.erase(it);
      shared.insert(key.mcid);
    }
  }
  return scopes;
}

// Whether the page takes the fallback order before its structure order is
// read: a suspect tree, or no order for the page.
bool falls_back_at_once(const ReadingOrderContext& context) {
  return context.structure_suspect || !context.structure_order || context.structure_order->empty();
}

// Whether the fallback order is that of the page's article threads.
bool follows_article_beads(const ReadingOrderContext& context) {
  return context.article_beads && !context.article_beads->empty();
}

// Where the structure order puts the spans: records, or the spans alone.
class RecordsOut {
 public:
  explicit RecordsOut(const XYCutParameters& params) : params_(params) {}
  // The whole page by its fallback order.
  void fallback(std::vector<TextSpan> spans, const ReadingOrderContext& context) {
    if (follows_article_beads(context)) {
      out_ = order_by_article_threads(XYCutParameters{}, std::move(spans), context);
      return;
    }
    out_ = order_by_xycut(params_, std::move(spans));
  }
  // spans[order[0]] up to spans[order[matched - 1]], and then the spans
  // further on in `order`, which have no place in the structure.
  void finish(std::vector<TextSpan>& spans, std::span<const std::size_t> order, std::size_t matched) {
    out_.reserve(order.size());
    std::vector<TextSpan> unmatched;
    append_records_taking_rest(out_, spans, order, matched, OrderSource::StructureTree, unmatched);
    if (!unmatched.empty()) append_xycut_order(params_, std::move(unmatched), out_, OrderSource::StructureFallback);
  }
  std::vector<OrderedSpan> take() { return std::move(out_); }

 private:
  const XYCutParameters& params_;
  std::vector<OrderedSpan> out_;
};

class SpansOut {
 public:
  explicit SpansOut(const XYCutParameters& params) : params_(params) {}
  void fallback(std::vector<TextSpan> spans, const ReadingOrderContext& context) {
    if (follows_article_beads(context)) {
      out_ = ordered_into_spans(order_by_article_threads(XYCutParameters{}, std::move(spans), context));
      return;
    }
    out_ = order_spans_by_xycut(params_, std::move(spans));
  }
  void finish(std::vector<TextSpan>& spans, std::span<const std::size_t> order, std::size_t matched) {
    out_.reserve(order.size());
    for (const std::size_t i : order.first(matched)) out_.push_back(std::move(spans[i]));
    if (matched == order.size()) return;
    std::vector<TextSpan> unmatched;
    unmatched.reserve(order.size() - matched);
    for (const std::size_t i : order.subspan(matched)) unmatched.push_back(std::move(spans[i]));
    for (TextSpan& s : order_spans_by_xycut(params_, std::move(unmatched))) out_.push_back(std::move(s));
  }
  std::vector<TextSpan> take() { return std::move(out_); }

 private:
  const XYCutParameters& params_;
  std::vector<TextSpan> out_;
};

}  // namespace

McidPositions::McidPositions(std::span<const McidKey> order) : slot_at_(order.size()) {
  if (number_page_keys(order)) return;
  entries_.reserve(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) entries_.push_back({pack(order[p]), p});
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.value < b.value;
  });
  // The last entry of each key holds its greatest, that is latest, position.
  std::size_t out = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (out > 0 && entries_[out - 1].key == entries_[k].key) {
      entries_[out - 1].value = entries_[k].value;
    } else {
      entries_[out++] = entries_[k];
    }
    slot_at_[entries_[k].value] = out - 1;
  }
  entries_.resize(out);

  // Entries are sorted by kind and page first, so a page's keys are one
  // stretch ascending by mcid; a table for it when its mcids are dense.
  if (out == 0 || entries_.front().key.high >> 32 != 0) return;
  const std::uint64_t page = entries_.front().key.high;
  std::size_t last = 0;
  while (last + 1 < out && entries_[last + 1].key.high == page) ++last;
  const std::uint64_t top = static_cast<std::uint32_t>(entries_[last].key.low);
  if (!dense(top, out) || out >= kNoSlot) return;
  direct_.assign(static_cast<std::size_t>(top) + 1, kNoSlot);
  for (std::size_t k = 0; k <= last; ++k)
    direct_[static_cast<std::uint32_t>(entries_[k].key.low)] = static_cast<std::uint32_t>(k);
  direct_page_ = static_cast<std::uint32_t>(page);
  has_direct_ = true;
}

bool McidPositions::number_page_keys(std::span<const McidKey> order) {
  if (order.empty() || order.size() >= kNoSlot) return false;
  const std::uint32_t page = order.front().id;
  std::uint32_t top = 0;
  for (const McidKey& key : order) {
    if (key.kind != 0 || key.id != page) return false;
    top = std::max(top, key.mcid);
  }
  if (!dense(top, order.size())) return false;
  // Marked, then numbered up the mcids: the order of the sorted entries.
  direct_.assign(static_cast<std::size_t>(top) + 1, kNoSlot);
  for (const McidKey& key : order) direct_[key.mcid] = 0;
  std::uint32_t out = 0;
  for (std::uint32_t& slot : direct_)
    if (slot != kNoSlot) slot = out++;
  entries_.resize(out);
  for (std::size_t mcid = 0; mcid < direct_.size(); ++mcid)
    if (direct_[mcid] != kNoSlot)
      entries_[direct_[mcid]].key = pack(McidKey{0, page, 0, static_cast<std::uint32_t>(mcid)});
  // Positions ascend, so each entry ends with its key's last one.
  for (std::size_t p = 0; p < order.size(); ++p) {
    const std::uint32_t slot = direct_[order[p].mcid];
    slot_at_[p] = slot;
    entries_[slot].value = p;
  }
  direct_page_ = page;
  has_direct_ = true;
  return true;
}

std::optional<std::size_t> McidPositions::search(Packed packed) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), packed,
                                   [](const Entry& e, const Packed& p) { return e.key < p; });
  if (it == entries_.end() || it->key != packed) return std::nullopt;
  return static_cast<std::size_t>(it - entries_.begin());
}

McidKey McidPositions::key(std::size_t k) const {
  const Packed& p = entries_[k].key;
  McidKey key;
  key.kind = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.high >> 32));
  key.id = static_cast<std::uint32_t>(p.high);
  key.generation = static_cast<std::uint16_t>(p.low >> 32);
  key.mcid = static_cast<std::uint32_t>(p.low);
  return key;
}

std::optional<McidKey> span_mcid_key(const TextSpan& span, std::uint32_t page_index) {
  if (!span.mcid) return std::nullopt;
  // Page content, the common case, without building a scope.
  if (!span.mcid_scope) return McidKey{0, page_index, 0, *span.mcid};
  return content_key(*span.mcid_scope, *span.mcid);
}

bool mcid_order_zigzags(std::span<const float> centres) {
  const std::size_t n = centres.size();
  if (n < kZigzagCentres) return false;
  // Unstable: equivalent centres (NaNs, or -0 and 0) give the same range,
  // gaps and split whichever comes first, and a stable sort takes a buffer.
  std::vector<float> sorted(centres.begin(), centres.end());
  std::sort(sorted.begin(), sorted.end(),
            [](float a, float b) { return platform::compare_f32_nan_greatest(a, b) < 0; });
  const float range = sorted.back() - sorted.front();
  if (range < kZigzagRange) return false;
  float widest = 0;
  float split = sorted.front();
  for (std::size_t k = 1; k < n; ++k) {
    const float gap = sorted[k] - sorted[k - 1];
    if (gap > widest) {
      widest = gap;
      split = (sorted[k - 1] + sorted[k]) / 2;
    }
  }
  if (widest < kZigzagGapShare * range || widest < kZigzagGap) return false;
  std::size_t transitions = 0;
  // A NaN centre counts as right of the split.
  const auto right = [split](float c) { return c >= split || std::isnan(c); };
  for (std::size_t k = 1; k < n; ++k)
    if (right(centres[k]) != right(centres[k - 1])) ++transitions;
  return transitions > kZigzagTransitions;
}

std::optional<McidKey> resolve_mcid_key(const McidKey& key, const McidPositions& positions,
                                        const McidScopes& order_scopes) {
  if (positions.contains(key)) return key;
  if (const auto it = order_scopes.find(key.mcid); it != order_scopes.end()) {
    McidKey scoped = it->second;
    scoped.mcid = key.mcid;
    if (positions.contains(scoped)) return scoped;
  }
  return std::nullopt;
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The spans whose keys the order lists: each span's entry (kNone for the
// rest), and per entry its spans' count and last span.
struct ListedKeys {
  std::vector<std::size_t> slot_of;
  std::vector<std::size_t> count;
  std::vector<std::size_t> last_span;
  bool some_unlisted = false;  // a span's key the order does not list
};

// Not inlined: on its own the per-span loop keeps its values in registers.
[[gnu::noinline]] ListedKeys find_listed_keys(std::span<const TextSpan> spans, std::uint32_t page_index,
                            const McidPositions& positions) {
  ListedKeys listed{std::vector<std::size_t>(spans.size(), kNone), std::vector<std::size_t>(positions.size(), 0),
                    std::vector<std::size_t>(positions.size(), kNone)};
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const auto key = span_mcid_key(spans[i], page_index);
    if (!key) continue;
    const std::size_t s = positions.slot(*key).value_or(kNone);
    if (s == kNone) {
      listed.some_unlisted = true;
      continue;
    }
    listed.slot_of[i] = s;
    ++listed.count[s];
    listed.last_span[s] = i;
  }
  return listed;
}

// Spans of an unlisted key take the entry of the key the scopes resolve
// it to, if any.
void resolve_unlisted_keys(std::span<const TextSpan> spans, std::uint32_t page_index, const McidPositions& positions,
                           ListedKeys& listed) {
  std::vector<McidKey> page_keys;
  for (const TextSpan& span : spans)
    if (const auto key = span_mcid_key(span, page_index)) page_keys.push_back(*key);
  std::vector<McidKey> order_keys;
  order_keys.reserve(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) order_keys.push_back(positions.key(k));
  const McidScopes page_scopes = unique_mcid_scopes(page_keys);
  const McidScopes order_scopes = unique_mcid_scopes(order_keys);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (listed.slot_of[i] != kNone || !spans[i].mcid) continue;
    const McidKey key = *span_mcid_key(spans[i], page_index);
    // An mcid the page carries under one scope only may be named by the
    // order under another.
    if (!page_scopes.contains(key.mcid)) continue;
    if (const auto resolved = resolve_mcid_key(key, positions, order_scopes)) {
      const std::size_t s = *positions.slot(*resolved);
      listed.slot_of[i] = s;
      ++listed.count[s];
    }
  }
}

// The page's span indices in structure order: the matched spans by their
// key's last position in the order, each key's in page order, then the
// others in page order; with the number matched. None when the order
// zigzags.
std::optional<std::pair<std::vector<std::size_t>, std::size_t>> structure_order_of(
    std::span<const TextSpan> spans, const std::vector<McidKey>& mcid_order, std::uint32_t page_index) {
  // The order's keys are few beside the page's spans: each span is looked
  // up among them once, for the zigzag test and for the matching.
  const McidPositions positions(mcid_order);
  ListedKeys listed = find_listed_keys(spans, page_index, positions);
  std::vector<float> centres;
  centres.reserve(mcid_order.size());
  for (std::size_t p = 0; p < mcid_order.size(); ++p) {
    if (const std::size_t i = listed.last_span[positions.slot_at(p)]; i != kNone) {
      const Rect& b = spans[i].bbox;
      centres.push_back(b.x + 0.5f * b.width);
    }
  }
  if (mcid_order_zigzags(centres)) return std::nullopt;
  // A key the order lists is matched as it stands, so the scope maps are
  // only built once some span's key is missing from the order.
  if (listed.some_unlisted) resolve_unlisted_keys(spans, page_index, positions, listed);

  // A stable sort by position: each entry's spans start where those of
  // the entries before it in the order end, the unmatched after them all.
  std::vector<std::size_t>& start = listed.count;
  std::size_t matched = 0;
  for (std::size_t p = 0; p < mcid_order.size(); ++p) {
    const std::size_t s = positions.slot_at(p);
    if (positions.value(s) != p) continue;  // not the key's last position
    const std::size_t spans_of_entry = start[s];
    start[s] = matched;
    matched += spans_of_entry;
  }
  std::vector<std::size_t> order(spans.size());
  std::size_t next_unmatched = matched;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::size_t s = listed.slot_of[i];
    order[s != kNone ? start[s]++ : next_unmatched++] = i;
  }
  return std::pair{std::move(order), matched};
}

template <typename Out>
void structure_order_into(std::vector<TextSpan> spans, const ReadingOrderContext& context, Out& out) {
  if (falls_back_at_once(context)) {
    if (context.structure_suspect)
      LOG_DEBUG(kLogTarget, "Structure tree marked as suspect, falling back to geometric ordering");
    return out.fallback(std::move(spans), context);
  }
  const auto ordered = structure_order_of(spans, *context.structure_order, context.page_index);
  if (!ordered) {
    LOG_DEBUG(kLogTarget, "MCID order zigzags across columns, falling back to geometric ordering");
    return out.fallback(std::move(spans), context);
  }
  const auto& [order, matched] = *ordered;
  out.finish(spans, order, matched);
}

}  // namespace

std::vector<OrderedSpan> order_by_structure_tree(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                 const ReadingOrderContext& context) {
  RecordsOut out(params);
  structure_order_into(std::move(spans), context, out);
  return out.take();
}

std::vector<TextSpan> order_spans_by_structure_tree(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                    const ReadingOrderContext& context) {
  SpansOut out(params);
  structure_order_into(std::move(spans), context, out);
  return out.take();
}

PdfResult<std::vector<OrderedSpan>> StructureTreeStrategy::order(std::vector<TextSpan> spans,
                                                                 const ReadingOrderContext& context) const {
  return order_by_structure_tree(parameters_, std::move(spans), context);
}

PdfResult<std::vector<TextSpan>> StructureTreeStrategy::order_spans(std::vector<TextSpan> spans,
                                                                    const ReadingOrderContext& context) const {
  return order_spans_by_structure_tree(parameters_, std::move(spans), context);
}

std::optional<std::vector<std::size_t>> StructureTreeStrategy::span_order(std::span<const TextSpan> spans,
                                                                          const ReadingOrderContext& context) const {
  // The structure and the article threads place copies of the spans; the
  // XY-cut fallback reads them where they are.
  if (!falls_back_at_once(context) || follows_article_beads(context)) return std::nullopt;
  return xycut_span_order(parameters_, spans);
}

}  // namespace pdf_kolim
