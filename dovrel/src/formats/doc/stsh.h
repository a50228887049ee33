#pragma once
// The Word 97 style sheet: every style's paragraph properties, character
// flags, heading level and quote / code kind, inheritance resolved once.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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
  std::vector<std::optional<DocStyle>> by_istd;  // indexed by istd; empty slots read as the default
  const DocStyle& style(std::uint16_t istd) const {
    return istd < by_istd.size() && by_istd[istd] ? *by_istd[istd] : default_style;
  }
};

// Never fails: what cannot be read gives fewer styles.
DocStyleSheet read_style_sheet(std::string_view fib, std::string_view table);

}  // namespace dovrel::doc
