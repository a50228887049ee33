#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pipeline/converters/span_text_class.h"

namespace pdf_kolim {
namespace {

// Byte by byte, as the definitions read.
SpanTextClass reference(std::string_view t) {
  bool plain = true, collapsed = true;
  for (const char c : t)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) plain = false;
  if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) collapsed = false;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const auto b = static_cast<unsigned char>(t[k]);
    if (b >= 0x80 || (b >= 9 && b <= 13) || (b == ' ' && k + 1 < t.size() && t[k + 1] == ' ')) collapsed = false;
  }
  const bool links = t.find('@') != std::string_view::npos || t.find("://") != std::string_view::npos ||
                     t.find("www.") != std::string_view::npos;
  return SpanTextClass{static_cast<std::uint8_t>((plain ? SpanTextClass::kPlain : 0) |
                                                 (collapsed ? SpanTextClass::kCollapsed : 0) |
                                                 (links ? SpanTextClass::kLinks : 0))};
}

TEST(SpanTextClassTest, Cases) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view text;
    bool plain, collapsed, link;
  };
  const Case cases[] = {
      {"", true, true, false},
      {"results of the", true, true, false},
      {" lead", true, false, false},
      {"trail ", true, false, false},
      {"two  spaces", true, false, false},
      {"tab\there", true, false, false},
      {"caf\xC3\xA9", false, false, false},
      {"nul\0 inside"sv, false, true, false},
      {"see https://x.org/a.", true, true, true},
      {"www.a.org", true, true, true},
      {"ww.a.org", true, true, false},
      {"a@b", true, true, true},
      {"time: 12", true, true, false},
      {"show window", true, true, false},
  };
  for (const Case& c : cases) {
    const SpanTextClass got = classify_span_text(c.text);
    EXPECT_EQ(got.plain_ascii(), c.plain) << c.text;
    EXPECT_EQ(got.collapsed_ascii(), c.collapsed) << c.text;
    EXPECT_EQ(got.link_chars(), c.link) << c.text;
  }
}

// Every length around the eight-byte words, each marked piece at every
// position: a lane, tail or carry slip changes an answer somewhere. The
// control bytes that are no white space, and 0x1F and 0x20 (the edge of
// the lane for bytes below 0x20), reach the exact second reading.
TEST(SpanTextClassTest, EveryPositionAgreesWithTheByteRule) {
  using namespace std::string_view_literals;
  const std::string_view pieces[] = {" ", "  ", "\t", "\r", "\x80", "\xC3\xA9", "@", "://", "www.", "ww", ":", "w w",
                                     "\0"sv, "\x7F", "\x01", "\x08", "\x0E", "\x1F", "\x1F\x20", "\t\0"sv};
  for (std::size_t n = 0; n <= 26; ++n) {
    for (const std::string_view piece : pieces) {
      for (std::size_t at = 0; at + piece.size() <= n; ++at) {
        std::string text(n, 'a');
        text.replace(at, piece.size(), piece);
        const SpanTextClass got = classify_span_text(text), want = reference(text);
        EXPECT_EQ(got.plain_ascii(), want.plain_ascii()) << '"' << text << '"';
        EXPECT_EQ(got.collapsed_ascii(), want.collapsed_ascii()) << '"' << text << '"';
        EXPECT_EQ(got.link_chars(), want.link_chars()) << '"' << text << '"';
      }
    }
  }
}

// A high byte anywhere beside a link opening or a blank: the byte lanes
// read only ASCII words, and a carry out of a high byte must not hide the
// opening in its neighbours.
TEST(SpanTextClassTest, HighBytesBesideOpeningsAgreeWithTheByteRule) {
  const std::string_view highs[] = {"\xC3\xA9", "\xFF", "\x80"};
  const std::string_view pieces[] = {"@", "://", "www.", " ", "  "};
  for (std::size_t n = 2; n <= 19; ++n) {
    for (const std::string_view high : highs) {
      for (const std::string_view piece : pieces) {
        for (std::size_t h = 0; h + high.size() <= n; ++h) {
          for (std::size_t at = 0; at + piece.size() <= n; ++at) {
            if (at < h + high.size() && h < at + piece.size()) continue;  // overlapping
            std::string text(n, 'a');
            text.replace(h, high.size(), high);
            text.replace(at, piece.size(), piece);
            const SpanTextClass got = classify_span_text(text), want = reference(text);
            EXPECT_EQ(got.bits, want.bits) << '"' << text << '"';
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pdf_kolim
