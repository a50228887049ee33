/*
 * Numbers link targets as they are registered and renders them as definition lines. The map finds
 * a pair seen before, while the vector keeps the order of first use, which is also the order of
 * output.
 */
#include "converter/references.h"

#include <fmt/format.h>

#include "text/byte_search.h"

namespace vornet {

std::uint64_t ReferenceCollector::register_reference(std::string_view url, std::optional<std::string_view> title) {
  // A missing title and an empty one are different keys, so they get different numbers.
  auto key = std::make_pair(std::string(url), title ? std::optional<std::string>(std::string(*title)) : std::nullopt);
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  const std::uint64_t number = entries_.size() + 1;
  // The entry copies the strings before the key is moved into the index; the reverse order would
  // store emptied ones.
  entries_.push_back(Entry{key.first, key.second, number});
  index_.emplace(std::move(key), number);
  return number;
}

CowText escape_link_title(std::string_view title) {
  // A set search through find_first_of calls the library once per byte.
  if (bytes::find_first_of3(title, '\\', '"', '"', 0, title.size()) == bytes::npos) return CowText::borrowed(title);
  // A single pass over the source, so the backslashes it adds are not doubled in turn.
  std::string out;
  out.reserve(title.size() + 8);
  for (char c : title) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return CowText::owned(std::move(out));
}

std::string render_reference_definitions(const std::vector<ReferenceCollector::Entry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    fmt::format_to(std::back_inserter(out), "[{}]: {}", e.number, e.url);
    if (e.title) {
      out += " \"";
      out += escape_link_title(*e.title).view();
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace vornet
