#pragma once
// The style tables of an ODF document and the questions the walkers ask
// of them: character flags after inheritance, quotation or code paragraph
// styles, and the levels of list and outline styles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/xml.h"
#include "shared/blockstyle.h"

namespace dovrel::odf {

enum class Tri : std::uint8_t { Unset, Set, Cleared };

struct TextStyleFlags {
  Tri bold = Tri::Unset;
  Tri italic = Tri::Unset;
  Tri strikethrough = Tri::Unset;
  Tri code = Tri::Unset;
  friend bool operator==(const TextStyleFlags&, const TextStyleFlags&) = default;
};

// 0 none (a bullet level), 1 decimal, 2 a, 3 A, 4 i, 5 I: the ListKind codes.
using ListNumberStyle = std::uint8_t;

struct ListLevel {
  std::string prefix;
  std::optional<std::string> suffix;
  std::uint64_t start = 1;
  std::uint64_t display_levels = 1;
  ListNumberStyle number_style = 0;
};

// A literal, or the number of a level (0 to 9).
using LabelPart = std::variant<std::string, std::uint8_t>;

// Refers into the parsed styles and content parts, which must outlive it.
class OdfStyleSheet {
 public:
  struct Entry {
    const XmlElement* element = nullptr;
    std::optional<std::string> parent_key;
  };

  std::optional<std::array<ListLevel, 10>> outline;
  std::unordered_map<std::string, Entry> styles;
  std::unordered_map<std::string, std::array<ListLevel, 10>> list_styles;
  std::unordered_map<std::string, TextStyleFlags> family_defaults;
  // Memos filled during the conversion.
  mutable std::unordered_map<std::string, TextStyleFlags> resolved;
  mutable std::unordered_map<std::string, BlockStyleKind> block_styles;
};

std::string odf_style_key(std::string_view family, std::string_view name);

void collect_odf_styles(OdfStyleSheet& sheet, const XmlElement& root);
DocResult<TextStyleFlags> resolve_text_style(const OdfStyleSheet& sheet, std::string_view family, std::string_view name);
// Quote, Preformatted (code) or None, from the first quotation or code
// style name up the parent chain; memoised per style.
BlockStyleKind paragraph_block_style(const OdfStyleSheet& sheet, std::string_view name);
const std::array<ListLevel, 10>* find_list_style(const OdfStyleSheet& sheet, std::string_view name);
ListLevel list_level_of(const OdfStyleSheet& sheet, std::string_view name, std::uint64_t level);
std::vector<LabelPart> list_label_template(const ListLevel& level, std::uint64_t index);
std::optional<std::uint64_t> parse_start_value(std::string_view text);
std::array<ListLevel, 10> parse_list_levels(const XmlElement& element);
TextStyleFlags read_text_properties(const XmlElement& element);

}  // namespace dovrel::odf
