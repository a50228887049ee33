#pragma once
// The start-tag attribute parser of the one-pass scanner: names and optional
// values, borrowed from the input, in document order. Never fails; where the
// markup stops making sense it returns what it found so far.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vornet::tier1 {

struct TagAttribute {
  std::string_view name;                  // as written
  std::optional<std::string_view> value;  // quotes removed, references not decoded
};

// `start` lies just after the tag name, `end` at the tag's closing ">" (or
// the "/" of "/>"). Names and values are cut at `end`.
std::vector<TagAttribute> parse_tag_attributes(std::string_view text, std::size_t start, std::size_t end);
// The same into `out`, which is cleared first (its storage is kept).
void parse_tag_attributes_into(std::vector<TagAttribute>& out, std::string_view text, std::size_t start,
                               std::size_t end);

}  // namespace vornet::tier1
