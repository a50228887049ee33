/*
 * Maps tag names to the handler family and to the table part they stand for, with two independent
 * lookups that share no state. The family lookup walks a constant table ordered by name length,
 * entering it through an index of group starts computed at compile time. The table part comes from
 * a short chain of comparisons. Both compare exact bytes, so callers must pass lower-case names,
 * and a name that is not listed gets Unknown or None. The two can differ on one name: "th" is
 * Dropped as a family but Cell as a part, and "col" is Unknown but Column.
 */
#include "converter/tag_family.h"

#include <array>

namespace vornet {

namespace {

// The names view string literals, so they stay valid for the whole run and the table can be
// constexpr.
struct Entry {
  std::string_view name;
  TagFamily family;
};

using F = TagFamily;
// Grouped by length so a lookup compares only names of its own length.
constexpr std::array kEntries = {
    Entry{"a", F::Link}, Entry{"b", F::InlineFormat}, Entry{"i", F::InlineFormat}, Entry{"s", F::InlineFormat},
    Entry{"u", F::InlineFormat}, Entry{"p", F::Paragraph}, Entry{"q", F::SectionElement},
    // 2
    Entry{"em", F::InlineFormat}, Entry{"rb", F::InlineFormat}, Entry{"rt", F::InlineFormat},
    Entry{"rp", F::InlineFormat}, Entry{"h1", F::Heading}, Entry{"h2", F::Heading}, Entry{"h3", F::Heading},
    Entry{"h4", F::Heading}, Entry{"h5", F::Heading}, Entry{"h6", F::Heading}, Entry{"br", F::LineBreak},
    Entry{"hr", F::HorizontalRule}, Entry{"ul", F::ListElement}, Entry{"ol", F::ListElement},
    Entry{"li", F::ListElement}, Entry{"dl", F::ListElement}, Entry{"dt", F::ListElement},
    Entry{"dd", F::ListElement}, Entry{"tr", F::Dropped}, Entry{"th", F::Dropped}, Entry{"td", F::Dropped},
    // 3
    Entry{"del", F::InlineFormat}, Entry{"ins", F::InlineFormat}, Entry{"sub", F::InlineFormat},
    Entry{"sup", F::InlineFormat}, Entry{"kbd", F::InlineFormat}, Entry{"var", F::InlineFormat},
    Entry{"dfn", F::InlineFormat}, Entry{"rtc", F::InlineFormat}, Entry{"div", F::Division},
    Entry{"nav", F::SectionElement}, Entry{"svg", F::Embedded}, Entry{"img", F::Image}, Entry{"pre", F::Pre},
    Entry{"wbr", F::Dropped},
    // 4
    Entry{"mark", F::InlineFormat}, Entry{"samp", F::InlineFormat}, Entry{"abbr", F::InlineFormat},
    Entry{"ruby", F::InlineFormat}, Entry{"span", F::InlineFormat}, Entry{"main", F::SectionElement},
    Entry{"menu", F::SectionElement}, Entry{"math", F::Embedded}, Entry{"time", F::Container},
    Entry{"data", F::Container}, Entry{"body", F::Container}, Entry{"html", F::Container},
    Entry{"form", F::FormControl}, Entry{"head", F::ScriptStyleHead}, Entry{"code", F::Code},
    // 5
    Entry{"small", F::InlineFormat}, Entry{"aside", F::SectionElement}, Entry{"video", F::Embedded},
    Entry{"audio", F::Embedded}, Entry{"label", F::FormControl}, Entry{"input", F::FormControl},
    Entry{"meter", F::FormControl}, Entry{"style", F::ScriptStyleHead}, Entry{"table", F::Table},
    Entry{"thead", F::Dropped}, Entry{"tbody", F::Dropped}, Entry{"tfoot", F::Dropped},
    // 6
    Entry{"strong", F::InlineFormat}, Entry{"search", F::Division}, Entry{"hgroup", F::Division},
    Entry{"center", F::Division}, Entry{"header", F::SectionElement}, Entry{"footer", F::SectionElement},
    Entry{"figure", F::SectionElement}, Entry{"dialog", F::SectionElement}, Entry{"iframe", F::Embedded},
    Entry{"legend", F::FormControl}, Entry{"select", F::FormControl}, Entry{"option", F::FormControl},
    Entry{"button", F::FormControl}, Entry{"output", F::FormControl}, Entry{"script", F::ScriptStyleHead},
    Entry{"source", F::Dropped},
    // 7
    Entry{"address", F::Division}, Entry{"article", F::SectionElement}, Entry{"section", F::SectionElement},
    Entry{"details", F::SectionElement}, Entry{"summary", F::SectionElement}, Entry{"picture", F::Embedded},
    Entry{"caption", F::Caption}, Entry{"graphic", F::Graphic},
    // 8
    Entry{"fieldset", F::FormControl}, Entry{"textarea", F::FormControl}, Entry{"optgroup", F::FormControl},
    Entry{"progress", F::FormControl}, Entry{"datalist", F::FormControl}, Entry{"template", F::Dropped},
    Entry{"noscript", F::Dropped},
    // 10
    Entry{"figcaption", F::SectionElement}, Entry{"blockquote", F::Blockquote},
};

// Start of each length's group in kEntries (lengths 1 to 10).
constexpr std::array<std::size_t, 12> group_starts() {
  // Slot 0 stays zero and stands for no group, since an empty name is turned away before the
  // lookup.
  std::array<std::size_t, 12> starts{};
  std::size_t k = 0;
  // The index k carries over from one length to the next, which works only while the entries are
  // in rising length order. The seven one-letter names give starts[1] = 0 and starts[2] = 7; the
  // 21 two-letter names then give starts[3] = 28.
  for (std::size_t len = 1; len <= 11; ++len) {
    while (k < kEntries.size() && kEntries[k].name.size() < len) ++k;
    // A length without entries gets the start of the next longer group: 9 has none, so its start
    // is that of length 10.
    starts[len] = k;
  }
  return starts;
}
// A new entry shifts these starts by itself, as long as it is placed in the group of its length.
constexpr auto kGroupStarts = group_starts();

}  // namespace

TagFamily classify_tag(std::string_view name) {
  // The upper bound is the longest name in the table and also keeps the index below within the
  // array. Adding a longer name means raising it, and past 11 the array and its loop as well.
  if (name.empty() || name.size() > 10) return F::Unknown;
  // The scan ends at the first entry of another length, so an entry put in the wrong group would
  // not be found. For a nine-letter name the start already points at "figcaption", whose length is
  // 10, and the loop ends without comparing any bytes.
  for (std::size_t k = kGroupStarts[name.size()]; k < kEntries.size() && kEntries[k].name.size() == name.size(); ++k)
    if (kEntries[k].name == name) return kEntries[k].family;
  return F::Unknown;
}

TablePart table_part_of(std::string_view name) {
  using P = TablePart;
  // The names tested in this chain are all distinct, so the order of the tests affects only how
  // soon one matches, not the result.
  if (name == "td" || name == "th" || name == "cell") return P::Cell;
  if (name == "tr") return P::Row;
  // Kept apart from "tr" so that a caller can tell the two kinds of row from each other.
  if (name == "row") return P::AltRow;
  if (name == "thead" || name == "tbody" || name == "tfoot") return P::Section;
  if (name == "col" || name == "colgroup") return P::Column;
  if (name == "caption") return P::Caption;
  if (name == "table") return P::Table;
  return P::None;
}

}  // namespace vornet
