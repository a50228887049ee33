/*
 * Turns a page's content keys into a map of those that get a replacement text and those that are
 * cleared. The keys are first reduced to the covered ones with their texts, then cut into runs,
 * and each run is decided as a whole. A key missing from the map keeps its drawn text, unlike a
 * key mapped to a null text.
 */
#include "document/page_text/actual_text_decisions.h"

#include <cstddef>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

bool has_alphanumeric(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, i);
    if (platform::unicode::is_alphanumeric(c)) return true;
  }
  return false;
}

}  // namespace

bool loses_alphanumerics(std::string_view replacement, std::string_view shown) {
  return has_alphanumeric(shown) && !has_alphanumeric(replacement);
}

std::optional<McidKey> span_content_key(const TextSpan& span, std::uint32_t page) {
  if (!span.mcid) return std::nullopt;
  return content_key(span.mcid_scope.value_or(McidScope{McidScope::Page{page}}), *span.mcid);
}

ActualTextDecisions decide_actual_text(const ActualTextIndex& index, std::span<const McidKey> order,
                                       const ShownTexts& shown, const std::function<bool(const McidKey&)>& present,
                                       const std::set<std::uint32_t>& skip) {
  struct Entry {
    McidKey key;
    std::shared_ptr<const std::string> text;
  };
  std::vector<Entry> entries;
  for (const McidKey& key : order) {
    // Uncovered keys are dropped before runs are formed, so they do not break one: covered keys on
    // both sides still join when their texts are equal.
    if (!index.covered_keys.contains(key)) continue;
    std::shared_ptr<const std::string> text;
    if (!index.suppressed_keys.contains(key)) {
      auto it = index.replacements.find(key);
      if (it != index.replacements.end()) text = it->second;
    }
    entries.push_back(Entry{key, std::move(text)});
  }

  ActualTextDecisions decisions;
  auto same_run = [](const Entry& a, const Entry& b) {
    // Texts are compared by value, not by pointer, and null matches only null, so an empty
    // replacement still counts as a text.
    if (!a.text || !b.text) return !a.text && !b.text;
    return *a.text == *b.text;
  };
  std::size_t start = 0;
  while (start < entries.size()) {
    std::size_t end = start + 1;
    while (end < entries.size() && same_run(entries[start], entries[end])) ++end;
    const auto& text = entries[start].text;
    if (!text) {
      for (std::size_t i = start; i < end; ++i)
        if (!skip.contains(entries[i].key.mcid)) decisions[entries[i].key] = ActualTextDecision{};
    } else {
      std::string joined;
      for (std::size_t i = start; i < end; ++i)
        if (auto it = shown.find(entries[i].key); it != shown.end()) joined += it->second;
      if (!loses_alphanumerics(*text, joined)) {
        bool carried = false;
        for (std::size_t i = start; i < end; ++i) {
          const McidKey& key = entries[i].key;
          if (skip.contains(key.mcid)) continue;
          // The first present key outside `skip` takes the text and the others are cleared, even
          // those ahead of it: of keys 3, 4 and 5 with 3 not present, 4 takes the text.
          if (!carried && present(key)) {
            carried = true;
            decisions[key] = ActualTextDecision{text};
          } else {
            decisions[key] = ActualTextDecision{};
          }
        }
      }
    }
    start = end;
  }
  return decisions;
}

}  // namespace pdf_kolim
