/*
 * Checks three pieces of the converter: whether preprocessing drops an element under a given
 * preset, whether an element counts as navigation, and how link references are numbered and
 * printed. The two table tests parse each snippet and ask about its first root node, so a snippet
 * must start with the element under test. The reference test keeps one collector throughout, so
 * its expected numbers depend on call order.
 */
#include "converter/removal.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/navigation.h"
#include "converter/references.h"
#include "parser/parse.h"

namespace vornet {
namespace {

struct FirstElement {
  ParsedDocument doc;
  explicit FirstElement(std::string html) : doc(*parse_html(std::move(html))) {}
  // Indexes without a check, so the html must yield at least one root.
  NodeId id() const { return doc.roots()[0]; }
};

TEST(Removal, RulesByPreset) {
  using P = PreprocessingPreset;
  struct Case {
    std::string_view html;
    P preset;
    bool removed;
  };
  // A bare header stays under Standard, but class site-header makes it go; a bare footer goes only
  // under Aggressive.
  const Case cases[] = {
      {"<nav></nav>", P::Standard, true},
      {"<form></form>", P::Standard, true},
      {"<noscript></noscript>", P::Standard, false},
      {"<noscript></noscript>", P::Aggressive, true},
      {"<div class=popup></div>", P::Standard, false},
      {"<div class=Social_Share></div>", P::Aggressive, true},
      {"<div class=cookie-banner></div>", P::Aggressive, false},
      {"<div id=gdpr></div>", P::Aggressive, true},
      {"<header class=cookie></header>", P::Aggressive, false},
      {"<header class=site-header></header>", P::Standard, true},
      {"<header></header>", P::Standard, false},
      {"<footer></footer>", P::Standard, false},
      {"<footer></footer>", P::Aggressive, true},
      {"<nav></nav>", P::Minimal, false},
  };
  for (const auto& c : cases) {
    FirstElement e{std::string(c.html)};
    HtmlOptions o;
    o.preprocessing_preset = c.preset;
    const std::string tag(e.doc.element_name(e.doc.name_id(e.id())).lowercase);
    EXPECT_EQ(is_removable_by_preprocessing(tag, e.doc, e.id(), o), c.removed) << c.html;
  }
  FirstElement noscript{"<noscript></noscript>"};
  HtmlOptions off;
  off.preprocessing_preset = P::Aggressive;
  // Turning navigation removal off spares nav even under Aggressive, while noscript still goes.
  off.remove_navigation = false;
  EXPECT_TRUE(is_removable_by_preprocessing("noscript", noscript.doc, noscript.id(), off));
  FirstElement nav{"<nav></nav>"};
  EXPECT_FALSE(is_removable_by_preprocessing("nav", nav.doc, nav.id(), off));
  // Overrides the preset: the noscript removed above now stays.
  off.preprocess = false;
  EXPECT_FALSE(is_removable_by_preprocessing("noscript", noscript.doc, noscript.id(), off));
}

TEST(Removal, NavigationContainers) {
  struct Case {
    std::string_view html;
    bool nav;
  };
  // Class names match as whole words in any case, so NavBar counts but navbar-main does not. The
  // label "Stock prices" counts, having "toc" inside "Stock". An empty label does not keep the
  // class from deciding.
  const Case cases[] = {
      {"<div role=navigation>", true},
      {"<div role='main navigation'>", true},
      {"<div role=nav>", false},
      {"<div class=nav>", true},
      {"<div class='breadcrumb active'>", true},
      {"<div class=breadcrumb-item>", false},
      {"<div class=Site_Header>", true},
      {"<div class=site.nav>", true},
      {"<div class=NavBar>", true},
      {"<div class='navbar-main nav2'>", false},
      {"<div id=TOC>", true},
      {"<div aria-label='Table of Contents'>", true},
      {"<div aria-label='Stock prices'>", true},
      {"<div aria-label='' class=menu>", true},
      {"<div aria-label=''>", false},
      {"<div>", false},
  };
  for (const auto& c : cases) {
    FirstElement e{std::string(c.html)};
    EXPECT_EQ(is_navigation_container(e.doc, e.id()), c.nav) << c.html;
  }
}

TEST(References, NumbersAndDefinitions) {
  ReferenceCollector refs;
  EXPECT_EQ(refs.register_reference("u", std::nullopt), 1u);
  EXPECT_EQ(refs.register_reference("u", std::nullopt), 1u);
  EXPECT_EQ(refs.register_reference("u", std::nullopt), 1u);
  EXPECT_EQ(render_reference_definitions(refs.entries()), "[1]: u\n");
  // The title is part of an entry's identity: "u" with a title gets 2, not the 1 of the untitled
  // "u".
  EXPECT_EQ(refs.register_reference("u", std::string_view("t")), 2u);
  EXPECT_EQ(refs.register_reference("v", std::string_view("a\"b\\c")), 3u);
  EXPECT_EQ(render_reference_definitions(refs.entries()), "[1]: u\n[2]: u \"t\"\n[3]: v \"a\\\"b\\\\c\"\n");
  EXPECT_EQ(render_reference_definitions({}), "");
  // With nothing to escape, the title comes back without a copy.
  EXPECT_TRUE(escape_link_title("plain").is_borrowed());
}

}  // namespace
}  // namespace vornet
