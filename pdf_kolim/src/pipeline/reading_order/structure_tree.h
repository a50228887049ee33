#pragma once
// Reading order from the document's structure tree: spans follow the
// marked-content order of the tagged structure, with an XY-cut fallback
// configured by the same parameters as the XY-cut strategy.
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
  std::string_view name() const override { return "StructureTreeStrategy"; }

 private:
  XYCutParameters parameters_;
};

std::vector<OrderedSpan> order_by_structure_tree(const XYCutParameters& params, std::vector<TextSpan> spans,
                                                 const ReadingOrderContext& context);

// The key of a span's marked content: its mcid in the content stream its
// scope names (the page `page_index` when it names none). None without an mcid.
std::optional<McidKey> span_mcid_key(const TextSpan& span, std::uint32_t page_index);

// Whether an MCID order hops between two columns: at least 10 centres over
// 50 units or more, split at a wide gap, crossing it more than 3 times.
bool mcid_order_zigzags(std::span<const float> centres);

using McidPositions = std::unordered_map<McidKey, std::size_t, McidKeyHash>;
// mcid -> the one scope (the key with mcid 0) it is seen with.
using McidScopes = std::unordered_map<std::uint32_t, McidKey>;

// The key itself when the order lists it, else the key in the scope the
// order uniquely gives its mcid, when the order lists that.
std::optional<McidKey> resolve_mcid_key(const McidKey& key, const McidPositions& positions,
                                        const McidScopes& order_scopes);

}  // namespace pdf_kolim
