/*
 * Reads the bullet, numbering and run flags of DrawingML outline levels and layers one record over
 * another. The first element found for each level goes through parse_level_properties, which also
 * serves single paragraphs and leaves the run flags to parse_default_run_flags. What the XML does
 * not state stays Inherit or unset, and merge_list_level_style depends on that to tell a silent
 * level from one that switches something off.
 */
#include "shared/drawingml_lists.h"

#include <charconv>
#include <limits>
#include <string>

namespace dovrel {
namespace {

// The level (1 to 9) a "lvlNpPr" name stands for; 0 for any other name.
std::size_t list_level_of(std::string_view local) {
  // "lvl3pPr" gives 3. The length test makes local[3] the only free character, so "lvl10pPr" and
  // "lvl0pPr" both give 0.
  if (local.size() != 7 || !local.starts_with("lvl") || !local.ends_with("pPr")) return 0;
  const char digit = local[3];
  return digit >= '1' && digit <= '9' ? static_cast<std::size_t>(digit - '0') : 0;
}

// Only the first seven characters decide: "romanUcPeriod" is UpperRoman. Schemes not listed here,
// "arabicPeriod" among them, fall back to Decimal.
ListKind scheme_of(std::string_view type) {
  const std::string_view head = type.substr(0, 7);
  if (type.size() >= 7) {
    if (head == "alphaLc") return ListKind::LowerLetter;
    if (head == "alphaUc") return ListKind::UpperLetter;
    if (head == "romanLc") return ListKind::LowerRoman;
    if (head == "romanUc") return ListKind::UpperRoman;
  }
  return ListKind::Decimal;
}

// The counterpart of scheme_of, reading the end of the same name: "alphaLcParenBoth" gives
// ParenBoth and "arabicParenR" gives ParenRight.
NumberDelimiter delimiter_of(std::string_view type) {
  if (type.size() >= 9 && type.ends_with("ParenBoth")) return NumberDelimiter::ParenBoth;
  if (type.ends_with("ParenR")) return NumberDelimiter::ParenRight;
  if (type.ends_with("Plain")) return NumberDelimiter::NoDelimiter;
  return NumberDelimiter::Period;
}

// A signed decimal, clamped to 1..32,767; anything unreadable gives 1.
std::uint16_t start_number_of(std::optional<std::string_view> text) {
  if (!text || text->empty()) return 1;
  std::string_view digits = *text;
  // std::from_chars accepts a minus but no plus, so one plus is removed by hand; a second one
  // makes the text unreadable.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.starts_with('+') || (digits.starts_with('-') && digits.size() == 1)) return 1;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed, so "3x" gives 1 rather than 3.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 1;
  if (value < 2) return 1;
  if (value > kMaxStartNumber) return kMaxStartNumber;
  return static_cast<std::uint16_t>(value);
}

// An absent attribute stays unset and so inherits, while a present one with another value, such as
// "0", is an explicit false that overrides an inherited true.
std::optional<bool> on_off(const XmlElement& element, std::string_view name) {
  const auto value = element.attr(kDrawingMlNs, name);
  if (!value) return std::nullopt;
  return *value == "true" || *value == "on" || *value == "1";
}

}  // namespace

std::array<ListLevelStyle, 9> parse_list_style(const XmlElement* list_style) {
  std::array<ListLevelStyle, 9> levels{};
  if (!list_style) return levels;
  // One pass over the children instead of a search per level.
  std::array<bool, 9> seen{};
  for (const XmlNode& node : list_style->children) {
    const XmlElement* e = node.element();
    if (!e) continue;
    const std::size_t n = list_level_of(e->local_name);
    // The namespace is tested before the level is marked as seen, so a like-named element from
    // another namespace does not take the place of the real one.
    if (n == 0 || seen[n - 1] || !e->ns.is(kDrawingMlNs)) continue;
    seen[n - 1] = true;
    levels[n - 1] = parse_level_properties(*e);
  }
  return levels;
}

ListLevelStyle parse_level_properties(const XmlElement& element) {
  // The first of each child read below, found in one pass.
  const XmlElement *none = nullptr, *auto_num = nullptr, *bullet_char = nullptr, *run = nullptr;
  for (const XmlNode& node : element.children) {
    const XmlElement* e = node.element();
    if (!e) continue;
    const std::string_view local = e->local_name;
    // Points at the slot for this child's name, or is null for names not read here. A slot is
    // filled once, so later duplicates are ignored.
    const XmlElement** first = local == "buNone"      ? &none
                               : local == "buAutoNum" ? &auto_num
                               : local == "buChar"    ? &bullet_char
                               : local == "defRPr"    ? &run
                                                      : nullptr;
    if (first && !*first && e->ns.is(kDrawingMlNs)) *first = e;
  }
  ListLevelStyle style;
  // The order of these tests settles conflicts, whatever the order in the XML: buNone wins over
  // buAutoNum, and that over buChar. With none of them the bullet stays Inherit.
  if (none) {
    style.bullet = BulletStyle::NoBullet;
  } else if (auto_num) {
    const std::string_view type = auto_num->attr(kDrawingMlNs, "type").value_or("");
    style.bullet = BulletStyle::AutoNumber;
    style.scheme = scheme_of(type);
    style.delimiter = delimiter_of(type);
    style.start_number = start_number_of(auto_num->attr(kDrawingMlNs, "startAt"));
  } else if (bullet_char) {
    style.bullet = BulletStyle::CharBullet;
  }
  if (run) {
    const RunFlags flags = parse_default_run_flags(*run);
    style.bold = flags.bold;
    style.italic = flags.italic;
    style.strikethrough = flags.strikethrough;
  }
  return style;
}

RunFlags parse_default_run_flags(const XmlElement& element) {
  RunFlags flags;
  flags.bold = on_off(element, "b");
  flags.italic = on_off(element, "i");
  // Another value, such as "noStrike", gives false and not unset, so it cancels an inherited
  // strikethrough.
  if (const auto strike = element.attr(kDrawingMlNs, "strike")) flags.strikethrough = *strike == "sngStrike" || *strike == "dblStrike";
  return flags;
}

ListLevelStyle merge_list_level_style(const ListLevelStyle& inherited, const ListLevelStyle& specific) {
  // The bullet travels with its scheme, delimiter and start number as one unit, so numbering is
  // never mixed from two levels. If `inherited` numbers from 5 and `specific` only sets bold to
  // false, the result still numbers from 5, without bold.
  ListLevelStyle merged = specific.bullet == BulletStyle::Inherit ? inherited : specific;
  merged.bold = specific.bold ? specific.bold : inherited.bold;
  merged.italic = specific.italic ? specific.italic : inherited.italic;
  merged.strikethrough = specific.strikethrough ? specific.strikethrough : inherited.strikethrough;
  merged.code = specific.code ? specific.code : inherited.code;
  return merged;
}

}  // namespace dovrel
