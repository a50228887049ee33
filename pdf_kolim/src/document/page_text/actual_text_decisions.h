#pragma once
// Which marked content of a page an element's /ActualText replaces and
// which it clears. One rule for every writer of page text: runs of
// consecutive covered keys sharing one text put it once, on the first key
// shown on the page; keys whose text belongs to another page are cleared;
// content whose own marked-content sequence already carried /ActualText is
// left alone, and a text without letters or digits never wipes one with.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/structure.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// The shown text has a letter or digit and the replacement none.
bool loses_alphanumerics(std::string_view replacement, std::string_view shown);

struct ActualTextDecision {
  std::shared_ptr<const std::string> text;  // null: clear the content
};
using ActualTextDecisions = std::unordered_map<McidKey, ActualTextDecision, McidKeyHash>;
using ShownTexts = std::unordered_map<McidKey, std::string, McidKeyHash>;

// `order` is the page's keys in structure order; `shown` the drawn text of
// each key; `present` whether the key has spans on the page; `skip` the
// MCIDs whose content stream applied its own /ActualText.
ActualTextDecisions decide_actual_text(const ActualTextIndex& index, std::span<const McidKey> order,
                                       const ShownTexts& shown, const std::function<bool(const McidKey&)>& present,
                                       const std::set<std::uint32_t>& skip);

// The span's content key: its scope (the page `page` when it has none) and
// its MCID; none without an MCID.
std::optional<McidKey> span_content_key(const TextSpan& span, std::uint32_t page);

}  // namespace pdf_kolim
