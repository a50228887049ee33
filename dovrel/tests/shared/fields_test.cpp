/*
 * Checks how a HYPERLINK field instruction and its already built result inlines become a link, or
 * stay plain inlines when there is nothing to link. Each instruction is run with the result "r",
 * and describe turns the outcome into one string showing target kind, target and children.
 */
#include <gtest/gtest.h>

#include "shared/fields.h"
#include "shared/model_helpers.h"

namespace dovrel {
namespace {

using test::text;

// "Link(kind:target)[children]" or the plain texts of the inlines.
std::string describe(const std::vector<Inline>& inlines) {
  // Inlines other than links and texts leave no trace here, so tests that involve line breaks
  // compare the inlines themselves.
  std::string out;
  for (const Inline& in : inlines) {
    if (const Link* l = in.get_if<Link>()) {
      out += "Link(" + std::to_string(static_cast<int>(l->target.kind)) + ":" + l->target.text + ")[" +
             describe(l->children) + "]";
    } else if (const Text* t = in.get_if<Text>()) {
      out += t->text;
    }
  }
  return out;
}

TEST(HyperlinkField, Instructions) {
  // Kinds: 0 Url, 1 Internal, 2 Fragment.
  const std::pair<const char*, const char*> cases[] = {
      {"HYPERLINK \"urn:isbn:123\"", "Link(0:urn:isbn:123)[r]"},
      {"HYPERLINK \\l \"_Toc1\"", "Link(2:_Toc1)[r]"},
      {"HYPERLINK \"doc2.docx\" \\l \"part\"", "Link(1:doc2.docx#part)[r]"},
      {"HYPERLINK \"urn:a\" \\l \"s\"", "Link(0:urn:a#s)[r]"},
      {"HYPERLINK \\o \"tip\" \"urn:a\"", "Link(0:urn:a)[r]"},
      {"HYPERLINK \"urn:a\" \\o \\l \"b\"", "Link(0:urn:a#b)[r]"},
      {"HYPERLINK \"a\\\\b\\\"c\"", "Link(1:a\\b\"c)[r]"},
      {"HYPERLINK C:\\dir\\file.doc", "Link(1:C:\\dir\\file.doc)[r]"},
      {"hyperlink \"urn:x\"", "Link(0:urn:x)[r]"},
      {"\"HYPERLINK\" \"urn:x\" \"urn:y\"", "Link(0:urn:x)[r]"},
      {" HYPERLINK  \"  \"  \"urn:z\" \\l \"  \"", "Link(0:urn:z)[r]"},
      {"HYPERLINK \"urn:a\" \\l \"one\" \\l \"two\"", "Link(0:urn:a#two)[r]"},
      {"HYPERLINK \"unterminated", "Link(1:unterminated)[r]"},
      {"HYPERLINK \"x\\", "Link(1:x)[r]"},
      {"HYPERLINK \"\\q\"", "Link(1:\\q)[r]"},
      {"PAGEREF x", "r"},
      {"REF _Ref1 \\h", "r"},
      {"HYPERLINK", "r"},
      {"HYPERLINK \\", "r"},
      {"", "r"},
      {"\\l HYPERLINK", "r"},
      // Around the plain quoted shape: blank quotes, other spacing, escapes
      // and text after the quotes.
      {"HYPERLINK \"  \"", "r"},
      {"\tHYPERLINK\t\" urn:p \"\r\n", "Link(0:urn:p)[r]"},
      {"HYPERLINK\"urn:q\"", "r"},
      {"HYPERLINK \"urn:a\" \"urn:b\"", "Link(0:urn:a)[r]"},
      {"HYPERLINK \"urn:a\\\\b\"", "Link(0:urn:a\\b)[r]"},
      {"HYPERLINK \"urn:a\"\xc2\xa0", "Link(0:urn:a)[r]"},
      {"HYPERLINKS \"urn:a\"", "r"},
  };
  // A bare "r" means the result came back unlinked. The keyword must be the first word and stand
  // apart, so "HYPERLINK\"urn:q\"" fails, yet its case is free and it may be quoted.
  for (const auto& [instruction, expected] : cases) {
    std::vector<Inline> result{text("r")};
    EXPECT_EQ(describe(parse_hyperlink_field(instruction, std::move(result))), expected) << instruction;
  }
}

TEST(HyperlinkField, BlankResultsStayUnlinked) {
  std::vector<Inline> blank{text(" "), Inline{LineBreak{}}};
  // The result is passed without a move because the next line compares against it.
  auto out = parse_hyperlink_field("HYPERLINK \"urn:a\"", blank);
  EXPECT_EQ(out, blank);
  // A result with a blank run and a visible one keeps both inside the link.
  std::vector<Inline> mixed{text(" "), text("x")};
  out = parse_hyperlink_field("HYPERLINK \"urn:a\"", mixed);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].get_if<Link>()->children, mixed);
}

}  // namespace
}  // namespace dovrel
