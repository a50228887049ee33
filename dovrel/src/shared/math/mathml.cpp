/*
 * Turns a MathML tree into TeX by recursive descent. MathmlWalker::convert looks the element name
 * up in a sorted table and hands it to the method for that construct, which writes to the caller's
 * TexWriter. Where output has to be wrapped or reordered, a child is first converted into a writer
 * of its own and then moved into place. Elements without a table entry just pass their children
 * through. One walker serves a whole conversion, because the nesting depth and the
 * single-character cache are shared by the nested calls.
 */
#include "shared/math/mathml.h"

#include <algorithm>
#include <array>
#include <vector>

#include "dovrel/limits.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "shared/math/element_text.h"
#include "shared/white_space.h"

namespace dovrel::math {
namespace {

// Nothing marks elements that are dropped with all their content. That differs from having no tag
// at all, where the children are still converted.
enum class Tag : std::uint8_t {
  Mi, Mn, Mo, Ms, Mtext, Mspace, Mfrac, Msqrt, Mroot, Mphantom, Menclose, Mfenced,
  Msub, Msup, Msubsup, Munder, Mover, Munderover, Mmultiscripts, Mtable, Semantics, Nothing,
};

struct TagEntry {
  std::string_view name;
  Tag tag;
};

// Must stay sorted by name, since tag_of does a binary search; the assertion after the table stops
// the build if an entry is out of place.
constexpr auto kTags = std::to_array<TagEntry>({
    {"annotation", Tag::Nothing},
    {"annotation-xml", Tag::Nothing},
    {"maligngroup", Tag::Nothing},
    {"malignmark", Tag::Nothing},
    {"menclose", Tag::Menclose},
    {"mfenced", Tag::Mfenced},
    {"mfrac", Tag::Mfrac},
    {"mglyph", Tag::Nothing},
    {"mi", Tag::Mi},
    {"mmultiscripts", Tag::Mmultiscripts},
    {"mn", Tag::Mn},
    {"mo", Tag::Mo},
    {"mover", Tag::Mover},
    {"mphantom", Tag::Mphantom},
    {"mprescripts", Tag::Nothing},
    {"mroot", Tag::Mroot},
    {"ms", Tag::Ms},
    {"mspace", Tag::Mspace},
    {"msqrt", Tag::Msqrt},
    {"msub", Tag::Msub},
    {"msubsup", Tag::Msubsup},
    {"msup", Tag::Msup},
    {"mtable", Tag::Mtable},
    {"mtext", Tag::Mtext},
    {"munder", Tag::Munder},
    {"munderover", Tag::Munderover},
    {"none", Tag::Nothing},
    {"semantics", Tag::Semantics},
});
static_assert(std::ranges::is_sorted(kTags, {}, &TagEntry::name));

// None for the elements without a rule, which are walked through.
std::optional<Tag> tag_of(const XmlElement& e) {
  const auto it = std::ranges::lower_bound(kTags, std::string_view(e.local_name), {}, &TagEntry::name);
  if (it != kTags.end() && it->name == e.local_name) return it->tag;
  return std::nullopt;
}

// The first `N` element children and how many there are in all (up to N).
template <std::size_t N>
struct FirstChildren {
  std::array<const XmlElement*, N> at{};
  std::size_t count = 0;
  // Null for a child that does not exist, which optional_subtree turns into a missing script.
  const XmlElement* get(std::size_t i) const { return i < count ? at[i] : nullptr; }
};

template <std::size_t N>
FirstChildren<N> first_children(const XmlElement& e) {
  FirstChildren<N> out;
  for (const XmlNode& n : e.children) {
    if (const XmlElement* c = n.element()) {
      out.at[out.count++] = c;
      // Stops as soon as the array is full, so the write above never goes past its end; a count of
      // N therefore means "N or more".
      if (out.count == N) break;
    }
  }
  return out;
}

// The result is a view into the argument, so callers keep the string in a named local for as long
// as they use the view.
std::string_view trimmed(const std::string& s) { return platform::unicode::trim_white_space(s); }

// Spaces and tabs at the edges stay, unlike with trimmed, because they are visible in quoted and
// running text.
std::string_view trim_line_breaks(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Letters of an identifier: ASCII letters, or from U+00AA on anything
// Alphabetic.
bool all_letters(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    const bool letter = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                        (c >= 0xAA && platform::unicode::is_alphabetic(c));
    if (!letter) return false;
  }
  return true;
}

// Callers check for empty text first, as there must be a character to decode.
char32_t first_char(std::string_view text) {
  std::size_t pos = 0;
  return platform::utf8::next_code_point(text, pos);
}

constexpr auto kLargeOperators = std::to_array<std::string_view>({
    "\\sum", "\\int", "\\prod", "\\iint", "\\oint", "\\iiint", "\\oiint", "\\coprod", "\\iiiint", "\\oiiint",
    "\\bigcup", "\\bigcap", "\\bigvee", "\\bigodot", "\\bigwedge", "\\bigoplus", "\\biguplus", "\\bigsqcup",
    "\\bigotimes",
});

// An "mo" holding one sum, integral, product or big set operator.
bool is_large_operator(const XmlElement& e) {
  if (e.local_name != "mo") return false;
  const std::string text = e.text_content();
  const std::string_view t = trimmed(text);
  // Counts code points, not bytes: a summation sign takes three bytes in UTF-8 and still passes,
  // while two operators in one element do not.
  if (t.empty() || code_point_count(t) != 1) return false;
  const auto command = math_symbol_command(first_char(t));
  return command && std::ranges::find(kLargeOperators, *command) != kLargeOperators.end();
}

// An "mi" or "mo" whose text is a function name of two or more letters.
bool is_operator_name(const XmlElement& e) {
  if (e.local_name != "mi" && e.local_name != "mo") return false;
  const std::string text = e.text_content();
  const std::string_view t = trimmed(text);
  // The size is in bytes, which equals the number of letters once the text is known to be ASCII.
  return t.size() >= 2 && is_ascii_letters(t);
}

// "0" or "0px" only: other zero lengths keep the fraction bar.
bool is_zero_linethickness(std::string_view value) {
  const std::string_view v = platform::unicode::trim_white_space(value);
  return v == "0" || v == "0px";
}

// The characters of the attribute that are not white space.
std::u32string parse_separators(std::string_view value) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < value.size()) {
    const char32_t c = platform::utf8::next_code_point(value, pos);
    if (!is_white_space(c)) out += c;
  }
  return out;
}

