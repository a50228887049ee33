#include "documents/wide_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/utf8.h"

namespace krel::documents {
namespace {

// wchar_t units of the given code points, built unit by unit.
std::wstring units_of(std::u32string_view code_points) {
  std::wstring out;
  for (char32_t cp : code_points) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

// Well-formed texts convert, and their first non-ASCII byte is found,
// wherever their characters fall against the sixteen-byte ASCII stretches.
TEST(WideText, WellFormedTextsAtEveryOffset) {
  const std::pair<std::string, std::u32string> pieces[] = {
      {"", U""},
      {"plain ascii", U"plain ascii"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xE2\x80\x99", U"\u2019"},
      {"\xEF\xBB\xBF", U"\uFEFF"},
      {"\xEF\xBF\xBF", U"\uFFFF"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", U"\u0080\u07FF\u0800\uD7FF\uE000"},
      {std::string(1, '\0') + "\x7F", std::u32string(1, U'\0') + U"\x7F"},
  };
  for (const auto& [utf8, code_points] : pieces) {
    for (std::size_t before = 0; before < 40; before += 3) {
      const std::string text = std::string(before, 'a') + utf8 + std::string(before % 17, 'z');
      const std::u32string expected_points =
          std::u32string(before, U'a') + code_points + std::u32string(before % 17, U'z');
      std::wstring out = L"stale";
      ASSERT_TRUE(utf8_to_wide(text, out)) << before;
      EXPECT_EQ(out, units_of(expected_points)) << before;
      const auto high =
          std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      EXPECT_EQ(platform::utf8::first_non_ascii(text), static_cast<std::size_t>(high - text.begin())) << before;
    }
  }
}

// What CPython's strict UTF-8 decoder refuses is refused here too, so such
// texts take the UTF-8 road and fail there as they always did.
TEST(WideText, IllFormedTextsAreRefused) {
  const std::string bad[] = {
      "\x80",              // lone continuation
      "\xC0\x80",          // overlong
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong three-byte
      "\xED\xA0\x80",      // surrogate
      "\xED\xBF\xBF",      // surrogate
      "\xF0\x8F\xBF\xBF",  // overlong four-byte
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xFF",
      "\xC3",              // cut at the end
      "\xE2\x80",
      "\xF0\x9F\x98",
      "\xC3\x28",          // not a continuation
  };
  for (const std::string& b : bad) {
    for (const std::size_t before : {0, 5, 16, 31}) {
      std::wstring out;
      EXPECT_FALSE(utf8_to_wide(std::string(before, 'x') + b + "tail", out)) << before;
    }
  }
}

}  // namespace
}  // namespace krel::documents
