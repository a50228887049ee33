// The Latin-1 repair reads runs in place: it must give what a decode of the
// whole text into characters and offsets gives, on any bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/page_text/page_text_cleanup.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

std::vector<char32_t> decoded(std::string_view text) {
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < text.size();) chars.push_back(platform::utf8::next_code_point(text, i));
  return chars;
}

// Every character decoded first, then each run tried from each of its
// characters in turn.
std::string decoded_repair(std::string_view text) {
  const auto latin1 = [](char32_t c) { return c >= 0x80 && c <= 0xFF; };
  const std::vector<char32_t> all = decoded(text);
  if (std::none_of(all.begin(), all.end(), latin1)) return std::string(text);
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < text.size();) {
    offsets.push_back(i);
    chars.push_back(platform::utf8::next_code_point(text, i));
  }
  offsets.push_back(text.size());
  std::string out;
  std::size_t k = 0;
  while (k < chars.size()) {
    std::size_t end = k;
    while (end < chars.size() && chars[end] >= 0x80 && chars[end] <= 0xFF) ++end;
    if (end - k >= 2) {
      std::string bytes;
      for (std::size_t j = k; j < end; ++j) bytes += static_cast<char>(chars[j]);
      const std::vector<char32_t> read = decoded(bytes);
      if (platform::utf8::is_valid(bytes) &&
          std::any_of(read.begin(), read.end(), [](char32_t c) { return c >= 0x100 && c <= 0x10FFFF; })) {
        out += bytes;
        k = end;
        continue;
      }
    }
    out.append(text.substr(offsets[k], offsets[k + 1] - offsets[k]));
    ++k;
  }
  return out;
}

void append_utf8(std::string& s, char32_t c) { platform::utf8::append_code_point(s, c); }

TEST(Latin1RepairTest, MatchesTheDecodedRepair) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "it\u00E2\u0080\u0099s",
      "caf\u00C3\u00A9",
      "\u00C3\u00A9",
      "\u00E2\u0080",                       // a cut sequence: kept
      "\u00C3\u00A9\u00C3",                 // valid only from no character
      "x\u00C3\u00C3\u00A9y",               // valid from the second character
      "\u00C5\u0093 \u00C5\u0093",          // two runs, each above U+00FF
      "\xC3",                               // a cut lead byte
      "\xC3\xC3\xA9",                       // an ill-formed pair before a run character
      "\x80\x80\xC2\x80\xC2\x80",           // stray continuation bytes, then a run
      "\xF0\x9F\x98\x80\u00E2\u0080\u0099",  // a four-byte character before a run
      "\u00C3\u00A9\xC3\u00A9\u00C3\u00A9",  // a run broken by an ill-formed byte
  };
  for (const std::string& c : cases) EXPECT_EQ(repair_latin1_read_utf8(c), decoded_repair(c)) << c;
}

TEST(Latin1RepairTest, MatchesTheDecodedRepairOnRandomText) {
  std::mt19937 rng(20261221);
  // Mostly run characters, ASCII and the lead bytes that make them, so that
  // runs, their UTF-8 readings and ill-formed bytes all come up.
  const char32_t pool[] = {'a', ' ', '\n', 0x80, 0x99, 0xA9, 0xBF, 0xC2, 0xC3, 0xC5, 0xE2, 0xEF, 0xF0, 0xF4, 0xFF,
                           0x100, 0x2019, 0x1F600};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) {
      const unsigned pick = rng() % 10;
      if (pick < 7) {
        append_utf8(text, pool[rng() % std::size(pool)]);
      } else {
        text += static_cast<char>(rng() % 256);  // any byte, ill-formed ones included
      }
    }
    ASSERT_EQ(repair_latin1_read_utf8(text), decoded_repair(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace pdf_kolim
