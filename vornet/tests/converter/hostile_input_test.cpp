// The whole document road on hostile nesting, run on a thread with a small
// stack: any recursion over the input's depth would overflow it.
#include <gtest/gtest.h>

#include <string>

#include "converter/dom_context.h"
#include "converter/misnesting.h"
#include "converter/repair/repair_markup.h"
#include "converter/utility/content/inline_text.h"
#include "parser/parse.h"
#include "parser/selector.h"
#include "platform/thread.h"
#include "rcdom/rcdom.h"
#include "rcdom/serialize.h"

namespace vornet {
namespace {

// Shared among 200000 levels this is about 1.3 bytes a level, far less than any stack frame needs.
constexpr std::size_t kSmallStack = 256 * 1024;

std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += unit;
  return out;
}

TEST(HostileInput, DeepNestingThroughTheDocumentRoad) {
  for (const char* unit : {"<div>", "<b>"}) {
    // The lambda returns a report instead of asserting, because ASSERT macros return void and
    // can't stand in a function with a result. The caller then compares the whole report in one
    // go.
    const auto result = platform::run_with_stack(kSmallStack, [&] {
      const std::string html = repeat(unit, 200000) + "x";
      const auto doc = parse_html(html);
      if (!doc) return std::string("parse failed");
      const DomContext dom = DomContext::build(*doc);
      std::string report = has_misnested_structure(dom, *doc) ? "misnested" : "clean";
      report += " text=" + collect_text_content(*doc, dom, doc->roots()[0]);
      report += " inline=" + std::to_string(collect_inline_text(doc->roots(), *doc, dom).text.size());
      // Each document has one kind of element, so neither selector can match. A candidate still
      // has its long chain of ancestors to be checked against, which is the costly part.
      report += " selected=" + std::to_string(select_all(*doc, *SelectorList::parse("div b, b > b div")).size());
      report += repair_html_markup(html) ? " repaired" : " declined";
      return report;
    });
    ASSERT_TRUE(result.has_value()) << unit;
    // A div is block-level, so a link label collects nothing from it.
    EXPECT_EQ(*result, std::string("clean text=x inline=") + (unit[1] == 'd' ? "0" : "1") + " selected=0 declined")
        << unit;
  }
}

TEST(HostileInput, RepairBelowTheDepthLimitDoesNotRecurse) {
  const auto result = platform::run_with_stack(kSmallStack, [] {
    // A declined repair is turned into 0, which fails the size check below.
    const auto out = repair_html_markup(repeat("<div>", 4000) + "x");
    return out ? out->size() : 0;
  });
  ASSERT_TRUE(result.has_value());
  // A div written with its end tag takes 5 + 6 = 11 bytes, so 4000 take 44000. The text and the
  // html wrapper make it strictly more.
  EXPECT_GT(*result, 4000u * 11);
}

TEST(HostileInput, DeepRepairTreeIsReleasedWithoutRecursion) {
  const auto result = platform::run_with_stack(kSmallStack, [] {
    // Locals are destroyed in reverse order, so dom goes last and lets go of the whole chain on
    // the small stack. The release is under test as much as the writing.
    RcDom dom;
    Handle parent = dom.document_node();
    for (int k = 0; k < 100000; ++k) {
      Handle child = dom.create_element(QualName{Namespace::Html, "div", {}}, {}, {});
      dom.append(parent, child);
      parent = child;
    }
    std::string out;
    HtmlSerializer s(out);
    return serialize_dom_node(dom.document_node(), s, TraversalScope::ChildrenOnly).has_value() ? out.size() : 0;
  });
  ASSERT_TRUE(result.has_value());
  // The count is exact: the document node writes nothing of its own, and each div adds 11 bytes.
  EXPECT_EQ(*result, 100000u * 11);
}

}  // namespace
}  // namespace vornet
