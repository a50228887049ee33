/*
 * Checks Object values that are built directly in code, without the parser. Size estimates,
 * printed forms and reference JSON are compared with exact expected results, while copies are
 * checked for sharing their storage until one of them changes. The last test builds a tree far too
 * deep for recursive code and puts it through copying, comparing, printing and destruction.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {
namespace {

TEST(ObjectTest, EstimatedSizes) {
  struct Case {
    const char* label;
    Object object;
    std::uint64_t expected;
  };
  Dictionary page{{"Type", Object::name("Page")}};
  // Plain values cost 32, names and strings add their length, and containers cost 64 plus their
  // content. The array [1 2] gives 64 + 32 + 32 = 128. A dictionary key is charged like a name, so
  // << /Type /Page >> gives 64 + 36 + 36 = 136.
  const Case cases[] = {
      {"integer", Object(7), 32},
      {"name", Object::name("Type"), 36},
      {"empty array", Object(Array{}), 64},
      {"array [1 2]", Object(Array{Object(1), Object(2)}), 128},
      {"<< /Type /Page >>", Object(page), 136},
      {"stream of 1000 bytes", Object::stream(Dictionary{}, platform::SharedBytes(std::string(1000, 'x'))), 1064},
      {"string", Object::string("abc"), 35},
      {"reference", Object::reference(1, 0), 32},
  };
  for (const auto& c : cases) EXPECT_EQ(c.object.estimated_size(8), c.expected) << c.label;
  // With no depth budget left a flat 64 is returned, even for an integer that would otherwise cost
  // 32.
  EXPECT_EQ(Object(1).estimated_size(0), 64u);
}

TEST(ObjectTest, EstimateStopsAtDepthBudget) {
  Object inner = Array{Object::string(std::string(1'000'000, 'a'))};
  for (int i = 0; i < 8; ++i) inner = Array{inner};
  // There are nine arrays in all. Eight use up the budget at 64 each and the ninth gets the flat
  // 64, giving 576, so the megabyte string inside is never counted.
  EXPECT_EQ(inner.estimated_size(8), 8u * 64 + 64);
}

TEST(ObjectTest, CopiesShareStreamDataAndContainers) {
  Object s = Object::stream(Dictionary{{"Length", Object(3)}}, platform::SharedBytes(std::string("abc")));
  Object copy = s;
  // Equality would hold for a full copy as well, so sharing of the buffer is checked separately.
  EXPECT_TRUE(copy.as_stream()->data.shares_buffer_with(s.as_stream()->data));
  EXPECT_EQ(copy, s);

  Object arr = Array{Object(1), Object(2)};
  Object arr2 = arr;
  EXPECT_TRUE(arr2.as_array()->shares_with(*arr.as_array()));
  arr2.as_array_mut()->push_back(Object(3));  // copy on write
  EXPECT_EQ(arr.as_array()->size(), 2u);
  EXPECT_EQ(arr2.as_array()->size(), 3u);
  EXPECT_NE(arr, arr2);
}

TEST(ObjectTest, PrintedForms) {
  struct Case {
    Object object;
    const char* expected;
  };
  // Each type must print differently, as in Integer(1) and Real(1.0), because the differential
  // parser tests compare values through this text.
  const Case cases[] = {
      {Object(5), "Integer(5)"},
      {Object::name("Type"), "Name(\"Type\")"},
      {Object::string("Hi"), "String([72, 105])"},
      {Object(Array{Object(1), Object(2.5)}), "Array([Integer(1), Real(2.5)])"},
      {Object(Dictionary{{"Type", Object::name("Page")}}), "Dictionary({\"Type\": Name(\"Page\")})"},
      {Object::reference(12, 0), "Reference(ObjectRef { id: 12, gen: 0 })"},
      {Object::stream(Dictionary{}, platform::SharedBytes(std::string("abc"))), "Stream { dict: {}, data: b\"abc\" }"},
      {Object(), "Null"},
      {Object(true), "Boolean(true)"},
      {Object(1.0), "Real(1.0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.object.debug(), c.expected);
}

TEST(ObjectTest, TypeNamesAndReferenceJson) {
  const char* names[] = {"Null", "Boolean", "Integer", "Real", "String",
                         "Name", "Array", "Dictionary", "Stream", "Reference"};
  // The index is cast to Object::Type, so the list must follow the order of the enum.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Object::type_name(static_cast<Object::Type>(i)), names[i]);
  EXPECT_EQ(ObjectRef(4294967295u, 65535).serialize(), "{\"id\":4294967295,\"gen\":65535}");
  EXPECT_EQ(ObjectRef(12, 0).serialize(), "{\"id\":12,\"gen\":0}");
}

TEST(ObjectTest, VeryDeepTreesCopyCompareAndDropWithoutRecursion) {
  // Built by code, far past what the parser accepts: must not overflow the stack.
  Object deep = Object(1);
  // Arrays and dictionaries alternate, so a walk through the tree has to handle both kinds nested
  // in each other. Both trees are also destroyed at the end of the test, which must not recurse
  // either.
  for (int i = 0; i < 1'000'000; ++i) {
    if (i % 2) deep = Array{std::move(deep)};
    else deep = Dictionary{{"K", std::move(deep)}};
  }
  Object copy = deep;
  EXPECT_EQ(copy.nesting_depth(), 1'000'000u);
  EXPECT_TRUE(copy == deep);
  // The printed form is cut off at some depth, otherwise a million levels would give megabytes of
  // text.
  EXPECT_LT(deep.debug().size(), 2000u);
}

}  // namespace
}  // namespace pdf_kolim
