// Damaged copies of real font programs through every reader of embedded
// programs: each gives a result or an error text, and never reads outside
// its input (the sanitizer builds check the latter).
#include <gtest/gtest.h>

#include <random>

#include "font_program_fixtures.h"
#include "pdf_kolim/fonts/cff_encoding.h"
#include "pdf_kolim/fonts/embedded_font.h"
#include "pdf_kolim/fonts/font_injection.h"
#include "pdf_kolim/fonts/lazy_program_data.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "pdf_kolim/fonts/truetype_cmap.h"

namespace pdf_kolim {
namespace {

using namespace testing;

// A truncated copy, a copy with a few bytes flipped, or one with a 32-bit
// word of the table directory or the first tables overwritten.
std::string mutate(const std::string& program, std::mt19937& rng) {
  std::string out = program;
  std::uniform_int_distribution<int> kind(0, 2);
  // The generator comes by reference and moves on with each draw, so successive calls damage the
  // same program differently.
  switch (kind(rng)) {
    case 0:
      out.resize(std::uniform_int_distribution<std::size_t>(0, out.size())(rng));
      break;
    case 1: {
      const int flips = std::uniform_int_distribution<int>(1, 8)(rng);
      // size() - 1 would wrap round for an empty string, hence the test in the loop condition. Two
      // flips may hit the same bit and cancel out.
      for (int i = 0; i < flips && !out.empty(); ++i)
        out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)] ^=
            static_cast<char>(1 << std::uniform_int_distribution<int>(0, 7)(rng));
      break;
    }
    default: {
      static constexpr std::uint32_t kWords[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x00010000, 0xFFFF};
      const std::uint32_t word = kWords[std::uniform_int_distribution<int>(0, 4)(rng)];
      // In an sfnt program the first 512 bytes hold the 12-byte header and up to 31 whole
      // directory records of 16 bytes.
      const std::size_t limit = std::min<std::size_t>(out.size(), 512);
      if (limit < 4) break;
      // limit - 4 is unsigned, so shorter input has to leave before this. Clearing the low bit
      // gives an even offset: with limit 512 the last choice is 508 and the write ends at byte
      // 511.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, limit - 4)(rng) & ~std::size_t{1};
      // Stored high byte first, as sfnt fields are: 0x00010000 becomes 00 01 00 00.
      for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>(word >> (24 - 8 * k));
    }
  }
  return out;
}

void read_everything(const std::string& program, bool embed) {
  if (auto cmap = parse_truetype_cmap(program); !cmap) {
    EXPECT_FALSE(cmap.error().empty());
  }
  (void)parse_cff_encoding(program);
  (void)read_cff_code_to_gid(program, font_encoding::Standard{"WinAnsiEncoding"}, {{28, "fi"}});
  (void)read_cff_code_to_gid(program, font_encoding::Identity{}, {});
  (void)read_cff_cid_to_gid(program);
  (void)cff_font_matrix_scale(program);
  (void)inject_glyph_widths(program, {{1, 600}});
  // Injection may refuse damaged input, but what it does return has to be padded to four bytes and
  // readable by parse_truetype_cmap.
  if (auto injected = inject_unicode_cmap(program, {{0x41, 1}, {0x42, 2}})) {
    EXPECT_EQ(injected->size() % 4, 0u);
    EXPECT_TRUE(parse_truetype_cmap(*injected));
  }
  FontInfo font;
  font.base_font = "Mutated";
  // Set whatever the program really holds, since the cmap accessor returns nothing without it and
  // would not reach the bytes.
  font.has_truetype_program = true;
  font.font_program = platform::SharedBytes(program);
  (void)font.embedded_truetype_cmap();
  (void)font.glyph_name_for_gid(1);
  if (embed) {
    if (auto parsed = parse_truetype_font(std::nullopt, program); !parsed) {
      EXPECT_TRUE(parsed.error().starts_with("Failed to parse font: ")) << parsed.error();
    }
  }
}

TEST(FontProgramsHostile, MutatedFixturePrograms) {
  const std::string sfrm = fixture_021_sfrm0900();
  const std::vector<std::string> programs = {fixture_002_dejavu(), fixture_011_arial(), sfrm,
                                             wrap_raw_cff_in_opentype(sfrm), fixture_021_sfti1440(),
                                             fixture_022_dejavu()};
  // The fixed seed repeats the same damage on each run with the same standard library.
  std::mt19937 rng(22);
  for (const std::string& program : programs) {
    ASSERT_FALSE(program.empty());
    read_everything(program, true);
    // One copy in five, 80 of the 400, also goes through parse_truetype_font.
    for (int i = 0; i < 400; ++i) read_everything(mutate(program, rng), i % 5 == 0);
  }
  const std::string dejavu = system_dejavu_sans();
  // An absent system font ends the test without failing it.
  if (dejavu.empty()) return;
  for (int i = 0; i < 10; ++i) read_everything(mutate(dejavu, rng), i % 5 == 0);
}

}  // namespace
}  // namespace pdf_kolim
