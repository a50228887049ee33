#include "text/self_closing_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace vornet {
namespace {

struct Found {
  bool hit;
  std::size_t start, name_end, end;
};

Found find(const std::string& text, std::size_t from = 0) {
  SelfClosingMatch m{};
  const bool hit = find_self_closing_tag(text.data(), text.size(), from, &m);
  return hit ? Found{true, m.start, m.name_end, m.end} : Found{false, 0, 0, 0};
}

// A name starts with a letter and holds letters, digits and "_:.-" up to
// the "/>"; the first tag that closes itself so is found, the '<' at or
// after the start.
TEST(SelfClosingTag, NamesAndTheirBytes) {
  const struct {
    std::string text;
    bool hit;
    std::size_t start;
  } cases[] = {
      {"<br/>", true, 0},       {"x<a:b.c_d-9/>", true, 1}, {"<br />", false, 0},   {"<1a/>", false, 0},
      {"<-a/>", false, 0},      {"</a/>", false, 0},        {"<a b/>", false, 0},    {"<a\xE9/>", false, 0},
      {"<a/ >", false, 0},      {"<<a/>", true, 1},         {"<a<b/>", true, 2},     {"a/>", false, 0},
      {"<a/><b/>", true, 0},    {"<a></b/>", false, 0},     {"<ab/>/>", true, 0},    {"/><a/>", true, 2},
      {"", false, 0},           {"<", false, 0},            {"<a/", false, 0},       {"<Z9/>", true, 0},
  };
  for (const auto& c : cases) {
    const Found f = find(c.text);
    EXPECT_EQ(f.hit, c.hit) << c.text;
    if (!f.hit || !c.hit) continue;
    EXPECT_EQ(f.start, c.start) << c.text;
    EXPECT_EQ(f.name_end + 2, f.end) << c.text;
    EXPECT_EQ(c.text.substr(f.name_end, 2), "/>") << c.text;
  }
}

// The '<' must lie at or after the start: at every start position over a
// text with tags at block boundaries, the answer is the first such tag.
TEST(SelfClosingTag, EveryStartPosition) {
  std::string text = std::string(13, 'x') + "<ab/>" + std::string(9, ' ') + "<c-d/>" + std::string(20, 'y') + "<e/>";
  const std::size_t tags[] = {13, 27, 53};
  for (std::size_t from = 0; from <= text.size() + 1; ++from) {
    const Found f = find(text, from);
    std::size_t expect = std::string::npos;
    for (std::size_t t : tags)
      if (t >= from) {
        expect = t;
        break;
      }
    EXPECT_EQ(f.hit, expect != std::string::npos) << from;
    if (f.hit) EXPECT_EQ(f.start, expect) << from;
  }
}

}  // namespace
}  // namespace vornet
