/*
 * Builds the table that maps each numbering instance to its nine finished levels. It first
 * collects the abstract definitions and the instances, then follows style links from each instance
 * to the abstract definition that really holds the levels, and last applies the instance's own
 * overrides to a copy. Both collections must be complete before links are followed, since a link
 * can lead to an instance that stands later in the part.
 */
#include <fmt/format.h>

#include <map>
#include <unordered_set>

#include "formats/docx/names.h"
#include "formats/docx/numbering.h"
#include "formats/docx/styles.h"
#include "platform/log.h"

namespace dovrel::docx {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::docx::numbering";

struct AbstractNum {
  std::array<LevelDef, kLevels> levels;
  std::array<std::optional<std::string>, kLevels> level_styles;
  std::optional<std::string> num_style_link;
};

// The w:ilvl of a w:lvl or w:lvlOverride: missing or unparsable is 0.
std::uint64_t level_index(const XmlElement& e) {
  const auto v = w_attr(e, "ilvl");
  const auto parsed = v ? parse_u64(*v) : std::nullopt;
  return parsed.value_or(0);
}

// Replaces the level and its tied style together, so an override without w:pStyle also removes the
// style inherited from the abstract definition.
void set_level(std::array<LevelDef, kLevels>& levels, std::array<std::optional<std::string>, kLevels>& styles,
               std::size_t index, const XmlElement& lvl) {
  levels[index] = read_level(lvl);
  const auto style = w_child_val(lvl, "pStyle");
  styles[index] = style ? std::optional<std::string>(std::string(*style)) : std::nullopt;
}

}  // namespace

DocResult<NumberingTable> read_numbering(const XmlElement* numbering, const StyleTable& styles) {
  NumberingTable table;
  if (!numbering) return table;

  std::unordered_map<std::string, AbstractNum> abstracts;
  for (const XmlNode& n : numbering->children) {
    const XmlElement* a = n.element();
    if (!a || !a->matches(kWordNs, "abstractNum")) continue;
    const auto id = w_attr(*a, "abstractNumId");
    if (!id) continue;
    AbstractNum def;
    for (const XmlNode& m : a->children) {
      const XmlElement* lvl = m.element();
      if (!lvl || !lvl->matches(kWordNs, "lvl")) continue;
      const std::uint64_t index = level_index(*lvl);
      // Levels beyond the ninth are ignored, and those never defined keep the LevelDef defaults: a
      // bullet starting at 1.
      if (index >= kLevels) continue;
      set_level(def.levels, def.level_styles, index, *lvl);
    }
    if (const auto link = w_child_val(*a, "numStyleLink")) def.num_style_link = std::string(*link);
    // With a repeated id the last definition wins, as it does for instances below.
    abstracts.insert_or_assign(std::string(*id), std::move(def));
  }

  struct Remembered {
    std::string abstract_id;
    const XmlElement* num;
  };
  // Ordered by id, so instances are resolved, and warnings given, in the same order on each run.
  std::map<std::uint64_t, Remembered> instances;
  for (const XmlNode& n : numbering->children) {
    const XmlElement* num = n.element();
    if (!num || !num->matches(kWordNs, "num")) continue;
    const auto id_text = w_attr(*num, "numId");
    const auto id = id_text ? parse_u64(*id_text) : std::nullopt;
    if (!id) continue;
    const auto abstract_id = w_child_val(*num, "abstractNumId");
    if (!abstract_id) continue;
    instances.insert_or_assign(*id, Remembered{std::string(*abstract_id), num});
  }

  // Where each abstract id leads, once: a hostile chain of style links is
  // walked a single time however many instances start on it.
  std::unordered_map<std::string, const AbstractNum*> resolution;
  // Follows abstract, style link, the style's own instance and that instance's abstract until a
  // definition has no link. If instance 1 uses abstract 0, whose style belongs to instance 2 on
  // abstract 5, the path is 0, 5 and both are remembered as leading to 5; instance 2 then finds
  // its answer at once.
  for (const auto& [instance_id, remembered] : instances) {
    std::string current = remembered.abstract_id;
    std::vector<std::string> path;
    std::unordered_set<std::string> visited;
    const AbstractNum* resolved = nullptr;
    while (true) {
      if (auto known = resolution.find(current); known != resolution.end()) {
        resolved = known->second;
        break;
      }
      // Coming back to an abstract on the current path would never end, so it fails the whole
      // table. The check follows the cache lookup, and paths are cached only once complete, so a
      // loop cannot be mistaken for a known result.
      if (!visited.insert(current).second)
        return std::unexpected(DocError::malformed(fmt::format("numbering indirection cycle at abstract {}", current)));
      path.push_back(current);
      auto found = abstracts.find(current);
      if (found == abstracts.end()) break;
      if (!found->second.num_style_link) {
        resolved = &found->second;
        break;
      }
      const auto linked = styles.own_num_id(*found->second.num_style_link);
      auto target = linked ? instances.find(*linked) : instances.end();
      // A link to a style without a known instance leads nowhere, so the linking definition's own
      // levels are used.
      if (target == instances.end()) {
        resolved = &found->second;
        break;
      }
      current = target->second.abstract_id;
    }
    // Null is remembered too: later instances that reach the same unknown abstract skip the walk
    // but still get their warning.
    for (std::string& id : path) resolution.emplace(std::move(id), resolved);
    if (!resolved) {
      LOG_WARN(kTarget, "numbering instance {} references unknown abstract {}", instance_id, remembered.abstract_id);
      continue;
    }
    // A copy, because other instances may share the abstract definition and must not see these
    // overrides.
    NumInstance instance{resolved->levels, resolved->level_styles};
    for (const XmlNode& m : remembered.num->children) {
      const XmlElement* o = m.element();
      if (!o || !o->matches(kWordNs, "lvlOverride")) continue;
      const std::uint64_t index = level_index(*o);
      if (index >= kLevels) continue;
      // The replacement level goes in first, as it would otherwise overwrite the start override.
      if (const XmlElement* lvl = w_child(*o, "lvl")) set_level(instance.levels, instance.level_styles, index, *lvl);
      if (const auto start = w_child_val(*o, "startOverride"))
        if (const auto v = parse_start_value(*start)) instance.levels[index].start = *v;
    }
    table.insert_or_assign(instance_id, std::move(instance));
  }
  return table;
}

}  // namespace dovrel::docx
