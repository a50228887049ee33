#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/utility/preprocessing/in_place_builder.h"
#include "text/cow_text.h"

namespace vornet::preprocessing {
namespace {

struct Edit {
  std::size_t start, end;
  std::string replacement;
};

// The same edits made by both builders give the same text.
void expect_like_cow_builder(const std::string& input, const std::vector<Edit>& edits) {
  CowBuilder copy(input);
  std::string buffer = input;
  InPlaceBuilder in_place(buffer);
  for (const Edit& e : edits) {
    copy.replace(e.start, e.end, e.replacement);
    in_place.replace(e.start, e.end, e.replacement);
  }
  const CowText expected = std::move(copy).finish();
  EXPECT_EQ(std::move(in_place).finish(), !expected.is_borrowed()) << input;
  EXPECT_EQ(buffer, expected.view()) << input;
}

TEST(InPlaceBuilder, NoEditsLeaveTheText) {
  std::string text = "abc";
  const char* data = text.data();
  InPlaceBuilder out(text);
  EXPECT_FALSE(std::move(out).finish());
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(text.data(), data);
}

TEST(InPlaceBuilder, ShrinksGrowsAndSpills) {
  const std::string text = "0123456789abcdefghij";
  for (const auto& edits : std::vector<std::vector<Edit>>{
           {{0, 3, ""}},                                 // the start dropped
           {{19, 20, "XYZ"}},                            // growth at the very end
           {{0, 0, "<"}},                                // growth before anything shrank
           {{0, 4, ""}, {5, 6, "&lt;"}, {8, 9, "&lt;"}},  // slack used up, then spilled
           {{0, 4, ""}, {5, 6, "&lt;"}, {7, 8, "&lt;"}, {12, 12, ""}, {15, 20, "-"}},
           {{2, 2, "ab"}, {4, 10, ""}, {12, 13, "..."}},  // spilled first, shrinks after
           {{3, 9, "xy"}, {9, 9, "1234"}, {9, 9, "5"}},   // edits meeting at one place
       })
    expect_like_cow_builder(text, edits);
}

TEST(InPlaceBuilder, PseudoRandomEdits) {
  // Every gap, edit width and replacement length up to a few bytes, with
  // the output reaching the unread input at every position.
  std::uint32_t state = 62;
  const auto next = [&](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text(1 + next(80), ' ');
    for (char& c : text) c = static_cast<char>('a' + next(26));
    std::vector<Edit> edits;
    for (std::size_t at = next(4); at < text.size(); at += next(6)) {
      const std::size_t end = std::min(text.size(), at + next(5));
      edits.push_back({at, end, std::string(next(7), static_cast<char>('A' + next(26)))});
      at = end;
    }
    expect_like_cow_builder(text, edits);
  }
}

}  // namespace
}  // namespace vornet::preprocessing
