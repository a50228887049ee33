// Lists with their real numbering and continuations, and outline numbers
// of headings.
#include "formats/odf/context.h"
#include "platform/log.h"
#include "render/markdown/labels.h"

namespace dovrel::odf {

namespace {

constexpr std::string_view kTarget = "dovrel::formats::odf::text";
// Prefixes and suffixes are copied into every label; a longer template is
// dropped in favour of the default marker.
constexpr std::size_t kMaxLabelTemplateBytes = 1024;

// Stops at the largest value, so a huge start number cannot wrap round to a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Styles 0 to 5 are cast straight to the enumerator of the same value, so the two numberings must
// stay in step.
ListKind kind_of(ListNumberStyle style) { return style <= 5 ? static_cast<ListKind>(style) : ListKind::Decimal; }

bool template_too_long(const std::vector<LabelPart>& parts) {
  std::size_t bytes = 0;
  for (const LabelPart& part : parts)
    if (const auto* literal = std::get_if<std::string>(&part)) bytes += literal->size();
  if (bytes <= kMaxLabelTemplateBytes) return false;
  LOG_DEBUG(kTarget, "list label template of {} bytes dropped", bytes);
  return true;
}

// Joins the literal parts with the formatted numbers: for two decimal levels, the parts 0, ".", 1
// with numbers 2 and 3 give "2.3". The result is none for an empty or overlong template, and also
// when the text equals the default marker, so a caller gets a label only where it differs from
// that marker.
template <typename NumberOf>
std::optional<std::string> expand_label(const std::vector<LabelPart>& parts, ListNumberStyle style,
                                        std::uint64_t number, const std::array<ListLevel, 10>& levels,
                                        NumberOf&& number_of) {
  if (parts.empty() || template_too_long(parts)) return std::nullopt;
  std::string out;
  for (const LabelPart& part : parts) {
    if (const auto* literal = std::get_if<std::string>(&part)) {
      out += *literal;
    } else {
      // The index into the ten levels is clamped, but number_of also receives the unclamped
      // position.
      const std::size_t k = std::min<std::size_t>(std::get<std::uint8_t>(part), 9);
      out += markdown::format_list_label(kind_of(levels[k].number_style), number_of(std::get<std::uint8_t>(part), k));
    }
  }
  if (out == markdown::list_label(kind_of(style), number)) return std::nullopt;
  return out;
}

struct ListRun {
  std::uint64_t start = 1;
  std::vector<ListItem> items;
};

}  // namespace

std::optional<std::string> expand_list_label(const std::vector<LabelPart>& label_template, ListNumberStyle style,
                                             std::uint64_t number, const std::array<ListLevel, 10>& levels,
                                             const std::vector<std::uint64_t>& numbers) {
  // A position beyond the collected numbers falls back to the start value of its level.
  return expand_label(label_template, style, number, levels, [&](std::size_t position, std::size_t k) {
    return position < numbers.size() ? numbers[position] : levels[k].start;
  });
}

DocResult<std::vector<Block>> odf_list_to_blocks(const XmlElement& list, OdfContext& ctx, std::uint64_t level,
                                                 const std::optional<std::string>& inherited_style,
                                                 const std::vector<std::uint64_t>& enclosing) {
  // The list's own style name wins over the inherited one, and the winner is handed down to nested
  // lists, which look up their deeper level in it.
  std::optional<std::string> style_name = inherited_style;
  if (auto own = list.attr(kTextNs, "style-name")) style_name = std::string(*own);
  const std::string_view lookup_name = style_name ? std::string_view(*style_name) : std::string_view();
  const ListLevel props = list_level_of(ctx.styles, lookup_name, level);
  const bool numbered = props.number_style != 0;
  std::uint64_t next = props.start;
  if (numbered) {
    // An explicit continue-list takes precedence: if its id is not known, numbering begins at the
    // level's start value and continue-numbering is not consulted.
    if (auto id = list.attr(kTextNs, "continue-list")) {
      if (auto it = ctx.list_ids.find(std::string(*id)); it != ctx.list_ids.end()) next = it->second;
    } else if (list.attr(kTextNs, "continue-numbering") == std::optional<std::string_view>("true")) {
      auto it = ctx.list_continuations.find({std::string(lookup_name), level});
      if (it != ctx.list_continuations.end()) next = it->second;
    }
  }
  // Labels come from the style's own level record.
  const std::array<ListLevel, 10>* style_levels = style_name ? find_list_style(ctx.styles, *style_name) : nullptr;
  const ListLevel* label_level = nullptr;
  if (style_levels != nullptr && (*style_levels)[std::min<std::uint64_t>(level, 9)].number_style != 0)
    label_level = &(*style_levels)[std::min<std::uint64_t>(level, 9)];

  std::vector<Block> out;
  ListRun run{next, {}};
  bool first_item = true;
  // Emits the collected items as one list, or nothing when there are none. It leaves run.start
  // alone, so whoever goes on afterwards has to set it.
  auto close_run = [&] {
    if (!run.items.empty()) out.emplace_back(List{std::move(run.items), run.start, kind_of(props.number_style)});
    run.items.clear();
  };

  for (const XmlNode& node : list.children) {
    const XmlElement* child = node.element();
    if (child == nullptr) continue;
    const bool is_item = child->matches(kTextNs, "list-item");
    const bool is_header = child->matches(kTextNs, "list-header");
    if (!is_item && !is_header) continue;
    if (is_item && numbered) {
      if (auto v = child->attr(kTextNs, "start-value")) {
        if (auto value = parse_start_value(*v)) {
          // Before the first item a start value merely moves the run's start. Later it splits the
          // list, since one List holds a single start: with 7 on the third item, the result is a
          // list of two items followed by another that starts at 7.
          if (first_item) {
            run.start = *value;
          } else {
            close_run();
            run.start = *value;
          }
        }
      }
    }
    std::vector<std::uint64_t> numbers = enclosing;
    // The number follows from the run's start and the items already in it: a start of 4 with two
    // finished items gives 6. Nested lists receive it as the last entry of their enclosing
    // numbers.
    const std::uint64_t own_number = saturating_add(run.start, run.items.size());
    numbers.push_back(own_number);

    std::vector<Block> blocks;
    BlockStyleState state;
    for (const XmlNode& inner : child->children) {
      const XmlElement* el = inner.element();
      if (el == nullptr) continue;
      if (el->matches(kTextNs, "list")) {
        // Flushed first, so that whatever the state still holds lands before the nested list's
        // blocks.
        state.flush(blocks);
        auto nested = odf_list_to_blocks(*el, ctx, level + 1, style_name, numbers);
        if (!nested) return std::unexpected(std::move(nested.error()));
        for (Block& b : *nested) blocks.push_back(std::move(b));
      } else if (auto r = odf_block_element(*el, ctx, blocks, state); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    state.flush(blocks);

    // A header uses up no number. Its blocks stand between two lists, and the next run resumes at
    // the number the header would have had: after items 1 and 2, the following item is 3.
    if (is_header) {
      const std::uint64_t resume = own_number;
      close_run();
      for (Block& b : blocks) out.push_back(std::move(b));
      run.start = resume;
      continue;
    }
    std::optional<std::string> label;
    if (label_level != nullptr)
      label = expand_list_label(list_label_template(*label_level, std::min<std::uint64_t>(level, 9)),
                                label_level->number_style, own_number, *style_levels, numbers);
    run.items.push_back(ListItem{std::move(blocks), std::move(label)});
    first_item = false;
    next = saturating_add(run.start, run.items.size());
  }
  close_run();
  // Recorded after the items, so a nested list cannot yet continue the list that encloses it. A
  // list that produced no blocks leaves the stored numbers untouched.
  if (numbered && !out.empty()) {
    ctx.list_continuations[{std::string(lookup_name), level}] = next;
    if (auto id = list.attr_ns(kXmlNs, "id")) ctx.list_ids[std::string(*id)] = next;
  }
  return out;
}

std::optional<std::string> odf_heading_number(const XmlElement& heading, std::uint8_t level, OdfContext& ctx) {
  if (!ctx.styles.outline) return std::nullopt;
  const auto& outline = *ctx.styles.outline;
  const unsigned c = level == 0 ? 1 : level;
  // Level 0 counts as level 1, and levels of 10 and above share the last slot.
  const std::size_t index = c <= 9 ? c - 1 : 9;
  const ListLevel& entry = outline[index];
  if (entry.number_style == 0) return std::nullopt;
  // Returns before the counters are touched, so an unnumbered heading does not shift the headings
  // after it.
  if (heading.attr(kTextNs, "is-list-header") == std::optional<std::string_view>("true")) return std::nullopt;
  const bool restart = heading.attr(kTextNs, "restart-numbering") == std::optional<std::string_view>("true");
  std::uint64_t n = entry.start;
  std::optional<std::uint64_t> given;
  if (auto v = heading.attr(kTextNs, "start-value")) given = parse_odf_unsigned(*v);
  // An explicit start value beats both the restart flag and the running counter. Without one, the
  // counter advances only if this level has been seen since a higher heading last reset it.
  if (given) n = std::min<std::uint64_t>(*given, 4'294'967'295ULL);
  else if (ctx.outline_seen[index] && !restart) n = saturating_add(ctx.outline_counters[index], 1);
  ctx.outline_counters[index] = n;
  ctx.outline_seen[index] = true;
  // Forgets the deeper levels, so after 1.1, 1.2 and 2 the next second-level heading begins at its
  // start value again and becomes 2.1.
  if (level <= 9)
    for (std::size_t deeper = index + 1; deeper < 10; ++deeper) ctx.outline_seen[deeper] = false;
  auto label = expand_label(list_label_template(entry, index), entry.number_style, n, outline,
                            [&](std::size_t, std::size_t k) {
                              return ctx.outline_seen[k] ? ctx.outline_counters[k] : outline[k].start;
                            });
  // No label here can just mean that the default marker is enough, but a heading needs the actual
  // text, so that marker is written out.
  if (!label) label = markdown::list_label(kind_of(entry.number_style), n);
  return *label + " ";
}

}  // namespace dovrel::odf
