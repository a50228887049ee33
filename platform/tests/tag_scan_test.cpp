// The sixteen-bytes-at-a-time searches agree with the byte-by-byte ones
// wherever the answer lies: inside the first block, past it, in the tail
// that is read byte by byte, and nowhere.
#include "xml/tag_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::xml::tag_scan {
namespace {

TEST(TagScan, NameEndsAgreeWithTheBytewiseSearch) {
  const std::string names[] = {"w:p", "w:rFonts", "a", ":x", "x:", "a:b:c", "mc:AlternateContent",
                               "w14:paraId", "r-1.2", "\xC3\xA9l\xC3\xA9ment", "averyveryverylongname:with:colons"};
  const std::string stops[] = {"", " ", "\t", "\n", "\r", ">", "/", "\"", "'", "=", "/>"};
  for (const std::string& pad : {std::string(), std::string(13, 'q'), std::string(29, 'z')}) {
    for (const std::string& name : names) {
      for (const std::string& stop : stops) {
        const std::string text = pad + name + stop + "tail:x y";
        for (std::uint8_t kind : {kRunStop, kNameStop}) {
          for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const char* b = text.data();
            const NameEnd fast = name_end(b, b + cut, kind);
            const NameEnd slow = name_end_bytewise(b, b + cut, kind);
            ASSERT_EQ(fast.stop, slow.stop) << text << " cut " << cut;
            ASSERT_EQ(fast.colon, slow.colon) << text << " cut " << cut;
          }
        }
      }
    }
  }
  // '=' ends an attribute name but not a tag's run.
  const std::string eq = "a=b c";
  EXPECT_EQ(name_end(eq.data(), eq.data() + eq.size(), kNameStop).stop - eq.data(), 1);
  EXPECT_EQ(name_end(eq.data(), eq.data() + eq.size(), kRunStop).stop - eq.data(), 3);
}

TEST(TagScan, QuoteSearchesAgreeWithTheBytewiseSearch) {
  for (std::size_t at : {0u, 1u, 15u, 16u, 17u, 40u}) {
    for (std::size_t size : {at, at + 1, at + 2, at + 30}) {
      std::string text(size, 'v');
      if (at < size) text[at] = '"';
      const char* b = text.data();
      EXPECT_EQ(find_byte(b, b + size, '"'), find_byte_bytewise(b, b + size, '"')) << at << " " << size;
      EXPECT_EQ(find_byte(b, b + size, '\''), b + size);
    }
  }
}

}  // namespace
}  // namespace platform::xml::tag_scan
