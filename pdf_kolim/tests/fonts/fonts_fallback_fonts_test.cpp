/*
 * Exercises the search for a fallback font on disk, first over paths in a temporary directory and
 * then over the machine's own fonts. The fixture creates the directory before each test and
 * deletes it afterwards. Unusable candidates must be passed over silently, and repeated system
 * lookups must return the same buffer.
 */
#include "pdf_kolim/fonts/fallback_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"

namespace pdf_kolim {
namespace {

class FallbackFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process ID in the name keeps test processes running at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("krel_fallback_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(std::string_view name) { return (dir_ / name).string(); }
  void write(std::string_view name, std::string_view bytes) { std::ofstream(path(name), std::ios::binary) << bytes; }

  std::filesystem::path dir_;
};

TEST_F(FallbackFonts, FirstReadableNonEmptyFileWins) {
  write("third.ttf", "third font bytes");
  write("empty.ttf", "");
  std::filesystem::create_directories(path("a_directory.ttf"));
  // path() returns temporary strings, so they are kept in named variables: the string_view arrays
  // below only point at them.
  const std::string first = path("missing.ttf"), second = path("also_missing.ttf"), third = path("third.ttf");
  const std::string_view only_third[] = {first, second, third};
  auto bytes = read_first_font_file(only_third);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->view(), "third font bytes");

  const std::string empty = path("empty.ttf"), directory = path("a_directory.ttf");
  // An empty file and a directory both exist, so checking for existence alone would stop at the
  // wrong entry.
  const std::string_view empty_first[] = {empty, directory, third};
  ASSERT_TRUE(read_first_font_file(empty_first));
  EXPECT_EQ(read_first_font_file(empty_first)->view(), "third font bytes");

  // Trace level, so that a message of any severity would show up.
  platform::log::CaptureSink sink(platform::log::Level::Trace);
  const std::string_view none[] = {first, empty, directory};
  EXPECT_FALSE(read_first_font_file(none));
  EXPECT_TRUE(sink.messages().empty());
}

TEST_F(FallbackFonts, SystemListsAreSearchedOnce) {
  // Whatever the machine has, both answers are stable and share their bytes.
  const auto unicode = unicode_fallback_font_bytes();
  const auto again = unicode_fallback_font_bytes();
  // Must hold before *again is read below; a result that appears only once would leave it empty.
  ASSERT_EQ(unicode.has_value(), again.has_value());
  if (unicode) {
    EXPECT_TRUE(unicode->shares_buffer_with(*again));
  }
  EXPECT_EQ(cjk_fallback_font_bytes().has_value(), cjk_fallback_font_bytes().has_value());
  if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    ASSERT_TRUE(unicode);
    EXPECT_EQ(unicode->size(), std::filesystem::file_size("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  }
}

}  // namespace
}  // namespace pdf_kolim
