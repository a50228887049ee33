/*
 * Checks how DrawingML paragraph properties turn into list level styles, how a list style fills
 * its nine levels, and how a specific style is laid over an inherited one. Each test passes only
 * the inner XML; parse wraps it in a root element, and level or parse_list_style reads the
 * children of that root. Values left unset stay distinct from values set to false, which is what
 * lets the merge tell an override from a gap.
 */
#include <gtest/gtest.h>

#include "shared/drawingml_lists.h"

namespace dovrel {
namespace {

// The first element of `xml`, whose "a:" prefix is bound to DrawingML.
struct Parsed {
  XmlElement document;
  // The reference points into document, so it is valid only as long as this Parsed lives. The list
  // style tests therefore keep the Parsed in a local variable.
  const XmlElement& root() const {
    for (const XmlNode& n : document.children)
      if (const XmlElement* e = n.element()) return *e;
    throw std::runtime_error("no root");
  }
};
Parsed parse(std::string_view body) {
  // The "o:" prefix is bound to a foreign namespace, so a test can add elements with a known local
  // name that must be ignored.
  std::string xml = "<a:r xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' xmlns:o='urn:other'>";
  xml += body;
  xml += "</a:r>";
  auto parsed = parse_xml(xml);
  // Throws because ASSERT macros need a function returning void; the exception still fails the
  // calling test.
  if (!parsed) throw std::runtime_error("test XML does not parse");
  return Parsed{std::move(*parsed)};
}

ListLevelStyle level(std::string_view children) { return parse_level_properties(parse(children).root()); }

TEST(DrawingMlLists, BulletsAndNumbering) {
  struct Case {
    const char* xml;
    BulletStyle bullet;
    ListKind scheme;
    NumberDelimiter delimiter;
    std::uint16_t start;
  };
  const auto D = ListKind::Decimal;
  const auto P = NumberDelimiter::Period;
  // Start numbers are held to 1 through 32767: 40000 becomes 32767, and 0 and -5 become 1. Text
  // that is no number, or has too many digits to read, also gives 1 and not the upper limit. An
  // absent type, or "hebrew2Minus", falls back to Decimal with Period, whereas "circleNumDbPlain"
  // falls back to Decimal but keeps NoDelimiter. A buChar followed by buNone or buAutoNum gives
  // way to it.
  const Case cases[] = {
      {"<a:buAutoNum type='romanUcParenBoth' startAt='40000'/>", BulletStyle::AutoNumber, ListKind::UpperRoman,
       NumberDelimiter::ParenBoth, 32767},
      {"<a:buAutoNum type='alphaLcParenR' startAt='+7'/>", BulletStyle::AutoNumber, ListKind::LowerLetter,
       NumberDelimiter::ParenRight, 7},
      {"<a:buAutoNum type='arabicPlain' startAt='-5'/>", BulletStyle::AutoNumber, D, NumberDelimiter::NoDelimiter, 1},
      {"<a:buAutoNum type='circleNumDbPlain' startAt='x'/>", BulletStyle::AutoNumber, D,
       NumberDelimiter::NoDelimiter, 1},
      {"<a:buAutoNum type='hebrew2Minus' startAt='99999999999999999999'/>", BulletStyle::AutoNumber, D, P, 1},
      {"<a:buAutoNum startAt='0'/>", BulletStyle::AutoNumber, D, P, 1},
      {"<a:buAutoNum type='alphaUcPeriod' startAt='2'/>", BulletStyle::AutoNumber, ListKind::UpperLetter, P, 2},
      {"<a:buChar char='x'/><a:buNone/>", BulletStyle::NoBullet, D, P, 1},
      {"<a:buChar char='x'/><a:buAutoNum type='romanLcPeriod'/>", BulletStyle::AutoNumber, ListKind::LowerRoman, P, 1},
      {"<a:buChar char='x'/>", BulletStyle::CharBullet, D, P, 1},
      {"<a:buFont typeface='x'/><o:buNone/>", BulletStyle::Inherit, D, P, 1},
  };
  for (const Case& c : cases) {
    const ListLevelStyle s = level(c.xml);
    EXPECT_EQ(s.bullet, c.bullet) << c.xml;
    EXPECT_EQ(s.scheme, c.scheme) << c.xml;
    EXPECT_EQ(s.delimiter, c.delimiter) << c.xml;
    EXPECT_EQ(s.start_number, c.start) << c.xml;
  }
}

TEST(DrawingMlLists, RunFlags) {
  // The first defRPr counts, so bold stays true despite the second. An explicit "noStrike" gives
  // false, not nullopt.
  ListLevelStyle s = level("<a:defRPr b='1' i='false' strike='noStrike'/><a:defRPr b='0'/>");
  EXPECT_EQ(s.bold, true);
  EXPECT_EQ(s.italic, false);
  EXPECT_EQ(s.strikethrough, false);
  EXPECT_EQ(s.code, std::nullopt);
  // "TRUE" in capitals reads as false rather than as unset, and a double strike counts as
  // strikethrough.
  s = level("<a:defRPr b='TRUE' strike='dblStrike'/>");
  EXPECT_EQ(s.bold, false);
  EXPECT_EQ(s.italic, std::nullopt);
  EXPECT_EQ(s.strikethrough, true);
  EXPECT_EQ(level("").bold, std::nullopt);
  // The foreign defRPr does not use up the place of the first one.
  s = level("<o:defRPr b='1'/><a:defRPr b='0'/>");
  EXPECT_EQ(s.bold, false);
}

TEST(DrawingMlLists, ListStylesAndLayering) {
  const auto absent = parse_list_style(nullptr);
  for (const ListLevelStyle& s : absent) EXPECT_EQ(s, ListLevelStyle{});
  Parsed style = parse("<a:defPPr><a:buNone/></a:defPPr><a:lvl2pPr><a:buChar char='-'/></a:lvl2pPr>"
                       "<a:lvl2pPr><a:buNone/></a:lvl2pPr><o:lvl1pPr><a:buNone/></o:lvl1pPr>"
                       "<a:lvl9pPr><a:buAutoNum type='arabicPeriod'/></a:lvl9pPr>");
  // Level n lands at index n - 1. The first lvl2pPr wins over its repeat, and defPPr reaches no
  // level, so index 0 keeps its defaults.
  const auto levels = parse_list_style(&style.root());
  EXPECT_EQ(levels[0], ListLevelStyle{});
  EXPECT_EQ(levels[1].bullet, BulletStyle::CharBullet);
  EXPECT_EQ(levels[8].bullet, BulletStyle::AutoNumber);
  for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(levels[i], ListLevelStyle{});
  // Only lvl1pPr to lvl9pPr name levels; one of another namespace is passed over.
  Parsed near = parse("<a:lvl0pPr><a:buNone/></a:lvl0pPr><a:lvl10pPr><a:buNone/></a:lvl10pPr>"
                      "<a:lvlApPr><a:buNone/></a:lvlApPr><a:Lvl3pPr><a:buNone/></a:Lvl3pPr>"
                      "<a:lvl3ppr><a:buNone/></a:lvl3ppr><o:lvl3pPr><a:buNone/></o:lvl3pPr>"
                      "<a:lvl3pPr><a:buChar char='-'/></a:lvl3pPr>");
  const auto near_levels = parse_list_style(&near.root());
  for (std::size_t i = 0; i < 9; ++i)
    EXPECT_EQ(near_levels[i].bullet, i == 2 ? BulletStyle::CharBullet : BulletStyle::Inherit) << i;

  ListLevelStyle inherited = level("<a:buAutoNum type='alphaLcParenR' startAt='3'/><a:defRPr b='1' i='1'/>");
  ListLevelStyle specific = level("<a:defRPr i='0'/>");
  // The merge works field by field: only italic is set in the specific style, so the bullet, its
  // start number and bold come from the inherited one.
  ListLevelStyle merged = merge_list_level_style(inherited, specific);
  EXPECT_EQ(merged.bullet, BulletStyle::AutoNumber);
  EXPECT_EQ(merged.start_number, 3);
  EXPECT_EQ(merged.bold, true);
  EXPECT_EQ(merged.italic, false);
  // An explicit buNone is a value, not a gap, so it replaces the inherited numbering while bold
  // survives.
  merged = merge_list_level_style(inherited, level("<a:buNone/>"));
  EXPECT_EQ(merged.bullet, BulletStyle::NoBullet);
  EXPECT_EQ(merged.bold, true);
}

}  // namespace
}  // namespace dovrel
