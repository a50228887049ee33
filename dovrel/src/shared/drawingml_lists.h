#pragma once
// Bullets and numbering per outline level of DrawingML text (slides,
// layouts, masters, the presentation's default text style, shapes).
#include <array>
#include <cstdint>
#include <optional>

#include "dovrel/model.h"
#include "dovrel/xml.h"

namespace dovrel {

inline constexpr std::string_view kDrawingMlNs = "http://schemas.openxmlformats.org/drawingml/2006/main";

enum class BulletStyle : std::uint8_t { Inherit = 0, NoBullet = 1, CharBullet = 2, AutoNumber = 3 };
enum class NumberDelimiter : std::uint8_t { Period = 0, ParenRight = 1, ParenBoth = 2, NoDelimiter = 3 };

struct ListLevelStyle {
  BulletStyle bullet = BulletStyle::Inherit;
  // AutoNumber only.
  ListKind scheme = ListKind::Decimal;
  NumberDelimiter delimiter = NumberDelimiter::Period;
  std::uint16_t start_number = 1;  // 1 to 32,767
  // Run flags; unset inherits.
  std::optional<bool> bold, italic, strikethrough, code;
  friend bool operator==(const ListLevelStyle&, const ListLevelStyle&) = default;
};

inline constexpr std::uint16_t kMaxStartNumber = 32'767;

struct RunFlags {
  std::optional<bool> bold, italic, strikethrough;
};

// Records for levels 1 to 9 from "lvl1pPr" ... "lvl9pPr" (the first of
// each); an absent style gives nine Inherit records.
std::array<ListLevelStyle, 9> parse_list_style(const XmlElement* list_style);
// One level's record from a "lvlNpPr" or a paragraph's "pPr".
ListLevelStyle parse_level_properties(const XmlElement& element);
// The bold, italic and strikethrough flags of a "defRPr".
RunFlags parse_default_run_flags(const XmlElement& element);
// `specific` laid over `inherited`: its bullet unless Inherit, each flag unless unset.
ListLevelStyle merge_list_level_style(const ListLevelStyle& inherited, const ListLevelStyle& specific);

}  // namespace dovrel
