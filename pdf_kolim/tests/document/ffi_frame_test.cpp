/*
 * Checks the helpers between C callers and the C++ code: strings going out, text and page numbers
 * coming in, and exceptions turned into an error code and a fallback value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "ffi/frame.h"
#include "pdf_kolim/ffi/strings.h"

namespace pdf_kolim::ffi {
namespace {

TEST(FfiFrame, ReturnedStringsDropInteriorNulBytes) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // The explicit lengths matter: built from the bare literal, the view would end at the first NUL
  // and the case would test nothing.
  const Case cases[] = {
      {std::string_view("a\0b\0", 4), "ab"},
      {std::string_view("\0\0", 2), ""},
      {"", ""},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    char* out = to_c_string(c.text);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string_view(out), c.expected);
    free_string(out);
  }
  // Freeing null must be harmless.
  free_string(nullptr);
}

TEST(FfiFrame, TextArgumentsMustBeUtf8) {
  EXPECT_EQ(c_text(nullptr), std::nullopt);
  EXPECT_EQ(c_text("\xff.pdf"), std::nullopt);
  EXPECT_EQ(c_text("caf\xc3"), std::nullopt);  // cut inside a sequence
  EXPECT_EQ(c_text(""), std::optional<std::string_view>(""));
  EXPECT_EQ(c_text("caf\xc3\xa9"), std::optional<std::string_view>("caf\xc3\xa9"));
}

TEST(FfiFrame, NegativePageIndexLandsPastEveryPage) {
  // A negative index wraps to the largest 64-bit value instead of being clamped to page 0.
  EXPECT_EQ(widen_page(-1), UINT64_MAX);
  EXPECT_EQ(widen_page(0), 0u);
  EXPECT_EQ(widen_page(INT32_MAX), 2147483647u);
}

TEST(FfiFrame, NoExceptionCrossesTheBoundary) {
  int code = -1;
  // The second argument is the value returned when the callable throws.
  EXPECT_EQ(guarded<int>(&code, -1, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(code, kOtherFailure);
  code = -1;
  guarded_void(&code, [] { throw std::runtime_error("internal fault"); });
  EXPECT_EQ(code, kOtherFailure);
  // A null error out-parameter is never written.
  EXPECT_EQ(guarded<int>(nullptr, 7, []() -> int { throw 1; }), 7);
  EXPECT_EQ(guarded<int>(&code, -1, [] { return 3; }), 3);
}

}  // namespace
}  // namespace pdf_kolim::ffi
