/*
 * Indexes the styles of a w:styles element by id and answers what a style, together with the
 * styles it is based on, says about emphasis, block kind, headings and numbering. read_styles
 * fills the table with pointers into the XML tree, so that tree has to stay alive while queries
 * are made. The inheriting queries hand walk_chain their own test, fold and fallback, and it does
 * the walking, loop detection and memoising. Errors are remembered along with answers. Once a
 * query has run, later edits to the styles map would not reach what is already remembered.
 */
#include "formats/docx/styles.h"

#include <fmt/format.h>

#include <unordered_set>
#include <vector>

#include "formats/docx/names.h"
#include "formats/docx/numbering.h"
#include "platform/ascii.h"
#include "platform/parse_number.h"

namespace dovrel::docx {
namespace {

DocError cycle_at(std::string_view id) { return DocError::malformed(fmt::format("style inheritance cycle at {}", id)); }

// One walk of the w:basedOn chain from `id`. `test` answers at a style or
// gives none to go on to its base; `combine` folds a style into the answer
// of its base (for toggles, which never answer); without an answer the walk
// ends in `fallback`. Every style on the path gets its answer memoised.
template <typename T, typename Test, typename Combine>
DocResult<T> walk_chain(StyleTable& table, StyleTable::Memo<T>& memo, std::string_view id, std::string_view key_prefix,
                        const T& fallback, Test&& test, Combine&& combine) {
  // Equal length plus a matching start and end proves the last key equal to prefix and id joined,
  // without building that string.
  if (memo.last && memo.last_key.size() == key_prefix.size() + id.size() &&
      std::string_view(memo.last_key).starts_with(key_prefix) && std::string_view(memo.last_key).ends_with(id))
    return *memo.last;
  // The views point at the map's own keys, which stay put because a walk does not change the
  // styles map.
  std::vector<std::string_view> path;
  std::unordered_set<std::string_view> on_path;
  std::optional<DocResult<T>> tail;
  std::optional<std::size_t> cycle_start;
  std::string key;
  std::string_view current = id;
  while (true) {
    key.assign(key_prefix);
    key.append(current);
    // A hit further up the chain ends the walk early; the styles already on the path are then
    // folded onto the remembered result, which may be an error.
    if (auto hit = memo.answers.find(key); hit != memo.answers.end()) {
      if (current == id) {
        memo.last_key = key;
        memo.last = &hit->second;
      }
      tail = hit->second;
      break;
    }
    auto found = table.styles.find(std::string(current));
    // An unknown id, whether asked for or named by a w:basedOn, is no error: the chain simply ends
    // there.
    if (found == table.styles.end()) {
      tail = fallback;
      break;
    }
    // Coming to a style a second time means the chain loops. The test has already declined it
    // once, so going on could not end.
    if (on_path.contains(current)) {
      for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == current) cycle_start = i;
      break;
    }
    // A style that answers before the loop is reached stops the walk here, so such a query
    // succeeds even though its base chain loops.
    if (std::optional<T> answer = test(found->first, found->second)) {
      tail = *answer;
      // The answering style itself is memoised below with this answer.
      path.push_back(found->first);
      on_path.insert(found->first);
      break;
    }
    path.push_back(found->first);
    on_path.insert(found->first);
    if (!found->second.based_on) {
      tail = fallback;
      break;
    }
    current = *found->second.based_on;
  }

  auto store = [&](std::string_view at, DocResult<T> value) {
    key.assign(key_prefix);
    key.append(at);
    memo.answers.insert_or_assign(key, std::move(value));
  };
  if (cycle_start) {
    // Styles before the loop report where the walk came back; styles on it
    // report themselves (a walk from them returns to them first).
    const std::string_view entry = path[*cycle_start];
    // With A based on B, B on C and C on B, a walk from A has the path A, B, C and a loop start of
    // 1: A and B report B, while C reports C.
    for (std::size_t i = 0; i < path.size(); ++i)
      store(path[i], std::unexpected(cycle_at(i < *cycle_start ? entry : path[i])));
    return std::unexpected(cycle_at(entry));
  }
  DocResult<T> value = std::move(*tail);
  // Runs from the far end of the path back to the asked style, so each combine sees the finished
  // answer of the base. An error skips combine and is stored for every style on the path.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (value) value = combine(table.styles.find(std::string(path[i]))->second, *value);
    store(path[i], value);
  }
  // The path is empty when the asked id was itself remembered or is not in the table; an unknown
  // id is not stored.
  if (path.empty()) return value;
  key.assign(key_prefix);
  key.append(id);
  // This pointer survives later inserts, since unordered_map does not move its elements when it
  // rehashes.
  const DocResult<T>& answer = memo.answers.find(key)->second;
  memo.last_key = key;
  memo.last = &answer;
  return answer;
}

