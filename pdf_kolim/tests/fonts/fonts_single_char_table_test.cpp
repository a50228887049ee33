/*
 * Checks a table from single-byte codes to characters: unset codes read as kUnknown, copies are
 * independent, and concurrent writers lose nothing. The tests dwell on the first set, because a
 * table has to behave alike before it, after it and while several threads attempt it at once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf_kolim/fonts/single_char_table.h"

namespace pdf_kolim {
namespace {

TEST(SingleCharTable, UnsetCodesAreUnknownBeforeAndAfterTheFirstSet) {
  SingleCharTable table;
  EXPECT_EQ(table.get(0), SingleCharTable::kUnknown);
  EXPECT_EQ(table.get(255), SingleCharTable::kUnknown);
  table.set(65, U'A');
  // Zero is a real value and has to stay distinct from kUnknown.
  table.set(0, 0);
  EXPECT_EQ(table.get(65), U'A');
  EXPECT_EQ(table.get(0), 0u);
  EXPECT_EQ(table.get(66), SingleCharTable::kUnknown);
  EXPECT_EQ(table.get(255), SingleCharTable::kUnknown);
}

TEST(SingleCharTable, CopiesCarryWhatIsSetAndThenGoTheirOwnWay) {
  const SingleCharTable empty;
  SingleCharTable empty_copy(empty);
  EXPECT_EQ(empty_copy.get(7), SingleCharTable::kUnknown);
  // Setting a code in a copy of an empty table must not fill the original.
  empty_copy.set(7, U'x');
  EXPECT_EQ(empty.get(7), SingleCharTable::kUnknown);

  SingleCharTable filled;
  filled.set(200, U'\u00e9');
  SingleCharTable filled_copy(filled);
  EXPECT_EQ(filled_copy.get(200), U'\u00e9');
  EXPECT_EQ(filled_copy.get(201), SingleCharTable::kUnknown);
  filled_copy.set(201, U'y');
  EXPECT_EQ(filled.get(201), SingleCharTable::kUnknown);
}

TEST(SingleCharTable, ThreadsRacingToTheFirstSetKeepEveryCode) {
  SingleCharTable table;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&table, t] {
      // Thread t writes t, t + 8, t + 16 and so on, 32 codes that no other thread touches. The
      // threads therefore contend for the table's first set, not for a code.
      for (int code = t; code < 256; code += 8) table.set(static_cast<std::uint8_t>(code), static_cast<char32_t>(code + 1));
    });
  for (auto& thread : threads) thread.join();
  for (int code = 0; code < 256; ++code) EXPECT_EQ(table.get(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code + 1));
}

}  // namespace
}  // namespace pdf_kolim
