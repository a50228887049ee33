#pragma once
// The Word 97 style sheet: every style's paragraph properties, character
// flags, heading level and quote / code kind, inheritance resolved once.
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "formats/doc/sprm.h"
#include "shared/blockstyle.h"

namespace dovrel::doc {

struct DocStyle {
  ParaProps paragraph;
  CharFlags char_flags;
  bool is_heading = false;
  std::uint8_t heading_level = 0;
  BlockStyleKind block_kind = BlockStyleKind::None;
};

struct DocStyleSheet {
  DocStyle default_style;
  std::unordered_map<std::uint16_t, DocStyle> by_istd;
  const DocStyle& style(std::uint16_t istd) const {
    const auto it = by_istd.find(istd);
    return it == by_istd.end() ? default_style : it->second;
  }
};

// Never fails: what cannot be read gives fewer styles.
DocStyleSheet read_style_sheet(std::string_view fib, std::string_view table);

}  // namespace dovrel::doc
