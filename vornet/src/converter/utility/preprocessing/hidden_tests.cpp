/*
 * Reads the attributes of one start tag and the declarations of an inline style to tell whether
 * they hide the element. A single walker steps through the tag and hands each attribute to a
 * callback; the exported lookups differ only in what their callback accepts and when it stops. The
 * style value they yield can then go to the declaration parser, which splits it at semicolons and
 * folds each piece into one result. Attribute names and values are views into the caller's tag, so
 * that text must outlive them.
 */
#include "converter/utility/preprocessing/hidden_tests.h"

#include <array>
#include <string>

#include "converter/utility/preprocessing/pass_search.h"
#include "platform/unicode_props.h"
#include "text/ascii.h"

namespace vornet {

namespace {

using ascii::is_html_space;

struct Attribute {
  std::string_view name;
  // Empty optional means no "="; `style=` gives a present but empty value.
  std::optional<std::string_view> value;
};

// Calls `visit` with each attribute of the tag in order until it returns
// true; returns that attribute.
template <typename Visit>
std::optional<Attribute> walk_attributes(std::string_view tag, Visit&& visit) {
  const std::size_t n = tag.size();
  std::size_t i = 0;
  while (i < n && !is_html_space(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
  while (i < n) {
    while (i < n && (is_html_space(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') return std::nullopt;
    // A stray '=' here gives an empty name, but the branch below consumes it, so the loop still
    // advances.
    const std::size_t name_start = i;
    while (i < n && !is_html_space(static_cast<unsigned char>(tag[i])) && tag[i] != '/' && tag[i] != '=' &&
           tag[i] != '>')
      ++i;
    Attribute attr{tag.substr(name_start, i - name_start), std::nullopt};
    while (i < n && is_html_space(static_cast<unsigned char>(tag[i]))) ++i;
    if (i < n && tag[i] == '=') {
      ++i;
      while (i < n && is_html_space(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
        const std::size_t close = preprocessing::find_quote_end(tag, tag[i], i + 1, n);
        // An unclosed quote makes the rest of the tag the value and ends the walk.
        const std::size_t end = close == std::string_view::npos ? n : close;
        attr.value = tag.substr(i + 1, end - (i + 1));
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        // '/' does not end an unquoted value: in `<p a=1/>` the value is "1/".
        const std::size_t start = i;
        while (i < n && !is_html_space(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
        attr.value = tag.substr(start, i - start);
      }
    }
    if (visit(attr)) return attr;
  }
  return std::nullopt;
}

// A trimmed value is a zero length: a run of digits and '.' that is not a
// lone '.', holds at most one '.' and no digit but 0, then nothing or one of
// the length units.
bool is_zero_length(std::string_view value) {
  static constexpr std::array<std::string_view, 16> kUnits{"px", "pt", "pc", "em",   "rem",  "ex", "ch", "vw",
                                                           "vh", "vmin", "vmax", "cm", "mm", "in", "q",  "%"};
  std::size_t run = 0, dots = 0;
  bool nonzero = false;
  while (run < value.size() && (ascii::is_digit(static_cast<unsigned char>(value[run])) || value[run] == '.')) {
    if (value[run] == '.') ++dots;
    else if (value[run] != '0') nonzero = true;
    ++run;
  }
  // "0.0px" has run 3 and one dot, so it goes on to the unit test; "0.5em" fails on the 5, and
  // "-0" on an empty run.
  if (run == 0 || (run == 1 && value[0] == '.') || dots > 1 || nonzero) return false;
  const std::string_view unit = platform::unicode::trim_white_space(value.substr(run));
  if (unit.empty()) return true;
  for (std::string_view u : kUnits)
    if (ascii::iequals(unit, u)) return true;
  return false;
}

// The piece without its comments: the text before "/*" kept, everything
// through the next "*/" dropped, repeated; an unclosed comment drops the rest.
std::string without_comments(std::string_view piece) {
  std::string out;
  while (true) {
    const std::size_t open = piece.find("/*");
    if (open == std::string_view::npos) {
      out.append(piece);
      return out;
    }
    out.append(piece.substr(0, open));
    const std::size_t close = piece.find("*/", open + 2);
    if (close == std::string_view::npos) return out;
    piece.remove_prefix(close + 2);
  }
}

void read_declaration(std::string_view piece, InlineStyleVisibility& r) {
  const std::size_t colon = piece.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view property = platform::unicode::trim_white_space(piece.substr(0, colon));
  std::string_view value = piece.substr(colon + 1);
  // Cuts "none !important" down to "none"; without a '!' the npos count keeps the whole value.
  value = platform::unicode::trim_white_space(value.substr(0, value.find('!')));
  // Assigns rather than ORs, so in "display:none;display:block" the second declaration clears the
  // flag.
  if (ascii::iequals(property, "display")) r.display_none = ascii::iequals(value, "none");
  else if (ascii::iequals(property, "visibility")) r.visibility_hidden = ascii::iequals(value, "hidden");
  else if (ascii::iequals(property, "font-size"))
    r.font_size = is_zero_length(value) ? FontSizeState::Zero : FontSizeState::NonZero;
}

}  // namespace

// Only the name counts: `hidden="false"` is a match too.
bool has_hidden_attribute(std::string_view tag) {
  return walk_attributes(tag, [](const Attribute& a) { return ascii::iequals(a.name, "hidden"); }).has_value();
}

HiddenMarkers find_hidden_markers(std::string_view tag) {
  HiddenMarkers m;
  bool style_seen = false;
  walk_attributes(tag, [&](const Attribute& a) {
    // Stops the walk, so a style written after `hidden` is not recorded.
    if (a.name.size() == 6 && ascii::iequals(a.name, "hidden")) {
      m.hidden_attribute = true;
      return true;
    }
    if (!style_seen && a.name.size() == 5 && ascii::iequals(a.name, "style")) {
      // Set even when this style has no value, so a later duplicate cannot supply one.
      style_seen = true;
      m.style = a.value;
    }
    return false;
  });
  return m;
}

std::optional<std::string_view> find_style_attribute(std::string_view tag) {
  auto style = walk_attributes(tag, [](const Attribute& a) { return ascii::iequals(a.name, "style"); });
  if (!style) return std::nullopt;
  return style->value;
}

InlineStyleVisibility parse_inline_style_visibility(std::string_view style) {
  InlineStyleVisibility r;
  while (true) {
    const std::size_t semi = style.find(';');
    const std::string_view piece = style.substr(0, semi);
    // The stripped copy is a temporary that lives until the call returns; that suffices because
    // `r` keeps no views.
    if (piece.find("/*") != std::string_view::npos) read_declaration(without_comments(piece), r);
    else read_declaration(piece, r);
    // Must precede the prefix removal: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last piece forever.
    if (semi == std::string_view::npos) break;
    style.remove_prefix(semi + 1);
  }
  return r;
}

}  // namespace vornet
