#include "fonts/sfnt_directory.h"

#include <gtest/gtest.h>

#include "font_program_builder.h"

namespace pdf_kolim::fonts {
namespace {

using testing::kTrueTypeVersion;
using testing::sfnt;
using testing::tag_value;

// Records sit at 12 and 28 and end at 44: a search reads every record it
// passes whole or stops there, whether or not its tag is the one asked.
TEST(SfntDirectory, FindStopsAtTheFirstRecordCutShort) {
  const std::string font = sfnt(kTrueTypeVersion, {{"aaaa", "1234"}, {"bbbb", "5678"}});
  struct Case {
    std::size_t keep;
    std::string_view tag;
    bool found;
  };
  const Case cases[] = {
      {font.size(), "bbbb", true}, {44, "bbbb", true},  {43, "bbbb", false}, {43, "aaaa", true},
      {43, "cccc", false},         {28, "aaaa", true},  {27, "aaaa", false}, {font.size(), "cccc", false},
  };
  for (const Case& c : cases) {
    auto dir = SfntDirectory::read(std::string_view(font).substr(0, c.keep), is_single_font_version);
    ASSERT_TRUE(dir) << c.keep;
    auto record = dir->find(tag_value(c.tag));
    ASSERT_EQ(record.has_value(), c.found) << c.keep << " " << c.tag;
    if (record) {
      EXPECT_EQ(record->tag, tag_value(c.tag));
      EXPECT_EQ(record->length, 4u);
    }
  }
}

}  // namespace
}  // namespace pdf_kolim::fonts
