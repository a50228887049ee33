/*
 * Converts an equation tree to TeX by recursive descent. The local name of a math element is
 * looked up in a sorted rule table, and the rule writes its TeX around the output of the children,
 * most of which are converted into fresh writers and then joined. A mode travels down the
 * recursion and decides how runs read their text, while a depth counter bounds the nesting. The
 * public functions start a walker on the children of the element they are given.
 */
#include "shared/math/omml.h"

#include <algorithm>
#include <array>
#include <optional>

#include "dovrel/limits.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "shared/math/element_text.h"

namespace dovrel::math {
namespace {

enum class Rule : std::uint8_t {
  Run, Text, Fraction, Sup, Sub, SubSup, Pre, Radical, Nary, Delimiter, Matrix, EqArray,
  Accent, Bar, Box, BorderBox, Phantom, Function, LimLow, LimUpp, GroupChar,
};

struct RuleEntry {
  std::string_view name;
  Rule rule;
};

// Rows must stay in byte order of the name, because rule_of does a binary search. Capitals sort
// before small letters and b before p, hence sPre, sSub, sSubSup, sSup.
constexpr auto kRules = std::to_array<RuleEntry>({
    {"acc", Rule::Accent},
    {"bar", Rule::Bar},
    {"borderBox", Rule::BorderBox},
    {"box", Rule::Box},
    {"d", Rule::Delimiter},
    {"eqArr", Rule::EqArray},
    {"f", Rule::Fraction},
    {"func", Rule::Function},
    {"groupChr", Rule::GroupChar},
    {"limLow", Rule::LimLow},
    {"limUpp", Rule::LimUpp},
    {"m", Rule::Matrix},
    {"nary", Rule::Nary},
    {"phant", Rule::Phantom},
    {"r", Rule::Run},
    {"rad", Rule::Radical},
    {"sPre", Rule::Pre},
    {"sSub", Rule::Sub},
    {"sSubSup", Rule::SubSup},
    {"sSup", Rule::Sup},
    {"t", Rule::Text},
});
static_assert(std::ranges::is_sorted(kRules, {}, &RuleEntry::name));

std::optional<Rule> rule_of(std::string_view name) {
  const auto it = std::ranges::lower_bound(kRules, name, {}, &RuleEntry::name);
  if (it != kRules.end() && it->name == name) return it->rule;
  return std::nullopt;
}

const XmlElement* math_child(const XmlElement& e, std::string_view local) { return e.child(kOfficeMathNs, local); }

// A property's value: its "val" attribute (math namespace or none), else
// its own text, trimmed.
std::string property_element_value(const XmlElement& p) {
  if (const auto v = p.attr(kOfficeMathNs, "val")) return std::string(*v);
  const std::string text = direct_text(p);
  return std::string(platform::unicode::trim_white_space(text));
}

// The value of container/property among the element's children; none
// when either is missing.
std::optional<std::string> omml_property_value(const XmlElement& e, std::string_view container,
                                               std::string_view property) {
  const XmlElement* c = math_child(e, container);
  const XmlElement* p = c ? math_child(*c, property) : nullptr;
  if (!p) return std::nullopt;
  return property_element_value(*p);
}

// Three states are kept because callers treat a missing value in different ways: an absent degHide
// counts as off, while an absent show leaves the content of a phantom visible like On.
enum class Flag : std::uint8_t { Absent, Off, On };

// Absent without a value; "0", "off" and "false" are off; anything else,
// the empty value included, is on.
Flag omml_flag(const std::optional<std::string>& value) {
  if (!value) return Flag::Absent;
  if (*value == "0" || *value == "off" || *value == "false") return Flag::Off;
  return Flag::On;
}

Flag omml_flag_property(const XmlElement& e, std::string_view container, std::string_view property) {
  return omml_flag(omml_property_value(e, container, property));
}

// A character property: `fallback` when missing, none when empty, else the
// value's first character.
std::optional<char32_t> omml_char_property(const XmlElement& e, std::string_view container, std::string_view property,
                                           char32_t fallback) {
  const auto value = omml_property_value(e, container, property);
  if (!value) return fallback;
  // An empty value asks for no character, which differs from a missing property: an empty endChr
  // gives an invisible closing delimiter, a missing one gives ")".
  if (value->empty()) return std::nullopt;
  std::size_t pos = 0;
  return platform::utf8::next_code_point(*value, pos);
}

// A run property, from the run's rPr first, else among the run's children.
std::optional<std::string> omml_run_property(const XmlElement& run, std::string_view name) {
  const XmlElement* p = nullptr;
  if (const XmlElement* properties = math_child(run, "rPr")) p = math_child(*properties, name);
  if (!p) p = math_child(run, name);
  if (!p) return std::nullopt;
  return property_element_value(*p);
}

// The font command of a run: its script (scr) wins over its style (sty).
std::string_view run_font_command(const XmlElement& run) {
  // Each property is accepted as a word or a number. A script outside this list falls through to
  // the style, and an unlisted style gives an empty view, which run takes as no font command.
  if (const auto scr = omml_run_property(run, "scr")) {
    if (*scr == "script" || *scr == "1") return "\\mathcal";
    if (*scr == "fraktur" || *scr == "2") return "\\mathfrak";
    if (*scr == "double-struck" || *scr == "3") return "\\mathbb";
    if (*scr == "sans-serif" || *scr == "4") return "\\mathsf";
    if (*scr == "monospace" || *scr == "5") return "\\mathtt";
  }
  if (const auto sty = omml_run_property(run, "sty")) {
    if (*sty == "p" || *sty == "0") return "\\mathrm";
    if (*sty == "b" || *sty == "1") return "\\mathbf";
    if (*sty == "bi" || *sty == "3") return "\\boldsymbol";
  }
  return {};
}

// The text of a run: its t children joined, else its own text unless
// that is only white space.
std::string run_text(const XmlElement& run) {
  std::string text;
  // Tells a run with an empty t from a run without any: the first yields empty text and is dropped
  // by run, the second falls back to its direct text.
  bool has_t = false;
  for (const XmlNode& n : run.children) {
    const XmlElement* c = n.element();
    if (c && c->matches(kOfficeMathNs, "t")) {
      has_t = true;
      text += c->text_content();
    }
  }
  if (has_t) return text;
  text = direct_text(run);
  if (platform::unicode::trim_white_space(text).empty()) text.clear();
  return text;
}

// U+222B to U+2230 are the single to triple integrals and their contour forms, U+2A0C the
// quadruple one. nary needs this because TeX places their limits differently from those of other
// large operators.
bool is_integral_like(char32_t c) { return (c >= 0x222B && c <= 0x2230) || c == 0x2A0C; }

// Elements outside the math namespace that hold no part of the equation.
bool is_skipped_foreign(const XmlElement& e) {
  // Only the local name is compared, whatever the foreign namespace. In Word markup del and
  // moveFrom hold tracked deletions and the old place of moved text, so walking them would bring
  // removed content back into the formula.
  const std::string_view n = e.local_name;
  return n == "del" || n == "rPr" || n == "pPr" || n == "moveFrom";
}

// Recursive converter whose only state is the current depth. Each successful enter is paired with
// one decrement, so the counter returns to its starting value after a walk and one walker can
// serve several equations in turn.
class OmmlWalker {
 public:
  // The children of `e`, itself one level down, into `out`.
  void walk(const XmlElement& e, TexWriter& out, OmmlMode mode) {
    if (!enter()) return;
    walk_children(e, out, mode);
    --depth_;
  }

