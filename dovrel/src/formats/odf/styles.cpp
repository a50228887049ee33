/*
 * Turns the style elements of an ODF document into lookup tables and answers how a paragraph, a
 * text span or a list level is styled. Collection stores pointers to the XML elements, so the
 * parsed parts must outlive the sheet; text properties of named styles are read only when a lookup
 * walks the parent chain. Lookups memoise their answers in the sheet although they take it as
 * const, so all collecting has to be finished before the first one.
 */
#include "formats/odf/styles.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "formats/odf/context.h"

namespace dovrel::odf {

namespace {

constexpr std::string_view kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view kFoNs = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";

std::optional<std::uint64_t> parse_level_number(std::string_view text) { return parse_odf_unsigned(text); }

// Unset means the style says nothing and the inherited value stays, whereas Cleared actively
// switches the property off.
void overlay(Tri& into, Tri value) {
  if (value != Tri::Unset) into = value;
}

}  // namespace

// XML text cannot contain a NUL, so the separator keeps the pairs "ab", "c" and "a", "bc" from
// sharing a key.
std::string odf_style_key(std::string_view family, std::string_view name) {
  std::string key;
  key.reserve(family.size() + 1 + name.size());
  key.append(family);
  key.push_back('\0');
  key.append(name);
  return key;
}

// Text that is not a number gives none, while a number too large for 32 bits is capped: 4294967296
// becomes 4294967295.
std::optional<std::uint64_t> parse_start_value(std::string_view text) {
  auto value = parse_odf_unsigned(text);
  if (!value) return std::nullopt;
  return std::min<std::uint64_t>(*value, 4'294'967'295ULL);
}

TextStyleFlags read_text_properties(const XmlElement& element) {
  TextStyleFlags flags;
  const XmlElement* props = element.child(kStyleNs, "text-properties");
  if (props == nullptr) return flags;
  if (auto weight = props->attr(kFoNs, "font-weight")) {
    bool bold = *weight == "bold";
    if (!bold) {
      std::uint32_t n = 0;
      const char* end = weight->data() + weight->size();
      auto [ptr, ec] = std::from_chars(weight->data(), end, n);
      // A numeric weight counts only if the whole attribute is a number: "700" sets bold, while
      // "500" and "700x" clear it. Without the attribute the flag keeps its default.
      bold = !weight->empty() && ec == std::errc() && ptr == end && n >= 600;
    }
    flags.bold = bold ? Tri::Set : Tri::Cleared;
  }
  if (auto style = props->attr(kFoNs, "font-style"))
    flags.italic = (*style == "italic" || *style == "oblique") ? Tri::Set : Tri::Cleared;
  if (auto strike = props->attr(kStyleNs, "text-line-through-style"))
    flags.strikethrough = *strike == "none" ? Tri::Cleared : Tri::Set;
  return flags;
}

std::array<ListLevel, 10> parse_list_levels(const XmlElement& element) {
  std::array<ListLevel, 10> levels{};
  for (const XmlNode& node : element.children) {
    const XmlElement* child = node.element();
    if (child == nullptr) continue;
    auto level_text = child->attr(kTextNs, "level");
    auto level = level_text ? parse_level_number(*level_text) : std::nullopt;
    // Levels are written from 1 to 10 and stored from 0 to 9; an entry outside that range, or
    // without a readable level, is skipped.
    if (!level || *level < 1 || *level > 10) continue;
    if (!child->matches(kTextNs, "list-level-style-number") && !child->matches(kTextNs, "outline-level-style"))
      continue;
    ListLevel& out = levels[*level - 1];
    // Starts from a fresh record, so a level defined twice keeps nothing of its earlier
    // definition.
    out = ListLevel{};
    if (auto format = child->attr(kStyleNs, "num-format")) {
      // An empty format gives 0, which the list code takes as unnumbered. An unknown or absent
      // format counts as 1.
      if (format->empty()) out.number_style = 0;
      else if (*format == "a") out.number_style = 2;
      else if (*format == "A") out.number_style = 3;
      else if (*format == "i") out.number_style = 4;
      else if (*format == "I") out.number_style = 5;
      else out.number_style = 1;
    } else {
      out.number_style = 1;
    }
    if (auto start = child->attr(kTextNs, "start-value")) out.start = parse_start_value(*start).value_or(1);
    if (auto prefix = child->attr(kStyleNs, "num-prefix")) out.prefix = std::string(*prefix);
    if (auto suffix = child->attr(kStyleNs, "num-suffix")) out.suffix = std::string(*suffix);
    if (auto shown = child->attr(kTextNs, "display-levels")) out.display_levels = parse_level_number(*shown).value_or(1);
  }
  return levels;
}

void collect_odf_styles(OdfStyleSheet& sheet, const XmlElement& root) {
  for (const XmlNode& node : root.children) {
    const XmlElement* group = node.element();
    if (group == nullptr) continue;
    if (!group->matches(kOfficeNs, "styles") && !group->matches(kOfficeNs, "automatic-styles")) continue;
    for (const XmlNode& item : group->children) {
      const XmlElement* el = item.element();
      if (el == nullptr) continue;
      if (el->matches(kStyleNs, "default-style")) {
        if (auto family = el->attr(kStyleNs, "family")) sheet.family_defaults[std::string(*family)] = read_text_properties(*el);
      } else if (el->matches(kTextNs, "outline-style")) {
        sheet.outline = parse_list_levels(*el);
      } else if (el->matches(kStyleNs, "style")) {
        auto name = el->attr(kStyleNs, "name");
        if (!name) continue;
        const std::string_view family = el->attr(kStyleNs, "family").value_or("");
        // Only the element and the parent's key are kept, so a style may name a parent that is
        // collected later.
        OdfStyleSheet::Entry entry{el, std::nullopt};
        if (auto parent = el->attr(kStyleNs, "parent-style-name")) entry.parent_key = odf_style_key(family, *parent);
        sheet.styles[odf_style_key(family, *name)] = std::move(entry);
      } else if (el->matches(kTextNs, "list-style")) {
        if (auto name = el->attr(kStyleNs, "name")) sheet.list_styles[std::string(*name)] = parse_list_levels(*el);
      }
    }
  }
}

// Follows the parents from the named style up to the root, then applies them in reverse on top of
// the family's defaults, so the nearest style wins. If the parent sets bold and the child only
// italic, the child ends up with both.
DocResult<TextStyleFlags> resolve_text_style(const OdfStyleSheet& sheet, std::string_view family, std::string_view name) {
  const std::string key = odf_style_key(family, name);
  if (auto it = sheet.resolved.find(key); it != sheet.resolved.end()) return it->second;
  std::vector<std::pair<const std::string*, const OdfStyleSheet::Entry*>> chain;
  std::unordered_set<std::string_view> visited;
  auto it = sheet.styles.find(key);
  while (it != sheet.styles.end()) {
    // Meeting a key twice means the parents form a loop, which would otherwise never end.
    if (!visited.insert(it->first).second) {
      std::string shown = it->first;
      return std::unexpected(DocError::malformed("style inheritance cycle at " + shown));
    }
    chain.emplace_back(&it->first, &it->second);
    if (!it->second.parent_key) break;
    it = sheet.styles.find(*it->second.parent_key);
  }
  TextStyleFlags flags;
  if (auto def = sheet.family_defaults.find(std::string(family)); def != sheet.family_defaults.end()) flags = def->second;
  // An unknown style gets the bare family defaults, and that answer is not memoised.
  if (chain.empty()) return flags;
  const Tri code = flags.code;
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    const TextStyleFlags own = read_text_properties(*link->second->element);
    overlay(flags.bold, own.bold);
    overlay(flags.italic, own.italic);
    overlay(flags.strikethrough, own.strikethrough);
    flags.code = code;
    // At this point the flags are complete for this link, so each ancestor's result is stored
    // along the way and not just that of the requested style.
    sheet.resolved[*link->first] = flags;
  }
  return flags;
}

// Takes the kind from the nearest style in the parent chain whose name is recognised. A answer of
// None is memoised too.
BlockStyleKind paragraph_block_style(const OdfStyleSheet& sheet, std::string_view name) {
  const std::string first = odf_style_key("paragraph", name);
  if (auto memo = sheet.block_styles.find(first); memo != sheet.block_styles.end()) return memo->second;
  BlockStyleKind answer = BlockStyleKind::None;
  std::unordered_set<std::string_view> visited;
  auto it = sheet.styles.find(first);
  // A repeated key simply ends the walk here, so a loop of parents gives None and no error, unlike
  // in resolve_text_style.
  while (it != sheet.styles.end() && visited.insert(it->first).second) {
    if (auto own = it->second.element->attr(kStyleNs, "name")) {
      const BlockStyleKind kind = block_style_kind_of_name(*own);
      if (kind != BlockStyleKind::None) {
        answer = kind;
        break;
      }
    }
    if (!it->second.parent_key) break;
    it = sheet.styles.find(*it->second.parent_key);
  }
  sheet.block_styles.emplace(first, answer);
  return answer;
}

// The pointer leads into the sheet's own table and is valid only as long as that entry exists.
const std::array<ListLevel, 10>* find_list_style(const OdfStyleSheet& sheet, std::string_view name) {
  auto it = sheet.list_styles.find(std::string(name));
  return it == sheet.list_styles.end() ? nullptr : &it->second;
}

ListLevel list_level_of(const OdfStyleSheet& sheet, std::string_view name, std::uint64_t level) {
  const auto* levels = find_list_style(sheet, name);
  // An unknown style or a level past the tenth yields a default record, so callers need no check
  // of their own.
  if (levels == nullptr || level > 9) return ListLevel{};
  return (*levels)[level];
}

std::vector<LabelPart> list_label_template(const ListLevel& level, std::uint64_t index) {
  std::vector<LabelPart> parts;
  if (!level.prefix.empty()) parts.emplace_back(level.prefix);
  std::uint64_t shown = level.display_levels == 0 ? 1 : level.display_levels;
  // Limits the count to the levels that exist, which also keeps the subtraction below from
  // wrapping. Index 2 with two shown levels gives the parts 1, ".", 2; index 0 with three shown
  // gives just 0.
  shown = std::min(shown, index + 1);
  for (std::uint64_t k = index + 1 - shown; k <= index; ++k) {
    if (k != index + 1 - shown) parts.emplace_back(std::string("."));
    parts.emplace_back(static_cast<std::uint8_t>(k));
  }
  if (level.suffix && !level.suffix->empty()) parts.emplace_back(*level.suffix);
  return parts;
}

}  // namespace dovrel::odf
