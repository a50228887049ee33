#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/file_name.h"
#include "converters/whitespace.h"
#include "pipeline/converters/heading_candidate.h"
#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/markdown_writing.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kTenMegabytes = 10'000'000;

std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out.append(unit);
  return out;
}

// Large inputs built to defeat rescanning or backtracking go through every
// text pass; each pass is linear, so this finishes quickly (the speed itself
// is measured by the benchmark, not here).
TEST(ConverterPassesHostileTest, LargeAdversarialInputs) {
  const std::vector<std::string> inputs = {
      std::string(kTenMegabytes, '*'),
      repeated("a-\n", kTenMegabytes),
      repeated("**x ", 400'000) + repeated("**\u05E9 *", 100'000),
      repeated("Total:\n\n", kTenMegabytes),
      repeated(" \t\u00A0 ", kTenMegabytes),
      std::string(kTenMegabytes, '\n'),
  };
  for (const std::string& text : inputs) {
    const std::size_t n = text.size();
    EXPECT_LE(strip_rtl_emphasis(text).size(), n);
    EXPECT_LE(join_hyphenated_lines(text, {2, true}).size(), n);
    EXPECT_LE(join_hyphenated_lines(text, {2, false}).size(), n);
    EXPECT_LE(normalize_whitespace(text).size(), n);
    EXPECT_LE(join_label_value_lines(text).size(), n + 1);
    EXPECT_FALSE(is_heading_candidate(text));
    EXPECT_LE(sanitize_file_name(text, 0).size(), kDefaultFileNameBytes);
  }
  // The joined word breaks of the repeated "a-\n": every second line pulls
  // up the next one without the compound rules.
  const std::string joined = join_hyphenated_lines(repeated("a-\n", 30), {2, false});
  EXPECT_EQ(joined, repeated("aa-\n", 20));
}

}  // namespace
}  // namespace pdf_kolim