 private:
  // Every element converted is one level; past the limit nothing is
  // written, so trees built in code cannot exhaust the stack.
  bool enter() {
    // walk and element both count, so nested structures use two levels each: a fraction inside a
    // numerator pays one for the f element and one for its num.
    if (depth_ >= limits::kMaxMathDepth.value) return false;
    ++depth_;
    return true;
  }
  void walk_children(const XmlElement& e, TexWriter& out, OmmlMode mode) {
    for (const XmlNode& n : e.children)
      if (const XmlElement* c = n.element()) element(*c, out, mode);
  }
  void element(const XmlElement& e, TexWriter& out, OmmlMode mode) {
    if (!enter()) return;
    convert(e, out, mode);
    --depth_;
  }
  void convert(const XmlElement& e, TexWriter& out, OmmlMode mode);
  // The first child named `name`, converted into a fresh writer; empty
  // when missing.
  TexWriter child_tex(const XmlElement& e, std::string_view name, OmmlMode mode = OmmlMode::Normal) {
    // The Normal default ends function-name and column reading in children that are not handed the
    // mode: an "&" in a fraction inside an eqArr row is written as \&.
    TexWriter w;
    if (const XmlElement* c = math_child(e, name)) walk(*c, w, mode);
    return w;
  }
  void run(const XmlElement& r, TexWriter& out, OmmlMode mode);
  void fraction(const XmlElement& e, TexWriter& out);
  void nary(const XmlElement& e, TexWriter& out);
  void delimiter(const XmlElement& e, TexWriter& out);
  void matrix(const XmlElement& e, TexWriter& out);
  void equation_array(const XmlElement& e, TexWriter& out);
  void limit(const XmlElement& e, bool lower, TexWriter& out, OmmlMode mode);
  void group_char(const XmlElement& e, TexWriter& out);

