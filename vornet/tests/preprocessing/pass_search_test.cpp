#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "converter/utility/preprocessing/pass_search.h"

namespace vornet::preprocessing {
namespace {

// The tag end read one byte at a time.
std::size_t tag_end_bytewise(std::string_view text, std::size_t from, std::size_t limit) {
  char quote = 0;
  for (std::size_t i = from; i < std::min(limit, text.size()); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '>') {
      return i;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  return npos;
}

TEST(FindTagEnd, AgreesWithBytewiseRead) {
  // Texts of '>', both quotes and a letter, long enough to span several
  // 16- and 64-byte blocks, with quotes of one or both kinds per block and
  // values running across block edges; in some, '>' and single quotes are
  // rare, so that searches run over many blocks.
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  const char alphabet[] = {'>', '"', '\'', 'a', 'a', 'a', 'a', 'a'};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = round % 2 == 0 ? next() % 90 : next() % 400;
    const unsigned kinds = next() % 5;  // which bytes this text may hold
    std::string text(size, 'a');
    for (char& c : text) {
      c = alphabet[next() % 8];
      if ((kinds == 1 && c == '\'') || (kinds == 2 && c == '"')) c = 'a';
      if (kinds == 3 && c == '>' && next() % 4 != 0) c = 'a';
      if (kinds == 4 && ((c == '>' && next() % 16 != 0) || (c == '\'' && next() % 8 != 0))) c = 'a';
    }
    for (std::size_t from = 0; from <= size; from += 1 + next() % 5) {
      for (const std::size_t limit : {size, size / 2, from + 17, npos}) {
        EXPECT_EQ(find_tag_end(text, from, limit), tag_end_bytewise(text, from, limit))
            << text << " from " << from << " limit " << limit;
      }
    }
  }
}

TEST(FindTagEnd, QuotedValuesAcrossBlocks) {
  const std::string pad(14, 'a');
  const struct {
    std::string text;
    std::size_t expected;
  } cases[] = {
      {"a title=\"x>y\" b>", 15},
      {pad + "'" + std::string(20, '>') + "'>", 36},
      {pad + "\"'" + std::string(16, 'b') + "\"'>'>", 36},
      {"'\"'>", 3}, {"'\"'\">", npos},
      {"\"" + std::string(40, 'x'), npos},
      // Values running over 64-byte blocks, single quotes inside double
      // ones and the other way round.
      {std::string(70, 'a') + "\"" + std::string(100, '>') + "\">", 172},
      {"a=\"" + std::string(61, 'x') + "\"'>" + std::string(70, 'y') + "'>", 138},
      {"a='" + std::string(80, '"') + "'" + std::string(60, 'b') + ">", 144},
      {std::string(63, 'a') + "\"" + std::string(64, '\'') + "\"" + std::string(10, 'c') + ">", 139},
  };
  for (const auto& c : cases) EXPECT_EQ(find_tag_end(c.text, 0), c.expected) << c.text;
}

}  // namespace
}  // namespace vornet::preprocessing