// The fence of an "open" or "close" attribute: its first character, none
// for an empty value.
std::optional<char32_t> fence_char(std::optional<std::string_view> value, char32_t fallback) {
  // A missing attribute and an empty one differ: the first gives the default parenthesis, the
  // second asks for no visible fence.
  if (!value) return fallback;
  if (value->empty()) return std::nullopt;
  return first_char(*value);
}

// "\!" for a negative space, "\ " for a positive or unreadable one,
// nothing for zero.
std::string_view mspace_tex(std::string_view width) {
  // The sign is settled here, before the leading minus is removed, and also covers named widths
  // that begin with "negative".
  const bool negative = width.starts_with('-') || (width.size() >= 8 && width.starts_with("negative"));
  while (width.starts_with('-')) width.remove_prefix(1);
  std::size_t digits = 0, points = 0, end = 0;
  bool nonzero = false;
  // Reads just the leading number and stops at the unit. "0.0em" has two digits, one point and no
  // nonzero digit, so it yields nothing; "-0.2em" loses its minus, is nonzero and yields the
  // negative space.
  for (; end < width.size(); ++end) {
    const char c = width[end];
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      nonzero = nonzero || c != '0';
    } else {
      break;
    }
  }
  // Names such as "thickmathspace" have no digits and do not parse, so they fall through to a
  // space instead of being taken for zero.
  const bool parses = digits > 0 && points <= 1;
  if (parses && !nonzero) return {};
  return negative ? "\\!" : "\\ ";
}

