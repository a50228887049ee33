#pragma once
// Reading order from the document's structure tree: spans follow the
// marked-content order of the tagged structure, with an XY-cut fallback
// configured by the same parameters as the XY-cut strategy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pipeline/reading_order/xycut.h"

namespace pdf_kolim {

class StructureTreeStrategy final : public ReadingOrderStrategy {
 public:
  explicit StructureTreeStrategy(XYCutParameters parameters) : parameters_(parameters) {}
  const XYCutParameters& parameters() const { return parameters_; }

  // Matched spans: confidence 1.0, source StructureTree, in structure
  // order. The rest follow in XY-cut order with confidence 0.65 and source
  // StructureFallback. A suspect, absent or zigzagging structure order
  // gives the article-thread order when the page has beads, else the
  // XY-cut order. Never fails.
  PdfResult<std::vector<OrderedSpan>> order(std::vector<TextSpan> spans,
                                            const ReadingOrderContext& context) const override;
  PdfResult<std::vector<TextSpan>> order_spans(std::vector<TextSpan> spans,
                                               const ReadingOrderContext& context) const override;
  // Given for a page that takes the XY-cut fallback at once.
  std::optional<std::vector<std::size_t>> span_order(std::span<const TextSpan> spans,
                                                     const ReadingOrderContext& context) const override;
  std::string_view name() const override { return "StructureTreeStrategy"; }

 private:
  XYCutParameters parameters_;
};

std::vector<OrderedSpan> order_by_structure_tree(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                 const ReadingOrderContext& context);
// The same order as bare spans.
std::vector<TextSpan> order_spans_by_structure_tree(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                    const ReadingOrderContext& context);

// The key of a span's marked content: its mcid in the content stream its
// scope names (the page `page_index` when it names none). None without an mcid.
std::optional<McidKey> span_mcid_key(const TextSpan& span, std::uint32_t page_index);

// Whether an MCID order hops between two columns: at least 10 centres over
// 50 units or more, split at a wide gap, crossing it more than 3 times.
bool mcid_order_zigzags(std::span<const float> centres);

// The keys of a structure order, each distinct key with the last position
// the order lists it at, kept as a sorted array (plus a direct table for
// the common page-content keys): a page's keys are looked up far more
// often than the order is read, and a node per key costs more than a sort.
class McidPositions {
 public:
  explicit McidPositions(std::span<const McidKey> order);

  // The number of the key's entry (0 .. size()-1), none when absent.
  // Inline, the key by value: a page's spans look their keys up one by
  // one, mostly in the table.
  std::optional<std::size_t> slot(McidKey key) const {
    if (has_direct_ && key.kind == 0 && key.id == direct_page_) {
      if (key.mcid >= direct_.size() || direct_[key.mcid] == kNoSlot) return std::nullopt;
      return direct_[key.mcid];
    }
    return search(pack(key));
  }
  // The entry of the key listed at `position`.
  std::size_t slot_at(std::size_t position) const { return slot_at_[position]; }
  // The entry's position: the last one its key is listed at.
  std::size_t value(std::size_t slot) const { return entries_[slot].value; }
  std::optional<std::size_t> find(const McidKey& key) const {
    const auto s = slot(key);
    return s ? std::optional<std::size_t>(entries_[*s].value) : std::nullopt;
  }
  bool contains(const McidKey& key) const { return slot(key).has_value(); }
  std::size_t size() const { return entries_.size(); }
  // One key of each distinct key, generation 0 for page content.
  McidKey key(std::size_t slot) const;

 private:
  // Equal keys pack equal: the generation does not count in page content.
  struct Packed {
    std::uint64_t high;
    std::uint64_t low;
    auto operator<=>(const Packed&) const = default;
  };
  struct Entry {
    Packed key;
    std::size_t value;
  };
  static constexpr std::uint32_t kNoSlot = static_cast<std::uint32_t>(-1);
  // Whether page-content mcids up to `top` are dense enough among `keys`
  // keys for a table.
  static bool dense(std::uint64_t top, std::size_t keys) { return top < 4 * static_cast<std::uint64_t>(keys) + 1024; }
  // The entries of an order of one page's content keys, by a table over
  // their mcids instead of a sort; false, with nothing built, for any
  // other order.
  bool number_page_keys(std::span<const McidKey> order);
  std::optional<std::size_t> search(Packed packed) const;
  static Packed pack(const McidKey& key) {
    return {static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.kind)) << 32 | key.id,
            static_cast<std::uint64_t>(key.kind == 0 ? 0u : key.generation) << 32 | key.mcid};
  }
  std::vector<Entry> entries_;
  std::vector<std::size_t> slot_at_;
  // Page-content keys of page `direct_page_` by mcid: every such key of
  // the order has an mcid below the table's size.
  std::uint32_t direct_page_ = 0;
  bool has_direct_ = false;
  std::vector<std::uint32_t> direct_;
};
// mcid -> the one scope (the key with mcid 0) it is seen with.
using McidScopes = std::unordered_map<std::uint32_t, McidKey>;

// The key itself when the order lists it, else the key in the scope the
// order uniquely gives its mcid, when the order lists that.
std::optional<McidKey> resolve_mcid_key(const McidKey& key, const McidPositions& positions,
                                        const McidScopes& order_scopes);

}  // namespace pdf_kolim
