/*
 * Checks character reference decoding at three levels: a whole string appended to a buffer, one
 * reference at a given index, and an attribute value. The table cases go through a small wrapper
 * that starts from an empty string, so the expected text is the entire output. A reference that
 * does not decode is expected back byte for byte, ampersand included.
 */
#include <gtest/gtest.h>

#include <string>

#include "converter/tier1/scanner/char_refs.h"

namespace vornet::tier1 {
namespace {

std::string decode(std::string_view text) {
  std::string out;
  decode_char_refs_into(out, text);
  return out;
}

TEST(Tier1CharRefs, DecodesTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::string name33 = "&" + std::string(33, 'a') + ";";
  for (const Case c : {
           // Decoding is a single pass: the '&' that "&amp;" yields is not read again together
           // with the "lt;" after it.
           Case{"&amp;lt;", "&lt;"},
           Case{"&amp", "&amp"},
           Case{"&;", "&;"},
           Case{"&#xD800;", "&#xD800;"},
           Case{"&#1114112;", "&#1114112;"},
           Case{"&#4294967296;", "&#4294967296;"},
           Case{"&#128;", "\xC2\x80"},
           Case{"&#+65;", "A"},
           Case{"&#x+41;", "A"},
           Case{"&#-65;", "&#-65;"},
           Case{"&#;", "&#;"},
           Case{"&#x;", "&#x;"},
           Case{"&#+;", "&#+;"},
           Case{"x &a &amp; y", "x &a &amp; y"},
           Case{"&NotEqualTilde;", "\xE2\x89\x82"},
           Case{"&fjlig;", "f"},
           Case{"&ThickSpace;", "\xE2\x81\x9F"},
           Case{"&zz;", "&zz;"},
           Case{"&lt;&gt;&quot;&apos;&nbsp;&hellip;", "<>\"'\xC2\xA0\xE2\x80\xA6"},
           Case{"&AMP;&copy;&#x41;&#X42;&#67;", "&\xC2\xA9" "ABC"},
           Case{"tail &", "tail &"},
       })
    EXPECT_EQ(decode(c.in), c.out) << c.in;
  EXPECT_EQ(decode(name33), name33);
}

// A NUL that the router removed must not come back through a reference.
TEST(Tier1CharRefs, ZeroBecomesReplacementCharacter) {
  EXPECT_EQ(decode("&#0;"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode("&#x0;"), "\xEF\xBF\xBD");
}

TEST(Tier1CharRefs, ResumeIndex) {
  std::string out;
  // The result is the index where reading resumes. Without a semicolon only the '&' is consumed,
  // so "amp x" is left as plain text; below, 5 is the index of 'b'.
  EXPECT_EQ(decode_char_ref("&amp x", 0, out), 1u);
  EXPECT_EQ(out, "&");
  out.clear();
  EXPECT_EQ(decode_char_ref("a&lt;b", 1, out), 5u);
  EXPECT_EQ(out, "<");
}

TEST(Tier1CharRefs, AttributeValue) {
  EXPECT_EQ(decode_attribute_value("a&amp;b"), "a&b");
  EXPECT_EQ(decode_attribute_value("plain"), "plain");
  // A lone 0xFF byte is not valid UTF-8, so there is no value at all.
  EXPECT_EQ(decode_attribute_value("\xFF"), std::nullopt);
}

}  // namespace
}  // namespace vornet::tier1