bool is_tex_encoding(std::string_view value) {
  std::string v(platform::unicode::trim_white_space(value));
  // Lowers ASCII letters by hand, which keeps the comparison independent of the locale.
  std::ranges::transform(v, v.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return v == "application/x-tex" || v == "application/x-latex" || v == "tex" || v == "latex";
}

class MathmlWalker {
 public:
  void convert(const XmlElement& e, TexWriter& out);

  void convert_children(const XmlElement& e, TexWriter& out) {
    for (const XmlNode& n : e.children)
      if (const XmlElement* c = n.element()) convert(*c, out);
  }

 private:
  // Converts into a fresh writer, for callers that must wrap the result or place it elsewhere. The
  // walker is the same, so the depth count carries on through it.
  TexWriter subtree(const XmlElement& e) {
    TexWriter w;
    convert(e, w);
    return w;
  }
  TexWriter children(const XmlElement& e) {
    TexWriter w;
    convert_children(e, w);
    return w;
  }
  std::optional<TexWriter> optional_subtree(const XmlElement* e) {
    if (!e) return std::nullopt;
    return subtree(*e);
  }

  void identifier(const XmlElement& e, TexWriter& out);
  void operator_token(const XmlElement& e, TexWriter& out);
  void fraction(const XmlElement& e, TexWriter& out);
  void root(const XmlElement& e, TexWriter& out);
  void enclosure(const XmlElement& e, TexWriter& out);
  void fence(const XmlElement& e, TexWriter& out);
  void scripts(const XmlElement& e, Tag tag, TexWriter& out);
  void under_over(const XmlElement& e, Tag tag, TexWriter& out);
  TexWriter under_over_to_tex(const XmlElement& script, TexWriter&& base, bool over, bool accent_off);
  void multiscripts(const XmlElement& e, TexWriter& out);
  void table(const XmlElement& e, TexWriter& out);
  void semantics(const XmlElement& e, TexWriter& out);

  // Number of convert calls now open. Each path out of convert that raised it lowers it again; a
  // new early return there must do the same, or later siblings would hit the limit too soon.
  unsigned depth_ = 0;
  // Lives as long as the walker, so nested accents that ask about the same scripts reuse earlier
  // answers.
  SingleCharCache single_chars_;
};

void MathmlWalker::convert(const XmlElement& e, TexWriter& out) {
  // Bounds the recursion. An element at the limit is left out with its whole subtree, without an
  // error, and the output around it is still completed.
  if (depth_ >= limits::kMaxMathDepth.value) return;
  ++depth_;
  const auto tag = tag_of(e);
  if (!tag) {
    // math, mrow, mstyle, mpadded, merror, maction and stray table parts.
    convert_children(e, out);
    --depth_;
    return;
  }
  switch (*tag) {
    case Tag::Mi: identifier(e, out); break;
    case Tag::Mn: out.push_math_text(e.text_content()); break;
    case Tag::Mo: operator_token(e, out); break;
    case Tag::Ms: {
      const std::string content = e.text_content();
      std::string text(e.attr_local("lquote").value_or("\""));
      text += trim_line_breaks(content);
      text += e.attr_local("rquote").value_or("\"");
      out.push_text_mode(text);
      break;
    }
    case Tag::Mtext: {
      const std::string content = e.text_content();
      // The trimmed text only decides whether there is anything to write. What is written keeps
      // its outer spaces, so " if " stays apart from its neighbours.
      if (!trimmed(content).empty()) out.push_text_mode(trim_line_breaks(content));
      break;
    }
    case Tag::Mspace:
      // A missing width counts as "0" and so adds no space.
      out.push_text(mspace_tex(platform::unicode::trim_white_space(e.attr_local("width").value_or("0"))));
      break;
    case Tag::Mfrac: fraction(e, out); break;
    case Tag::Msqrt: out.push_command_braced("\\sqrt", children(e)); break;
    case Tag::Mroot: root(e, out); break;
    case Tag::Mphantom: out.push_command_braced("\\phantom", children(e)); break;
    case Tag::Menclose: enclosure(e, out); break;
    case Tag::Mfenced: fence(e, out); break;
    case Tag::Msub:
    case Tag::Msup:
    case Tag::Msubsup: scripts(e, *tag, out); break;
    case Tag::Munder:
    case Tag::Mover:
    case Tag::Munderover: under_over(e, *tag, out); break;
    case Tag::Mmultiscripts: multiscripts(e, out); break;
    case Tag::Mtable: table(e, out); break;
    case Tag::Semantics: semantics(e, out); break;
    case Tag::Nothing: break;
  }
  --depth_;
}

// Words of two or more letters become a function command or an upright group. Everything else is
// written as math text, wrapped in a font command if the variant has one.
void MathmlWalker::identifier(const XmlElement& e, TexWriter& out) {
  const std::string content = e.text_content();
  const std::string_view text = trimmed(content);
  if (text.empty()) return;
  const std::size_t n = code_point_count(text);
  const auto variant = e.attr_local("mathvariant");
  const bool plain = !variant || *variant == "normal";
  // A variant such as "bold" skips this branch even for a word, so that its font is not lost. A
  // mixed name like "x1" skips it too, because of the digit.
  if (n >= 2 && plain && all_letters(text)) {
    if (auto command = operator_name_command(text)) {
      out.push_command(*command);
    } else {
      TexWriter inner;
      inner.push_math_text(text);
      out.push_command_braced("\\mathrm", std::move(inner));
    }
    return;
  }
  TexWriter inner;
  inner.push_math_text(text);
  if (variant)
    if (const auto font = mathvariant_font(*variant)) return out.push_command_braced(math_font_command(*font), std::move(inner));
  // Applies when "normal" is stated outright. A single letter without the attribute is written
  // bare and gets the usual math italic from TeX.
  if (variant == "normal" && n == 1) return out.push_command_braced("\\mathrm", std::move(inner));
  out.append(std::move(inner));
}

void MathmlWalker::operator_token(const XmlElement& e, TexWriter& out) {
  const std::string content = e.text_content();
  const std::string_view text = trimmed(content);
  if (text.size() >= 2 && is_ascii_letters(text)) out.push_command(*operator_name_command(text));
  else out.push_math_text(text);
}

void MathmlWalker::fraction(const XmlElement& e, TexWriter& out) {
  const auto kids = first_children<2>(e);
  // An incomplete fraction still shows the child it has, without a bar.
  if (kids.count < 2) return convert_children(e, out);
  TexWriter num = subtree(*kids.at[0]), den = subtree(*kids.at[1]);
  if (e.attr_local("bevelled") == "true") {
    out.push_braced(std::move(num));
    out.push_char(U'/');
    out.push_braced(std::move(den));
  } else if (const auto thickness = e.attr_local("linethickness"); thickness && is_zero_linethickness(*thickness)) {
    // \atop splits the whole group it stands in, so the braces keep it from taking in what comes
    // before or after the fraction.
    out.push_char(U'{');
    out.append(std::move(num));
    out.push_command("\\atop");
    out.append(std::move(den));
    out.push_char(U'}');
  } else {
    out.push_command("\\frac");
    out.push_braced(std::move(num));
    out.push_braced(std::move(den));
  }
}

void MathmlWalker::root(const XmlElement& e, TexWriter& out) {
  const auto kids = first_children<2>(e);
  out.push_command("\\sqrt");
  // MathML puts the radicand first and the index second, while TeX wants the index first in
  // brackets. Children x and 3 thus give the index 3, then the braced x. With one child it is a
  // plain square root.
  if (kids.count >= 2) {
    out.push_char(U'[');
    out.append(subtree(*kids.at[1]));
    out.push_char(U']');
  }
  if (kids.count >= 1) out.push_braced(subtree(*kids.at[0]));
}

void MathmlWalker::enclosure(const XmlElement& e, TexWriter& out) {
  std::string_view word;
  // Several notations may be listed, but the first word alone decides: "top box" gives an
  // overline. An absent attribute stands for "longdiv", which matches no command below and leaves
  // just a braced group.
  for_each_white_space_piece(e.attr_local("notation").value_or("longdiv"), [&](std::string_view piece) {
    if (word.empty()) word = piece;
  });
  std::string_view command;
  if (word == "box" || word == "roundedbox") command = "\\boxed";
  else if (word == "top") command = "\\overline";
  else if (word == "bottom" || word == "underline") command = "\\underline";
  else if (word == "horizontalstrike" || word == "updiagonalstrike" || word == "downdiagonalstrike") command = "\\cancel";
  if (command.empty()) out.push_braced(children(e));
  else out.push_command_braced(command, children(e));
}

void MathmlWalker::fence(const XmlElement& e, TexWriter& out) {
  const std::u32string separators = parse_separators(e.attr_local("separators").value_or(","));
  // TeX requires \left and \right to come in pairs, so both are written even when a fence is
  // empty; delimiter_command is then given no character.
  out.push_command("\\left");
  out.push_text(delimiter_command(fence_char(e.attr_local("open"), U'(')));
  std::size_t index = 0;
  for (const XmlNode& n : e.children) {
    const XmlElement* c = n.element();
    // Text between the children is skipped and does not advance the index, so white space in the
    // source cannot shift the separators. With separators ",;" and four children the marks are a
    // comma, a semicolon and a semicolon again.
    if (!c) continue;
    // The last separator repeats for the remaining children.
    if (index > 0 && !separators.empty()) out.push_math_char(separators[std::min(index, separators.size()) - 1]);
    out.append(subtree(*c));
    ++index;
  }
  out.push_command("\\right");
  out.push_text(delimiter_command(fence_char(e.attr_local("close"), U')')));
}

void MathmlWalker::scripts(const XmlElement& e, Tag tag, TexWriter& out) {
  const auto kids = first_children<3>(e);
  if (kids.count == 0) return;
  const XmlElement& base = *kids.at[0];
  // A large operator is appended bare: braces would make it an ordinary symbol to TeX, and its
  // limits would no longer go above and below in display style.
  if (is_large_operator(base)) out.append(subtree(base));
  else out.push_argument(subtree(base));
  // The second child is the superscript here but the subscript in the other two cases, where a
  // superscript can only be the third. Absent children reach push_script as none.
  if (tag == Tag::Msup) {
    out.push_script(U'^', optional_subtree(kids.get(1)));
  } else {
    out.push_script(U'_', optional_subtree(kids.get(1)));
    if (tag == Tag::Msubsup) out.push_script(U'^', optional_subtree(kids.get(2)));
  }
}

void MathmlWalker::under_over(const XmlElement& e, Tag tag, TexWriter& out) {
  const auto kids = first_children<3>(e);
  if (kids.count == 0) return;
  const XmlElement& base = *kids.at[0];
  const XmlElement* under = tag == Tag::Mover ? nullptr : kids.get(1);
  // For a lone over-script it is the second child, for the combined element the third.
  const XmlElement* over = tag == Tag::Mover ? kids.get(1) : tag == Tag::Munderover ? kids.get(2) : nullptr;
  if (is_large_operator(base) || is_operator_name(base)) {
    out.append(subtree(base));
    out.push_script(U'_', optional_subtree(under));
    out.push_script(U'^', optional_subtree(over));
    return;
  }
  TexWriter result = subtree(base);
  // The order fixes the nesting: the over part wraps the base first and the under part then wraps
  // both. Each step consumes the previous result and replaces it.
  if (over) result = under_over_to_tex(*over, std::move(result), true, e.attr_local("accent") == "false");
  if (under) result = under_over_to_tex(*under, std::move(result), false, e.attr_local("accentunder") == "false");
  out.append(std::move(result));
}

// Puts one script over or under the base. A script that comes down to a single character with a
// matching accent command becomes that accent; a longer script, an unknown character or a
// switched-off accent is stacked instead. The base is moved out in exactly one of the two ways.
TexWriter MathmlWalker::under_over_to_tex(const XmlElement& script, TexWriter&& base, bool over, bool accent_off) {
  TexWriter out;
  if (!accent_off)
    if (const auto c = single_chars_.single_char(script))
      if (const auto command = mathml_accent_command(*c, over)) {
        out.push_command_braced(*command, std::move(base));
        return out;
      }
  out.push_command(over ? "\\overset" : "\\underset");
  out.push_braced(subtree(script));
  out.push_braced(std::move(base));
  return out;
}

void MathmlWalker::multiscripts(const XmlElement& e, TexWriter& out) {
  std::vector<const XmlElement*> kids;
  for (const XmlNode& n : e.children)
    if (const XmlElement* c = n.element()) kids.push_back(c);
  if (kids.empty()) return;
  const auto scripts_begin = kids.begin() + 1;
  // Without an mprescripts marker this equals the end, so all scripts follow the base.
  const auto split = std::find_if(scripts_begin, kids.end(), [](const XmlElement* c) { return c->local_name == "mprescripts"; });
  // Scripts come in (subscript, superscript) pairs; a "none" gives no script.
  auto script = [&](auto it, auto end) -> std::optional<TexWriter> {
    // The range check comes first, because an odd number of scripts makes the second half of the
    // last pair point at the end.
    if (it >= end || (*it)->local_name == "none") return std::nullopt;
    return subtree(**it);
  };
  auto write_pairs = [&](auto begin, auto end, bool prescripts) {
    for (auto it = begin; it < end; it += 2) {
      // Each pair before the base gets an empty group to hang on; otherwise TeX would attach the
      // scripts to whatever was written earlier.
      if (prescripts) out.push_text("{}");
      auto sub = script(it, end);
      auto sup = script(it + 1, end);
      out.push_script_pair(std::move(sub), std::move(sup));
      // Leaves before a step of two would carry the iterator past the end. Three scripts give one
      // full pair, then a pair with a subscript only, and stop here.
      if (end - it < 2) break;
    }
  };
  // TeX reads from left to right, so the scripts after the marker are written before the base,
  // although they come last in the element.
  if (split != kids.end()) write_pairs(split + 1, kids.end(), true);
  out.push_braced(subtree(*kids[0]));
  write_pairs(scripts_begin, split, false);
}

void MathmlWalker::table(const XmlElement& e, TexWriter& out) {
  out.push_command("\\begin{matrix}");
  bool first_row = true;
  for (const XmlNode& rn : e.children) {
    const XmlElement* row = rn.element();
    if (!row || (row->local_name != "mtr" && row->local_name != "mlabeledtr")) continue;
    if (!first_row) out.push_text(" \\\\");
    first_row = false;
    bool first_cell = true;
    for (const XmlNode& cn : row->children) {
      const XmlElement* cell = cn.element();
      // Anything but a cell is passed over without touching first_cell, so it adds no stray column
      // mark. In a labelled row the label is a cell like the others and fills the first column.
      if (!cell || cell->local_name != "mtd") continue;
      out.push_text(first_cell ? " " : " & ");
      first_cell = false;
      out.append(children(*cell));
    }
  }
  out.push_text(" \\end{matrix}");
}

// Prefers a TeX annotation to the presentation markup. The first loop looks for one; if it finds
// none, the second converts the first child that is not an annotation and ignores the rest.
void MathmlWalker::semantics(const XmlElement& e, TexWriter& out) {
  for (const XmlNode& n : e.children) {
    const XmlElement* c = n.element();
    if (!c || c->local_name != "annotation") continue;
    const auto encoding = c->attr_local("encoding");
    if (!encoding || !is_tex_encoding(*encoding)) continue;
    // The author's own TeX, taken as it is.
    const std::string content = c->text_content();
    const std::string_view tex = trimmed(content);
    if (!tex.empty()) return out.push_text(tex);
    // An empty TeX annotation ends the search, even if another follows, and the presentation child
    // is used instead.
    break;
  }
  for (const XmlNode& n : e.children) {
    const XmlElement* c = n.element();
    if (c && c->local_name != "annotation" && c->local_name != "annotation-xml") return convert(*c, out);
  }
}

}  // namespace

// A new walker per call starts at depth zero with an empty cache, so no element address outlives
// the conversion it belongs to.
void mathml_to_tex(const XmlElement& element, TexWriter& out) { MathmlWalker().convert(element, out); }

std::string mathml_element_to_tex(const XmlElement& math) {
  TexWriter out;
  // Starts at the children, so the outer element's own name is not looked up and takes no depth
  // level. finish_formula then turns the collected writer into the final string, a step
  // mathml_to_tex leaves to its caller.
  MathmlWalker().convert_children(math, out);
  return finish_formula(std::move(out));
}

}  // namespace dovrel::math
