/*
 * Answers exact and prefix queries on HTML entity names by binary search over one constant table,
 * so its entries must stay sorted by name in byte order.
 */
#include "platform/html_entities.h"

#include <algorithm>

namespace platform::html {

namespace {

constexpr NamedEntity kEntities[] = {
#include "html_entities.inc"
};

std::string_view name_of(const NamedEntity& e) { return {e.name, e.name_len}; }

}  // namespace

std::span<const NamedEntity> named_entities() { return kEntities; }

std::optional<std::string_view> lookup_html5_entity(std::string_view name) {
  if (name.size() < 2 || name.size() > kMaxEntityNameLength) return std::nullopt;
  const auto* it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                    [](const NamedEntity& e, std::string_view n) { return name_of(e) < n; });
  // The search stops at the first name not less than the wanted one, which may be a different
  // name, hence the equality test.
  if (it == std::end(kEntities) || name_of(*it) != name) return std::nullopt;
  return std::string_view(it->replacement, it->replacement_len);
}

// Names sharing a prefix sort together from its lower bound on, so testing that single entry
// settles the answer.
bool has_entity_with_prefix(std::string_view prefix) {
  const auto* it = std::lower_bound(std::begin(kEntities), std::end(kEntities), prefix,
                                    [](const NamedEntity& e, std::string_view n) { return name_of(e) < n; });
  return it != std::end(kEntities) && name_of(*it).starts_with(prefix);
}

}  // namespace platform::html