  unsigned depth_ = 0;
};

void OmmlWalker::convert(const XmlElement& e, TexWriter& out, OmmlMode mode) {
  if (!e.ns.is(kOfficeMathNs)) {
    if (!is_skipped_foreign(e)) walk_children(e, out, mode);
    return;
  }
  const auto rule = rule_of(e.local_name);
  if (!rule) {
    // Property containers give nothing; e, num, den, oMath ... are walked.
    if (!e.local_name.ends_with("Pr")) walk_children(e, out, mode);
    return;
  }
  switch (*rule) {
    case Rule::Run: run(e, out, mode); break;
    case Rule::Text: out.push_math_text(e.text_content()); break;
    case Rule::Fraction: fraction(e, out); break;
    // push_argument leaves a one-token base bare and braces the rest: x gives x^{2}, ab gives
    // {ab}^{2}, a missing base gives {}^{2}.
    case Rule::Sup:
      out.push_argument(child_tex(e, "e"));
      out.push_text("^");
      out.push_braced(child_tex(e, "sup"));
      break;
    case Rule::Sub:
      out.push_argument(child_tex(e, "e"));
      out.push_text("_");
      out.push_braced(child_tex(e, "sub"));
      break;
    case Rule::SubSup:
      out.push_argument(child_tex(e, "e"));
      out.push_text("_");
      out.push_braced(child_tex(e, "sub"));
      out.push_text("^");
      out.push_braced(child_tex(e, "sup"));
      break;
    case Rule::Pre:
      // The empty group carries the scripts, which would otherwise attach to whatever was written
      // before: {}_{a}^{b}{X}.
      out.push_text("{}_");
      out.push_braced(child_tex(e, "sub"));
      out.push_text("^");
      out.push_braced(child_tex(e, "sup"));
      out.push_braced(child_tex(e, "e"));
      break;
    case Rule::Radical:
      out.push_command("\\sqrt");
      // A hidden degree is not converted and an empty one writes no brackets, so both end as
      // \sqrt{x}; a degree of 3 gives \sqrt[3]{x}.
      if (omml_flag_property(e, "radPr", "degHide") != Flag::On) {
        TexWriter degree = child_tex(e, "deg");
        if (!degree.empty()) {
          out.push_text("[");
          out.append(std::move(degree));
          out.push_text("]");
        }
      }
      out.push_braced(child_tex(e, "e"));
      break;
    case Rule::Nary: nary(e, out); break;
    case Rule::Delimiter: delimiter(e, out); break;
    case Rule::Matrix: matrix(e, out); break;
    case Rule::EqArray: equation_array(e, out); break;
    case Rule::Accent: {
      // The argument serves a missing chr, value_or an empty one. A character without an accent
      // command also ends as \hat.
      const char32_t c = omml_char_property(e, "accPr", "chr", 0x0302).value_or(0x0302);
      out.push_command_braced(omml_accent_command(c).value_or("\\hat"), child_tex(e, "e"));
      break;
    }
    case Rule::Bar:
      out.push_command_braced(omml_property_value(e, "barPr", "pos") == "top" ? "\\overline" : "\\underline",
                              child_tex(e, "e"));
      break;
    // The mode is handed on, so a function name wrapped in a box is still read as a name.
    case Rule::Box: out.push_braced(child_tex(e, "e", mode)); break;
    case Rule::BorderBox: out.push_command_braced("\\boxed", child_tex(e, "e")); break;
    case Rule::Phantom:
      if (omml_flag_property(e, "phantPr", "show") == Flag::Off) out.push_command_braced("\\phantom", child_tex(e, "e"));
      else out.push_braced(child_tex(e, "e", mode));
      break;
    case Rule::Function:
      if (const XmlElement* name = math_child(e, "fName")) walk(*name, out, OmmlMode::FunctionName);
      out.push_braced(child_tex(e, "e"));
      break;
    case Rule::LimLow: limit(e, true, out, mode); break;
    case Rule::LimUpp: limit(e, false, out, mode); break;
    case Rule::GroupChar: group_char(e, out); break;
  }
}

void OmmlWalker::run(const XmlElement& r, TexWriter& out, OmmlMode mode) {
  const std::string text = run_text(r);
  if (text.empty()) return;
  if (omml_flag(omml_run_property(r, "nor")) == Flag::On) return out.push_text_mode(text);
  if (mode == OmmlMode::FunctionName) {
    // A name of ASCII letters becomes an operator: sin gives \sin, foo gives \operatorname{foo}.
    // Others, such as log2, go on as math text with the run's font.
    const std::string_view name = platform::unicode::trim_white_space(text);
    if (is_ascii_letters(name)) return out.push_command(*operator_name_command(name));
  }
  const std::string_view font = run_font_command(r);
  TexWriter inner;
  if (mode == OmmlMode::EquationArray) {
    std::string_view rest = text;
    // Splitting comes before escaping, which would turn "&" into \&: a&=b gives a & =b. A byte
    // search is enough, since an ASCII byte never occurs inside a longer UTF-8 character.
    for (bool first = true;; first = false) {
      if (!first) inner.push_text(" & ");
      const std::size_t amp = rest.find('&');
      inner.push_math_text(rest.substr(0, amp));
      if (amp == std::string_view::npos) break;
      rest.remove_prefix(amp + 1);
    }
  } else {
    inner.push_math_text(text);
  }
  if (font.empty()) out.append(std::move(inner));
  else out.push_command_braced(font, std::move(inner));
}

void OmmlWalker::fraction(const XmlElement& e, TexWriter& out) {
  const auto type = omml_property_value(e, "fPr", "type");
  TexWriter num = child_tex(e, "num"), den = child_tex(e, "den");
  // An absent type equals none of these strings, so it ends in the \frac branch together with
  // unknown types.
  if (type == "lin") {
    out.push_braced(std::move(num));
    out.push_text("/");
    out.push_braced(std::move(den));
  } else if (type == "skw") {
    out.push_text("{}^");
    out.push_braced(std::move(num));
    out.push_text("/_");
    out.push_braced(std::move(den));
  } else if (type == "noBar") {
    // \atop splits the whole group around it, so one pair of braces must hold both parts: n over k
    // gives {n\atop k}, where append supplies the space.
    out.push_text("{");
    out.append(std::move(num));
    out.push_command("\\atop");
    out.append(std::move(den));
    out.push_text("}");
  } else {
    out.push_command("\\frac");
    out.push_braced(std::move(num));
    out.push_braced(std::move(den));
  }
}

void OmmlWalker::nary(const XmlElement& e, TexWriter& out) {
  const char32_t c = omml_char_property(e, "naryPr", "chr", 0x222B).value_or(0x222B);
  // Characters that are unlisted, or whose entry is plain text or empty, are wrapped in
  // \operatorname* so that they still take limits like a large operator.
  if (const auto command = math_symbol_command(c); command && command->starts_with('\\')) {
    out.push_command(*command);
  } else {
    out.push_command("\\operatorname*");
    out.push_text("{");
    out.push_math_char(c);
    out.push_text("}");
  }
  const auto placement = omml_property_value(e, "naryPr", "limLoc");
  // TeX sets integral limits at the side, and those of operators such as \sum above and below in
  // display math, so a command is written only for the opposite placement. It must stand between
  // the operator and its scripts.
  if (is_integral_like(c)) {
    if (placement == "undOvr") out.push_command("\\limits");
  } else if (placement == "subSup") {
    out.push_command("\\nolimits");
  }
  // An empty limit writes no script. With i=1, n and x a sum becomes \sum_{i=1}^{n}{x}; with
  // supHide on, \sum_{i=1}{x}.
  if (omml_flag_property(e, "naryPr", "subHide") != Flag::On) {
    TexWriter sub = child_tex(e, "sub");
    if (!sub.empty()) {
      out.push_text("_{");
      out.append(std::move(sub));
      out.push_text("}");
    }
  }
  if (omml_flag_property(e, "naryPr", "supHide") != Flag::On) {
    TexWriter sup = child_tex(e, "sup");
    if (!sup.empty()) {
      out.push_text("^{");
      out.append(std::move(sup));
      out.push_text("}");
    }
  }
  out.push_braced(child_tex(e, "e"));
}

void OmmlWalker::delimiter(const XmlElement& e, TexWriter& out) {
  const auto open = omml_char_property(e, "dPr", "begChr", U'(');
  const auto close = omml_char_property(e, "dPr", "endChr", U')');
  const auto separator = omml_char_property(e, "dPr", "sepChr", U'|');
  // \left and \right must come in pairs, each with a delimiter, so an empty property still writes
  // ".", the invisible one: begChr "{" with an empty endChr gives \left\{ and \right. around the
  // items.
  out.push_command("\\left");
  out.push_text(delimiter_command(open));
  bool first = true;
  for (const XmlNode& n : e.children) {
    const XmlElement* item = n.element();
    if (!item || !item->matches(kOfficeMathNs, "e")) continue;
    // The separator depends on the position, not on the content, so an empty item keeps its place.
    // Items a and b give \left(a\middle|b\right) by default.
    if (!first) {
      // An empty separator property lists the items with commas.
      if (!separator) {
        out.push_text(",");
      } else {
        out.push_command("\\middle");
        out.push_text(delimiter_command(separator));
      }
    }
    first = false;
    TexWriter w;
    walk(*item, w, OmmlMode::Normal);
    out.append(std::move(w));
  }
  out.push_command("\\right");
  out.push_text(delimiter_command(close));
}

void OmmlWalker::matrix(const XmlElement& e, TexWriter& out) {
  out.push_command("\\begin{matrix}");
  bool first_row = true;
  for (const XmlNode& rn : e.children) {
    const XmlElement* row = rn.element();
    if (!row || !row->matches(kOfficeMathNs, "mr")) continue;
    if (!first_row) out.push_text(" \\\\");
    first_row = false;
    bool first_cell = true;
    for (const XmlNode& cn : row->children) {
      const XmlElement* cell = cn.element();
      if (!cell || !cell->matches(kOfficeMathNs, "e")) continue;
      out.push_text(first_cell ? " " : " & ");
      first_cell = false;
      TexWriter w;
      walk(*cell, w, OmmlMode::Normal);
      out.append(std::move(w));
    }
  }
  out.push_text(" \\end{matrix}");
}

void OmmlWalker::equation_array(const XmlElement& e, TexWriter& out) {
  // Rows are converted first and written later, because the environment name at the start depends
  // on all of them: one row with a column separator makes the whole array aligned.
  std::vector<TexWriter> rows;
  bool aligned = false;
  for (const XmlNode& n : e.children) {
    const XmlElement* item = n.element();
    if (!item || !item->matches(kOfficeMathNs, "e")) continue;
    TexWriter& row = rows.emplace_back();
    walk(*item, row, OmmlMode::EquationArray);
    aligned = aligned || row.text().find('&') != std::string::npos;
  }
  const std::string_view environment = aligned ? "aligned" : "gathered";
  std::string begin = "\\begin{", end = " \\end{";
  begin.append(environment).append("}");
  end.append(environment).append("}");
  out.push_command(begin);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out.push_text(" \\\\");
    out.push_text(" ");
    out.append(std::move(rows[i]));
  }
  out.push_text(end);
}

void OmmlWalker::limit(const XmlElement& e, bool lower, TexWriter& out, OmmlMode mode) {
  TexWriter base = child_tex(e, "e", mode);
  TexWriter lim = child_tex(e, "lim");
  // Inside a function name the limit is a script of the name: \lim_{...}.
  if (mode == OmmlMode::FunctionName) {
    out.append(std::move(base));
    out.push_text(lower ? "_" : "^");
    out.push_braced(std::move(lim));
  } else {
    out.push_command(lower ? "\\underset" : "\\overset");
    out.push_braced(std::move(lim));
    out.push_braced(std::move(base));
  }
}

void OmmlWalker::group_char(const XmlElement& e, TexWriter& out) {
  const char32_t c = omml_char_property(e, "groupChrPr", "chr", 0x23DF).value_or(0x23DF);
  if (const auto command = omml_accent_command(c)) return out.push_command_braced(*command, child_tex(e, "e"));
  out.push_command(omml_property_value(e, "groupChrPr", "pos") == "top" ? "\\overset" : "\\underset");
  TexWriter symbol;
  symbol.push_math_char(c);
  out.push_braced(std::move(symbol));
  out.push_braced(child_tex(e, "e"));
}

std::string element_tex(OmmlWalker& walker, const XmlElement& element) {
  TexWriter out;
  walker.walk(element, out, OmmlMode::Normal);
  return finish_formula(std::move(out));
}

}  // namespace

// A new walker starts at depth zero, so levels above the given element do not count toward the
// limit.
void omml_to_tex(const XmlElement& element, TexWriter& out, OmmlMode mode) { OmmlWalker().walk(element, out, mode); }

std::string omml_element_to_tex(const XmlElement& element) {
  OmmlWalker walker;
  return element_tex(walker, element);
}

std::vector<std::string> omml_element_to_math(const XmlElement& element) {
  std::vector<std::string> out;
  OmmlWalker walker;
  for (const XmlNode& n : element.children) {
    const XmlElement* c = n.element();
    if (!c || !c->matches(kOfficeMathNs, "oMath")) continue;
    std::string tex = element_tex(walker, *c);
    if (!tex.empty()) out.push_back(std::move(tex));
  }
  // The fallback also runs when oMath children exist but all came out empty. The list stays empty
  // if the element as a whole gives nothing either.
  if (!out.empty()) return out;
  std::string tex = element_tex(walker, element);
  if (!tex.empty()) out.push_back(std::move(tex));
  return out;
}

}  // namespace dovrel::math