// The fold for queries whose answer comes whole from one style: those that derive from it inherit
// it unchanged.
template <typename T>
T keep(const StyleEntry&, const T& v) {
  return v;
}

// ASCII case is ignored and white space around the number is dropped, so "Heading  3 " gives 3.
// Text after the prefix that does not parse as an 8-bit number gives none.
std::optional<std::uint8_t> heading_level_from_name(std::string_view name) {
  const std::string lowered = platform::ascii::lowered(name);
  constexpr std::string_view kPrefix = "heading ";
  if (std::string_view(lowered).starts_with(kPrefix)) {
    std::string_view rest = std::string_view(lowered).substr(kPrefix.size());
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const std::size_t first = rest.find_first_not_of(kSpace);
    rest = first == std::string_view::npos ? std::string_view() : rest.substr(first, rest.find_last_not_of(kSpace) - first + 1);
    if (auto v = parse_u8(rest)) return *v;
  }
  if (lowered == "title") return 1;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> parse_u64(std::string_view text) { return platform::parse_unsigned<std::uint64_t>(text); }
std::optional<std::uint8_t> parse_u8(std::string_view text) { return platform::parse_unsigned<std::uint8_t>(text); }

// An element without w:val means on, and so does any value other than the four off words below.
ToggleState toggle_property(const XmlElement& element, std::string_view local) {
  const XmlElement* c = w_child(element, local);
  if (!c) return ToggleState::Absent;
  const auto val = w_attr(*c, "val");
  if (!val) return ToggleState::True;
  if (*val == "0" || *val == "off" || *val == "none" || *val == "false") return ToggleState::False;
  return ToggleState::True;
}

bool toggle_on(const XmlElement& element, std::string_view local) {
  return toggle_property(element, local) == ToggleState::True;
}

// Single and double strike share one flag. A strike switched off with no dstrike beside it gives
// False, which stays distinct from Absent, where neither element is there.
DirectRunFlags direct_run_flags(const XmlElement& rpr) {
  DirectRunFlags out;
  out.bold = toggle_property(rpr, "b");
  out.italic = toggle_property(rpr, "i");
  const ToggleState strike = toggle_property(rpr, "strike");
  const ToggleState dstrike = toggle_property(rpr, "dstrike");
  if (strike == ToggleState::Absent && dstrike == ToggleState::Absent)
    out.strikethrough = ToggleState::Absent;
  else
    out.strikethrough =
        (strike == ToggleState::True || dstrike == ToggleState::True) ? ToggleState::True : ToggleState::False;
  return out;
}

StyleTable read_styles(const XmlElement* styles) {
  StyleTable table;
  if (!styles) return table;
  for (const XmlNode& n : styles->children) {
    const XmlElement* s = n.element();
    if (!s || !s->matches(kWordNs, "style")) continue;
    const auto id = w_attr(*s, "styleId");
    if (!id) continue;
    StyleEntry entry{s, std::nullopt};
    if (const auto base = w_child_val(*s, "basedOn")) entry.based_on = std::string(*base);
    // A repeated styleId replaces the earlier entry.
    table.styles.insert_or_assign(std::string(*id), std::move(entry));
  }
  const XmlElement* defaults = w_child(*styles, "docDefaults");
  const XmlElement* rpr_default = defaults ? w_child(*defaults, "rPrDefault") : nullptr;
  const XmlElement* rpr = rpr_default ? w_child(*rpr_default, "rPr") : nullptr;
  // The defaults are plain flags, so a property that is missing and one that is switched off both
  // read as false.
  if (rpr) {
    table.defaults.bold = toggle_on(*rpr, "b");
    table.defaults.italic = toggle_on(*rpr, "i");
    table.defaults.strikethrough = toggle_on(*rpr, "strike") || toggle_on(*rpr, "dstrike");
  }
  return table;
}

// Toggles flip the inherited state instead of setting it: a bold style based on a bold style goes
// from false to true at the base and back to false at the deriving style. The document defaults
// are not mixed in here.
DocResult<StyleFlags> StyleTable::run_toggles(std::string_view id) {
  return walk_chain<StyleFlags>(
      *this, toggles_memo_, id, "", StyleFlags{},
      [](const std::string&, const StyleEntry&) { return std::optional<StyleFlags>(); },
      [](const StyleEntry& style, const StyleFlags& base) {
        StyleFlags out = base;
        if (const XmlElement* rpr = w_child(*style.element, "rPr")) {
          if (toggle_on(*rpr, "b")) out.bold = !out.bold;
          if (toggle_on(*rpr, "i")) out.italic = !out.italic;
          // Both strikes together make one flip; two would cancel out.
          if (toggle_on(*rpr, "strike") || toggle_on(*rpr, "dstrike")) out.strikethrough = !out.strikethrough;
        }
        return out;
      });
}

// The nearest style whose name maps to a kind wins; an unnamed style, or one whose name maps to
// None, defers to its base.
DocResult<BlockStyleKind> StyleTable::block_kind(std::string_view id) {
  return walk_chain<BlockStyleKind>(
      *this, block_memo_, id, "", BlockStyleKind::None,
      [](const std::string&, const StyleEntry& style) -> std::optional<BlockStyleKind> {
        const auto name = w_child_val(*style.element, "name");
        if (!name) return std::nullopt;
        const BlockStyleKind kind = block_style_kind_of_name(*name);
        if (kind == BlockStyleKind::None) return std::nullopt;
        return kind;
      },
      keep<BlockStyleKind>);
}

// Within one style the name beats outlineLvl, but a style's own outlineLvl beats the name of its
// base, because the walk asks the nearer style first.
DocResult<HeadingAnswer> StyleTable::heading_level(std::string_view id) {
  return walk_chain<HeadingAnswer>(
      *this, heading_memo_, id, "", HeadingAnswer{},
      [](const std::string&, const StyleEntry& style) -> std::optional<HeadingAnswer> {
        if (const XmlElement* name = w_child(*style.element, "name")) {
          if (const auto val = w_attr(*name, "val"))
            if (const auto level = heading_level_from_name(*val))
              return HeadingAnswer{HeadingAnswer::Kind::Level, *level};
        }
        const XmlElement* ppr = w_child(*style.element, "pPr");
        const auto outline = ppr ? w_child_val(*ppr, "outlineLvl") : std::nullopt;
        const auto v = outline ? parse_u8(*outline) : std::nullopt;
        if (!v) return std::nullopt;
        // outlineLvl counts from 0, so 0 becomes level 1 and 8 becomes level 9. A value of 9 or
        // more answers NotHeading, which ends the walk and keeps a heading base from being
        // inherited.
        if (*v < 9) return HeadingAnswer{HeadingAnswer::Kind::Level, static_cast<std::uint8_t>(*v + 1)};
        return HeadingAnswer{HeadingAnswer::Kind::NotHeading, 0};
      },
      keep<HeadingAnswer>);
}

namespace {
// A numId that is missing or does not parse reads as none, which sends an inheriting query on to
// the base.
std::optional<std::uint64_t> style_entry_num_id(const StyleEntry& style) {
  const XmlElement* ppr = w_child(*style.element, "pPr");
  const XmlElement* num_pr = ppr ? w_child(*ppr, "numPr") : nullptr;
  const auto val = num_pr ? w_child_val(*num_pr, "numId") : std::nullopt;
  return val ? parse_u64(*val) : std::nullopt;
}
}  // namespace

DocResult<std::optional<std::uint64_t>> StyleTable::num_id(std::string_view id) {
  using Answer = std::optional<std::uint64_t>;
  // There are two layers of optional: an outer none from the test means go on to the base, while
  // the inner none is the final answer when no style in the chain names a numbering.
  return walk_chain<Answer>(
      *this, num_memo_, id, "", Answer{},
      [](const std::string&, const StyleEntry& style) -> std::optional<Answer> {
        // A numId of 0 is an answer as well, and hides whatever numbering the base has.
        if (auto v = style_entry_num_id(style)) return Answer{*v};
        return std::nullopt;
      },
      keep<Answer>);
}

// Looks at one entry without walk_chain or a memo, so a looping chain cannot make it fail.
std::optional<std::uint64_t> StyleTable::own_num_id(std::string_view id) const {
  auto found = styles.find(std::string(id));
  if (found == styles.end()) return std::nullopt;
  return style_entry_num_id(found->second);
}

// An instance_id has to stand for the same instance on every call, since remembered answers are
// not checked against `instance` again.
DocResult<std::optional<std::uint8_t>> StyleTable::list_level(std::string_view id, std::uint64_t instance_id,
                                                              const NumInstance& instance) {
  using Answer = std::optional<std::uint8_t>;
  // The separator keeps keys apart: without it, instance 1 with style "23" and instance 12 with
  // style "3" would both make "123".
  const std::string prefix = fmt::format("{}\x1f", instance_id);
  return walk_chain<Answer>(
      *this, level_memo_, id, prefix, Answer{},
      [&](const std::string& style_id, const StyleEntry&) -> std::optional<Answer> {
        if (auto level = level_for_style(instance, style_id)) return Answer{*level};
        return std::nullopt;
      },
      keep<Answer>);
}

}  // namespace dovrel::docx
