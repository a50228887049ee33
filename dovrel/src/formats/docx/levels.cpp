/*
 * Interprets single list levels and numbers paragraphs with them. read_level turns a w:lvl element
 * into a LevelDef while the numbering table is built; later advance_counter moves an instance's
 * counters for each paragraph, and build_level_label formats the result. The label reads the
 * counters, so advance_counter has to run first for the same paragraph. Levels are zero-based
 * here, while "%1" in a level text and the w:lvlRestart value count from one.
 */
#include <limits>

#include "dovrel/model.h"
#include "formats/docx/names.h"
#include "formats/docx/numbering.h"
#include "formats/docx/styles.h"
#include "platform/log.h"
#include "platform/parse_number.h"
#include "render/markdown/labels.h"

namespace dovrel::docx {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::docx::numbering";

// A missing w:numFmt or value counts as a bullet; a format not listed here, such as "ordinal", is
// shown as decimal.
LevelKind kind_of_format(const XmlElement* num_fmt) {
  if (!num_fmt) return LevelKind::Bullet;
  const auto val = w_attr(*num_fmt, "val");
  if (!val || *val == "bullet") return LevelKind::Bullet;
  if (*val == "lowerLetter") return LevelKind::LowerLetter;
  if (*val == "upperLetter") return LevelKind::UpperLetter;
  if (*val == "lowerRoman") return LevelKind::LowerRoman;
  if (*val == "upperRoman") return LevelKind::UpperRoman;
  if (*val == "none") return LevelKind::None;
  return LevelKind::Decimal;
}

bool numbered(LevelKind kind) { return kind != LevelKind::Bullet && kind != LevelKind::None; }

// The default takes in None as well, so a level of that kind is formatted as decimal when a label
// refers to it.
ListKind list_kind_of(LevelKind kind) {
  switch (kind) {
    case LevelKind::Bullet: return ListKind::Bullet;
    case LevelKind::LowerLetter: return ListKind::LowerLetter;
    case LevelKind::UpperLetter: return ListKind::UpperLetter;
    case LevelKind::LowerRoman: return ListKind::LowerRoman;
    case LevelKind::UpperRoman: return ListKind::UpperRoman;
    default: return ListKind::Decimal;
  }
}

}  // namespace

// Gives the start number, or nothing when the text is no signed 64-bit integer. "+7" gives 7, "-5"
// gives 0, "3000000000" is cut to 2147483647, and "9223372036854775808" is one too large and gives
// nothing.
std::optional<std::uint64_t> parse_start_value(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  const auto magnitude = parse_u64(text);
  if (!magnitude) return std::nullopt;
  // Signed 64-bit range first, then clamped to 0 .. 2^31-1.
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (negative) {
    // The negative range reaches one further than the positive, to a magnitude of 2^63.
    if (*magnitude > kMaxPositive + 1) return std::nullopt;
    return 0;
  }
  if (*magnitude > kMaxPositive) return std::nullopt;
  return std::min<std::uint64_t>(*magnitude, 2147483647);
}

// Splits "%1.%2)" into index 0, ".", index 1 and ")". A percent sign not followed by 1 to 9, as in
// "%0" or at the end of the text, stays literal.
std::vector<LevelTextPiece> parse_level_text(std::string_view text) {
  std::vector<LevelTextPiece> pieces;
  std::string literal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      if (!literal.empty()) pieces.emplace_back(std::move(literal)), literal.clear();
      // The cast is needed: the subtraction gives an int, which the variant would not accept as
      // its byte alternative.
      pieces.emplace_back(static_cast<std::uint8_t>(text[i + 1] - '1'));
      ++i;
      continue;
    }
    literal.push_back(text[i]);
  }
  if (!literal.empty()) pieces.emplace_back(std::move(literal));
  return pieces;
}

LevelDef read_level(const XmlElement& lvl) {
  LevelDef def;
  def.kind = kind_of_format(w_child(lvl, "numFmt"));
  // An unparsable start leaves the default of 1 in place.
  if (const auto start = w_child_val(lvl, "start"))
    if (const auto v = parse_start_value(*start)) def.start = *v;
  if (const auto restart = w_child_val(lvl, "lvlRestart"))
    def.restart = platform::parse_unsigned<std::uint32_t>(*restart);
  // Bullets and unnumbered levels keep empty pieces, which makes build_level_label return nothing
  // for them.
  if (numbered(def.kind)) {
    if (const auto text = w_child_val(lvl, "lvlText")) {
      if (text->size() > kMaxLevelTextBytes)
        LOG_DEBUG(kTarget, "ignoring a level text of {} bytes (limit {})", text->size(), kMaxLevelTextBytes);
      else
        def.pieces = parse_level_text(*text);
    }
  }
  def.is_legal = toggle_on(lvl, "isLgl");
  return def;
}

std::optional<std::uint8_t> level_for_style(const NumInstance& instance, std::string_view style_id) {
  // When a style is tied to several levels, the lowest one wins.
  for (std::size_t i = 0; i < kLevels; ++i)
    if (instance.level_styles[i] && *instance.level_styles[i] == style_id) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// A level's first use, or its first after a restart, takes the start value; later ones add one.
// With starts of 1 and default restarts, levels 0, 1, 1, 0, 1 give 1, 1, 2, 2, 1.
std::uint64_t advance_counter(ListCounterMap& counters, std::uint64_t instance_id, const NumInstance& instance,
                              std::uint64_t level) {
  const std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(level, kLevels - 1));
  ListCounters& c = counters[instance_id];
  if (c.set[i] && !c.restart_pending[i]) {
    // Stays at the maximum instead of wrapping to 0.
    if (c.counter[i] != std::numeric_limits<std::uint64_t>::max()) ++c.counter[i];
  } else {
    c.counter[i] = instance.levels[i].start;
    c.set[i] = true;
    c.restart_pending[i] = false;
  }
  for (std::size_t j = i + 1; j < kLevels; ++j) {
    const auto& r = instance.levels[j].restart;
    // A restart of 0 means the level never restarts. Otherwise the value is the one-based level
    // that triggers it: with 1 on level 2, a paragraph at level 0 restarts it (1 <= 0 is false)
    // and one at level 1 does not.
    if (r && (*r == 0 || *r <= i)) continue;
    c.restart_pending[j] = true;
  }
  return c.counter[i];
}

std::optional<std::string> build_level_label(const LevelDef& def, LevelKind kind, std::uint64_t number,
                                             const NumInstance& instance, const ListCounters& counters) {
  if (def.pieces.empty()) return std::nullopt;
  std::string out;
  for (const LevelTextPiece& piece : def.pieces) {
    if (const auto* literal = std::get_if<std::string>(&piece)) {
      out += *literal;
      continue;
    }
    const std::size_t j = std::min<std::size_t>(std::get<std::uint8_t>(piece), kLevels - 1);
    const LevelDef& level = instance.levels[j];
    // Legal numbering shows every level in decimal: an upper-roman level standing at 2 appears as
    // 2, not II.
    const ListKind shown = def.is_legal ? ListKind::Decimal : list_kind_of(level.kind);
    // A level not used yet, or waiting to restart, is shown with its start value; its counter is
    // left untouched.
    const std::uint64_t v = counters.set[j] && !counters.restart_pending[j] ? counters.counter[j] : level.start;
    out += markdown::format_list_label(shown, v);
  }
  // `number` and `kind` serve only this comparison, which leaves ordinary labels to the default
  // marker.
  if (out == markdown::list_label(list_kind_of(kind), number)) return std::nullopt;
  return out;
}

}  // namespace dovrel::docx
