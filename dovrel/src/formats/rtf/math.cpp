// Equations: RTF math groups rebuilt as an Office Math element tree and
// converted to TeX. The tree keeps at most kMaxMathFrames named levels.
#include <algorithm>
#include <array>

#include "formats/rtf/state.h"
#include "shared/math/omml.h"

namespace dovrel::rtf {
namespace {

// Builds the element tree of a math zone on a stack of frames and turns it into Math inlines when
// the zone ends. open_math_zone starts s.math with a root frame, push_math_frame adds a nameless
// frame for a group, and the first control word met there names it. close_math_frames folds frames
// into their parents once their group depth is left; finish_math_zone folds the rest and converts
// the result. The push, word, close and finish steps dereference s.math, so they need an open
// zone.
constexpr std::array<std::string_view, 124> kOmmlNames = {
    "acc",       "accPr",     "aln",       "alnScr",     "argPr",      "argSz",      "bar",        "barPr",
    "baseJc",    "begChr",    "borderBox", "borderBoxPr", "box",       "boxPr",      "brk",        "brkBin",
    "brkBinSub", "cGp",       "cGpRule",   "chr",        "count",      "cSp",        "ctrlPr",     "d",
    "defJc",     "deg",       "degHide",   "den",        "diff",       "dispDef",    "dPr",        "e",
    "endChr",    "eqArr",     "eqArrPr",   "f",          "fName",      "fPr",        "func",       "funcPr",
    "groupChr",  "groupChrPr", "grow",     "hideBot",    "hideLeft",   "hideRight",  "hideTop",    "interSp",
    "intLim",    "intraSp",   "jc",        "lim",        "limLoc",     "limLow",     "limLowPr",   "limUpp",
    "limUppPr",  "lit",       "lMargin",   "m",          "mathFont",   "mathPr",     "maxDist",    "mc",
    "mcJc",      "mcPr",      "mcs",       "mPr",        "mr",         "nary",       "naryLim",    "naryPr",
    "noBreak",   "nor",       "num",       "objDist",    "oMath",      "oMathPara",  "oMathParaPr", "opEmu",
    "phant",     "phantPr",   "plcHide",   "pos",        "postSp",     "preSp",      "r",          "rad",
    "radPr",     "rMargin",   "rPr",       "rSp",        "rSpRule",    "scr",        "sepChr",     "show",
    "shp",       "smallFrac", "sPre",      "sPrePr",     "sSub",       "sSubPr",     "sSubSup",    "sSubSupPr",
    "sSup",      "sSupPr",    "strikeBLTR", "strikeH",   "strikeTLBR", "strikeV",    "sty",        "sub",
    "subHide",   "sup",       "supHide",   "t",          "transp",     "type",       "vertJc",     "wrapIndent",
    "wrapRight", "zeroAsc",   "zeroDesc",  "zeroWid"};

// Pops the innermost frame into its parent: a named element as a child,
// an unnamed one by its children.
void pop_frame(MathZone& zone) {
  MathFrame frame = std::move(zone.frames.back());
  zone.frames.pop_back();
  // Looked up after the pop, so the zone must hold at least two frames on entry; both callers
  // check for that.
  XmlElement& parent = zone.frames.back().element;
  if (!frame.element.local_name.empty()) {
    parent.children.emplace_back(std::move(frame.element));
  } else {
    // A group that never got a name leaves no level behind: an oMathPara inside a nameless group
    // moves up to that group's parent, and so can reach the root, where finish_math_zone looks for
    // it.
    for (XmlNode& node : frame.element.children) parent.children.push_back(std::move(node));
  }
}

}  // namespace

// Exact, case-sensitive match by a linear scan. The list is not in byte order ("dispDef" stands
// before "dPr"), so a binary search would miss names.
bool is_omml_name(std::string_view name) {
  return std::find(kOmmlNames.begin(), kOmmlNames.end(), name) != kOmmlNames.end();
}

XmlElement new_math_element(std::string name) {
  static const XmlNamespace ns{std::string(math::kOfficeMathNs)};
  return XmlElement(std::move(name), ns);
}

void open_math_zone(RtfBodyState& s) {
  s.group.destination = Destination::Math;
  MathZone zone;
  zone.depth = s.depth();
  // The root is named from the start, so a word met directly in the zone becomes its child instead
  // of its name.
  zone.frames.push_back(MathFrame{s.depth(), new_math_element("zone")});
  s.math = std::move(zone);
}

void push_math_frame(RtfBodyState& s) {
  // Past the bound a group gets no element: its content joins the innermost one.
  if (s.math->frames.size() >= kMaxMathFrames) return;
  s.math->frames.push_back(MathFrame{s.depth(), new_math_element("")});
}

void math_control_word(RtfBodyState& s, std::string_view name, std::optional<std::int32_t> param) {
  XmlElement& inner = s.math->frames.back().element;
  if (inner.local_name.empty()) {
    // The first word names the frame, and its parameter is dropped.
    inner.local_name = std::string(name);
    return;
  }
  // Later words become children, a parameter turning into their text: "d" and then "count" with 2
  // gives a d element holding a count element with the text "2".
  XmlElement child = new_math_element(std::string(name));
  if (param) child.children.emplace_back(std::to_string(*param));
  inner.children.emplace_back(std::move(child));
}

// Folds by depth, not by count, so groups that got no frame at the bound need no special care.
// With frames at depths 3, 5 and 6, a `depth` of 5 folds only the last; the root stays whatever
// its depth.
void close_math_frames(RtfBodyState& s, std::size_t depth) {
  MathZone& zone = *s.math;
  while (zone.frames.size() > 1 && zone.frames.back().depth > depth) pop_frame(zone);
}

void finish_math_zone(RtfBodyState& s) {
  MathZone zone = std::move(*s.math);
  // A moved-from optional still holds a value, so the zone has to be ended explicitly.
  s.math.reset();
  while (zone.frames.size() > 1) pop_frame(zone);
  const XmlElement root = std::move(zone.frames.front().element);
  const XmlElement* target = &root;
  // Only direct children of the root are searched and the first match wins; without one the whole
  // root is converted and display_math is left as it was.
  for (const XmlNode& node : root.children) {
    if (const XmlElement* e = node.element(); e && e->matches(math::kOfficeMathNs, "oMathPara")) {
      target = e;
      // Read and cleared by finish_paragraph when the paragraph ends.
      s.display_math = true;
      break;
    }
  }
  bool first = true;
  for (std::string& tex : math::omml_element_to_math(*target)) {
    if (!first) s.inlines.push_back(LineBreak{});
    first = false;
    s.inlines.push_back(Math{std::move(tex)});
  }
}

}  // namespace dovrel::rtf
