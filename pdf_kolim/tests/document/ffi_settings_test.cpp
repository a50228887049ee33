#include <gtest/gtest.h>

#include "pdf_kolim/ffi/settings.h"
#include "pdf_kolim/fonts/unicode_decode.h"

namespace pdf_kolim {
namespace {

TEST(FfiSettings, PreserveUnmappedGlyphsExchangesTheFlag) {
  const bool original = set_preserve_unmapped_glyphs(false);
  // Each call returns the value the one before stored; any non-zero int is on.
  struct Step {
    int flag;
    bool previous;
    bool now;
  };
  const Step steps[] = {{1, false, true}, {7, true, true}, {0, true, false}, {-1, false, true}, {0, true, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(pdf_kolim_set_preserve_unmapped_glyphs(s.flag), s.previous) << s.flag;
    EXPECT_EQ(preserve_unmapped_glyphs(), s.now) << s.flag;
  }
  set_preserve_unmapped_glyphs(original);
}

}  // namespace
}  // namespace pdf_kolim
