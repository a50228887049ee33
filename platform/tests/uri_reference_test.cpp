/*
 * Runs resolve_uri_reference over a table of base, reference and expected URI, and
 * remove_dot_segments over bare paths. Most rows share one base with directories, a last segment
 * holding ';' and a query, so each of those rows shows which of these parts the reference
 * replaces.
 */
#include "platform/json_schema/uri_reference.h"

#include <gtest/gtest.h>

namespace {

using platform::json_schema::remove_dot_segments;
using platform::json_schema::resolve_uri_reference;

TEST(UriReference, ResolvesAgainstBase) {
  struct Case {
    std::string_view base, ref, expected;
  };
  // With "../../../g" the base path /b/c/d;p first loses its last segment; two ".." then climb to
  // the root and the third finds nothing left to remove, giving /g. A base path without a slash,
  // as in urn:example:root, is replaced whole.
  const Case cases[] = {
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
      {"http://a/b/c/d;p?q", "https://x/a/./b/../c", "https://x/a/c"},
      {"http://a", "b", "http://a/b"},
      {"urn:example:root", "other", "urn:other"},
      // No base: a relative reference stays as written, an absolute one is normalised.
      {"", "tree/../x", "tree/../x"},
      {"", "https://example.com/a/../b", "https://example.com/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_uri_reference(c.base, c.ref), c.expected) << c.base << " + " << c.ref;
}

TEST(UriReference, RemovesDotSegments) {
  EXPECT_EQ(remove_dot_segments("/a/b/c/./../../g"), "/a/g");
  EXPECT_EQ(remove_dot_segments("mid/content=5/../6"), "mid/6");
  EXPECT_EQ(remove_dot_segments("/../../x"), "/x");
  // The ".." takes "a" away and a lone slash remains, although the input did not start with one.
  EXPECT_EQ(remove_dot_segments("a/.."), "/");
  EXPECT_EQ(remove_dot_segments(""), "");
}

}  // namespace
