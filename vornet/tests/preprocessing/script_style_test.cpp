#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/utility/preprocessing/script_style.h"

namespace vornet {
namespace {

TEST(ScriptStyle, Stripping) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a<script>x()</script>b", "a b"},
      {"a <script>x()</script>b", "a b"},
      {"<style>p{}</style>b", "b"},
      {"a<style>p{}</style>", "a"},
      {"<STYLE>p{}</Style >x", "x"},
      {"<script type='application/ld+json'>{}</script>", "<script type='application/ld+json'>{}</script>"},
      {"<script type=\"Application/LD+JSON; charset=utf-8\">{}</script>",
       "<script type=\"Application/LD+JSON; charset=utf-8\">{}</script>"},
      {"<script/>x</script>", "<script/>x</script>"},
      {"<script\f>x</script>", "<script\f>x</script>"},
      {"<scripts>x</script>", "<scripts>x</script>"},
      {"<script>x", "<script>x"},
      {"<script>a</scriptx>b</script>c", "c"},
      {"<svg><style>.a{}</style></svg>", "<svg><style>.a{}</style></svg>"},
      {"<script title='a>b'>x</script>", ""},
      // The legacy hiding idiom: a comment in the script holding a script.
      {"a<script><!--<script></script>--></script>b", "a b"},
      {"<script><!--\ndocument.write('<script src=x></script>');\n//--></script>b", "b"},
      // Escaped but not double-escaped: the first end tag ends the script.
      {"<script><!-- x </script>b-->", "b-->"},
      // "<!-->" never enters the escaped state.
      {"<script><!--><script></script>b", "b"},
      {"<script><!--<script>--></script>b", "b"},
      // Past the first 16 bytes, with end tags of other names starting with 's'.
      {"<p>0123456789abcdef</p><SCRIPT>x</SCRIPT>b<svg><style>.a{}</style></Svg><style>p{}</style>",
       "<p>0123456789abcdef</p> b<svg><style>.a{}</style></Svg>"},
      {"<p>0123456789abcdef</p><span>x</span><strong>y</strong>", "<p>0123456789abcdef</p><span>x</span><strong>y</strong>"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_script_style(in), out) << in;
  const std::string none = "<p>no scripts</p>";
  EXPECT_EQ(strip_script_style(none).data(), none.data());
}

TEST(ScriptStyle, JsonLdTest) {
  EXPECT_TRUE(is_json_ld_script_tag("<script type=application/ld+json>"));
  EXPECT_TRUE(is_json_ld_script_tag("<script TYPE = ' application/ld+json '>"));
  EXPECT_FALSE(is_json_ld_script_tag("<script data-type=application/ld+json>"));
  EXPECT_FALSE(is_json_ld_script_tag("<script type=text/javascript>"));
  EXPECT_FALSE(is_json_ld_script_tag("<script type=application/ld>"));
  // The first "type" followed by '=' decides.
  EXPECT_FALSE(is_json_ld_script_tag("<script type=x type=application/ld+json>"));
  EXPECT_TRUE(is_json_ld_script_tag("<script type x type=application/ld+json>"));
  // Names and values full of 't' before the name, in either case.
  EXPECT_TRUE(is_json_ld_script_tag("<script ttype=t tt=tT tYpE=application/ld+json>"));
  EXPECT_TRUE(is_json_ld_script_tag("type=application/ld+json"));
  EXPECT_FALSE(is_json_ld_script_tag("<script ttype=application/ld+json>"));
}

}  // namespace
}  // namespace vornet
