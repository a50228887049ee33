/*
 * Feeds small CMap texts to parse_cmap and checks the resulting width, writing mode, mappings and
 * ranges, reading text back by code. The builders wrap entry lines in section markers, so a case
 * states just the entries it is about. Where a log message matters, a CaptureSink is created
 * before the parse, since it has to be in place when the message is written. Later tests push
 * input size and memory, and the last ones read ToUnicode streams out of PDF fixtures.
 */
#include "pdf_kolim/fonts/cmap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "pdf_kolim/document.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using platform::log::CaptureSink;
using platform::log::Level;

// The counts before the begin markers stay at 1 however many lines are passed. Tests that pass
// several lines still expect every entry, so the parser must not rely on the count.
std::string bfchar(std::string_view lines, std::string_view codespace = "<00> <FF>") {
  return fmt::format(
      "/CIDInit /ProcSet findresource begin\n1 begincodespacerange\n{}\nendcodespacerange\n"
      "1 beginbfchar\n{}\nendbfchar\nendcmap\n",
      codespace, lines);
}

// Leaves out the findresource line and endcmap, so the result can be appended to a bfchar() text
// to form one stream with both kinds of section.
std::string bfrange(std::string_view lines, std::string_view codespace = "<00> <FF>") {
  return fmt::format("1 begincodespacerange\n{}\nendcodespacerange\n1 beginbfrange\n{}\nendbfrange\n", codespace,
                     lines);
}

std::optional<std::string> text_of(const CMap& cmap, std::uint32_t code) { return cmap.unicode_for(code); }

TEST(ParseCMap, EmptyAndUnrecognisedInput) {
  // The last two inputs open a section and never close it, so their entries must not count and the
  // defaults remain: width 1, horizontal writing.
  for (std::string_view input : {"", "hello world", "begincodespacerange <00> <FF>", "beginbfchar <01> <0041>"}) {
    const CMap cmap = parse_cmap(input);
    EXPECT_TRUE(cmap.empty()) << input;
    EXPECT_EQ(cmap.code_width, 1) << input;
    EXPECT_EQ(cmap.wmode, 0) << input;
  }
}

TEST(ParseCMap, CodeWidthFromCodespaceBounds) {
  struct Case {
    std::string_view codespace;
    int width;
  };
  // Width is hex digits halved, rounded down and capped at 2: three digits give 1, and six give 2
  // rather than 3. Spaces inside a bound are not digits, and with bounds of mixed length the
  // widest one decides.
  const Case cases[] = {{"<00> <FF>", 1},       {"<0000> <FFFF>", 2}, {"<000> <FFF>", 1},
                        {"<00 00> <FF FF>", 2}, {"<00> <80>\n<8140> <9FFC>", 2}, {"<000000> <FFFFFF>", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_cmap(bfchar("<01> <0041>", c.codespace)).code_width, c.width) << c.codespace;
  }
}

TEST(ParseCMap, WritingMode) {
  {
    CaptureSink sink;
    EXPECT_EQ(parse_cmap("/WMode 1 def\n").wmode, 1);
    EXPECT_TRUE(sink.contains("CMap declares /WMode 1 (vertical writing)"));
  }
  {
    CaptureSink sink(Level::Warn);
    EXPECT_EQ(parse_cmap("/WMode 2 def\n").wmode, 0);
    // Comparing the whole list, not just searching it, also proves that nothing else was logged at
    // this level.
    EXPECT_EQ(sink.messages(),
              std::vector<std::string>{"Non-standard /WMode 2 in CMap stream; falling back to horizontal (WMode 0)"});
  }
  EXPECT_EQ(parse_cmap("% /WMode 1 def\n").wmode, 0);
  EXPECT_EQ(parse_cmap("/WMode\r\n 1\n def").wmode, 1);
  // A number too large for an int counts as no writing mode at all; it is neither clamped nor
  // wrapped.
  EXPECT_EQ(parse_cmap_wmode("/WMode 99999999999 def"), std::nullopt);
  // The key must end where the name ends, so /WMode1 is passed over and the search goes on to the
  // later /WMode 0.
  EXPECT_EQ(parse_cmap_wmode("/WMode1 def /WMode 0 def"), 0);
  // The digits must also end at a token boundary, so 1def is not read as 1.
  EXPECT_EQ(parse_cmap_wmode("/WMode 1def"), std::nullopt);
}

TEST(ParseCMap, BfcharEntries) {
  struct Case {
    std::string_view line;
    std::uint32_t code;
    std::optional<std::string> expected;
  };
  // Eight digits are tried as one code point first: 0001F600 is U+1F600 and 000D000A is U+D000A.
  // 00410042 is above 10FFFF, so it is split into the units 0041 and 0042. D835DC00 is split too
  // and joins as a surrogate pair: 10000 + 35 * 400 + 0 = 1D400, all in hex. A lone surrogate is
  // dropped, which leaves D800DC0 with just its DC0 part.
  const Case cases[] = {
      {"<0041> <0042>", 0x41, "B"},
      {"<41> <0042>", 0x41, "B"},
      {"<01> <D835DC00>", 0x01, "\U0001D400"},
      {"<02> <00410042>", 0x02, "AB"},
      {"<03> <004100420043>", 0x03, "ABC"},
      {"<04> <D800>", 0x04, {}},
      {"<05> <space>", 0x05, " "},
      {"<06> <Carriage Return>", 0x06, "\r"},
      {"<07> <0001F600>", 0x07, "\U0001F600"},
      {"<08> <000D000A>", 0x08, "\U000D000A"},
      {"<09> <1F600>", 0x09, "\U0001F600"},
      {"<0A> <>", 0x0A, {}},
      {"<+0B> <+41>", 0x0B, "A"},
      {"<0C> <-41>", 0x0C, {}},
      {"<0D> <D800DC0>", 0x0D, "\u0DC0"},
      {"<0E> <00 41>", 0x0E, "A"},
      {"<0F>\u3000<0041>", 0x0F, "A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(parse_cmap(bfchar(c.line)), c.code), c.expected) << c.line;
  }
  // Two pairs on one line are both read; a later mapping replaces an earlier one.
  const CMap two = parse_cmap(bfchar("<01> <0041> <02> <0042>\n<01> <0043>"));
  EXPECT_EQ(text_of(two, 1), "C");
  EXPECT_EQ(text_of(two, 2), "B");
}

// Plain hex pairs and the forms around them: whitespace inside groups, any
// whitespace between them, groups that are not hex, unclosed groups.
TEST(ParseCMap, BfcharPairForms) {
  struct Case {
    std::string_view line;
    std::vector<std::pair<std::uint32_t, std::optional<std::string>>> expected;
  };
  // An empty optional means the code must stay unmapped. A group that is not hex still takes its
  // place in a pair: after 00g1 swallows 0042, the next pair is 0043 and 0044. A code is limited
  // by value, not by digit count: 123456789 does not fit in 32 bits and its pair is lost, while
  // 000000041 is simply 0x41.
  const Case cases[] = {
      {"<0041><0042>", {{0x41, "B"}}},
      {"<0041>\t\x0b\x0c\r <0042>", {{0x41, "B"}}},
      {"<0041>\xC2\xA0<0042>", {{0x41, "B"}}},
      {"<0041>\xC2\x85<0042>", {{0x41, "B"}}},
      {"<0041> x <0042>", {{0x41, {}}, {0x42, {}}}},
      {"<0041> 0042> <0043> <0044>", {{0x41, {}}, {0x43, "D"}}},
      {"<0041> <0042", {{0x41, {}}}},
      {"<0041 <0042> <0043>", {{0x41, {}}, {0x42, {}}}},
      {"<00g1> <0042> <0043> <0044>", {{0x43, "D"}, {0x42, {}}}},
      {"<0041> <0042> <0043> <0044>", {{0x41, "B"}, {0x43, "D"}, {0x42, {}}}},
      {"<01> <0041> <0 2> <0042> <03> <0043>", {{1, "A"}, {2, "B"}, {3, "C"}}},
      {"<01> <00 41> <02> <0042>", {{1, "A"}, {2, "B"}}},
      {"<1> <0041> <12345678> <0042>", {{1, "A"}, {0x12345678, "B"}}},
      {"<123456789> <0041> <000000041> <0042>", {{0x41, "B"}}},
      {"<0041> <00420043> <0044> <0045>", {{0x41, "BC"}, {0x44, "E"}}},
      {"<0041> <D800> <0044> <DFFF>", {{0x41, {}}, {0x44, {}}}},
      {"<> <0041> <0042> <>", {{0x42, {}}}},
      {"<0041> <abcd>", {{0x41, "\uABCD"}}},
  };
  for (const Case& c : cases) {
    const CMap cmap = parse_cmap(bfchar(c.line));
    for (const auto& [code, text] : c.expected) EXPECT_EQ(text_of(cmap, code), text) << c.line << " code " << code;
  }
  // A space or a no-break space anywhere in a plain pair changes nothing:
  // within a group it is dropped, elsewhere it separates.
  const std::string line = "<0041> <0042>";
  for (std::string_view space : {" ", "\xC2\xA0"}) {
    // The bound is inclusive so that the space is also tried after the last bracket.
    for (std::size_t at = 0; at <= line.size(); ++at) {
      const std::string spaced = line.substr(0, at) + std::string(space) + line.substr(at);
      const CMap cmap = parse_cmap(bfchar(spaced));
      EXPECT_EQ(text_of(cmap, 0x41), "B") << spaced;
      // Catches a split group that would add a second, wrong mapping while 0x41 still reads
      // correctly.
      EXPECT_EQ(cmap.mappings.size(), 1u) << spaced;
    }
  }
}

TEST(ParseCMap, ThreeStringRanges) {
  {
    const CMap full = parse_cmap(bfrange("<0000> <FFFF> <0000>", "<0000> <FFFF>"));
    EXPECT_EQ(full.code_width, 2);
    // A range entry is cut to 10,001 codes: 0 to FFFF asks for 65,536 but ends at 10000 inclusive.
    // The fields are first code, last code and the character of the first, so code 10000 (hex
    // 2710) gives U+2710.
    EXPECT_EQ(full.ranges, (std::vector<CMapRange>{{0, 10000, 0}}));
    EXPECT_TRUE(full.mappings.empty());
    EXPECT_EQ(text_of(full, 10000), "\u2710");
    EXPECT_EQ(text_of(full, 10001), std::nullopt);
  }
  // When the end lies below the start, the entry still maps its start code and nothing more.
  const CMap down = parse_cmap(bfrange("<0010> <0005> <0041>"));
  EXPECT_EQ(down.mappings.size(), 1u);
  EXPECT_EQ(text_of(down, 0x10), "A");
  // Plain addition across a byte boundary, and skipped surrogates mid-run.
  const CMap carry = parse_cmap(bfrange("<01> <02> <00FF>\n<10> <12> <D7FF>"));
  EXPECT_EQ(text_of(carry, 2), "\u0100");
  EXPECT_EQ(text_of(carry, 0x10), "\uD7FF");
  EXPECT_EQ(text_of(carry, 0x11), std::nullopt);
  // A supplementary base written as a surrogate pair; "fi" as one value maps nothing.
  const CMap supp = parse_cmap(bfrange("<20> <21> <D835DC00>\n<30> <31> <00660069>"));
  EXPECT_EQ(text_of(supp, 0x21), "\U0001D401");
  EXPECT_EQ(text_of(supp, 0x30), std::nullopt);
  // Only the first entry of a line is read.
  const CMap first = parse_cmap(bfrange("<40> <40> <0041> <50> <50> <0042>"));
  EXPECT_EQ(text_of(first, 0x40), "A");
  EXPECT_EQ(text_of(first, 0x50), std::nullopt);
}

TEST(ParseCMap, TextWrittenOverAnEarlierOne) {
  // Pairs, a long text, a range of 256 codes and a code of neither.
  std::string lines = "<01> <0041>\n<02> <006600660069>\n";
  // The 256 sequential codes are kept as a range and the two bfchar entries as single mappings, so
  // the loop below goes through both kinds of storage.
  const CMap cmap = parse_cmap(bfchar(lines) + bfrange("<0100> <01FF> <4E00>", "<0000> <FFFF>"));
  ASSERT_EQ(cmap.ranges.size(), 1u);
  // Both ends of the range, the codes just past each group and the largest 32-bit code.
  for (std::uint32_t code : {0x01u, 0x02u, 0x100u, 0x1FFu, 0x03u, 0x200u, 0xFFFFFFFFu}) {
    for (const std::string stale : {"", "x", "a stale text far longer than any short one"}) {
      std::string out = stale;
      const bool mapped = cmap.unicode_into(code, out);
      const std::optional<std::string> expected = cmap.unicode_for(code);
      ASSERT_EQ(mapped, expected.has_value()) << code;
      // The content of out is compared only when the call returns true, so callers must not rely
      // on what it holds after false.
      if (mapped) EXPECT_EQ(out, *expected) << code << " over '" << stale << "'";
    }
  }
  std::string out = "x";
  ASSERT_TRUE(cmap.unicode_into(0x100, out));
  EXPECT_EQ(out, "\u4E00");
}

TEST(ParseCMap, ArrayRanges) {
  {
    CaptureSink sink(Level::Warn);
    // Elements are assigned to codes in order from the start of the range. With three codes and
    // two elements the last code stays unmapped, and the mismatch is a warning, not a reason to
    // drop the entry.
    const CMap short_array = parse_cmap(bfrange("<00> <02> [<0041> <0042>]"));
    EXPECT_EQ(sink.messages(), std::vector<std::string>{
                                   "ToUnicode bfrange array size mismatch: expected 3 entries for range 0x0-0x2, got 2"});
    EXPECT_EQ(text_of(short_array, 0), "A");
    EXPECT_EQ(text_of(short_array, 1), "B");
    EXPECT_EQ(text_of(short_array, 2), std::nullopt);
  }
  {
    CaptureSink sink(Level::Warn);
    const CMap reversed = parse_cmap(bfrange("<05> <03> [<0041>]"));
    // The expected count is end - start + 1 in unsigned 32-bit arithmetic: 3 - 5 + 1 is -1, which
    // wraps to 4294967295. The one element present still goes to the start code.
    EXPECT_TRUE(sink.contains("expected 4294967295 entries for range 0x5-0x3, got 1"));
    EXPECT_EQ(text_of(reversed, 5), "A");
  }
  // D800 discards the whole line; a five-digit surrogate only its element.
  EXPECT_TRUE(parse_cmap(bfrange("<00> <01> [<0041> <D800>]")).empty());
  const CMap five = parse_cmap(bfrange("<00> <01> [<0D800> <0042>]"));
  EXPECT_EQ(text_of(five, 0), std::nullopt);
  EXPECT_EQ(text_of(five, 1), "B");
  // An empty element keeps the array form from matching: the line is read as
  // a three-string entry instead. A blank element is dropped.
  const CMap empty_element = parse_cmap(bfrange("<00> <01> [<> <0042>]"));
  EXPECT_TRUE(empty_element.empty());
  // Dropping the blank element shifts the others down, so 0041 lands on code 0 and not on code 1.
  const CMap blank = parse_cmap(bfrange("<00> <01> [< > <0041> <0042>]"));
  EXPECT_EQ(text_of(blank, 0), "A");
  EXPECT_EQ(text_of(blank, 1), "B");
}

TEST(ParseCMap, Notdefranges) {
  // Every code of a notdef range gets the same text, unlike a bfrange, where the character
  // advances with the code. A bfchar entry for 0x0A replaces the notdef text given earlier. The
  // third operand may be a glyph name in brackets, but the bare number 1 maps nothing.
  const CMap cmap = parse_cmap(
      "1 beginnotdefrange\n<00> <1F> <FFFD>\nendnotdefrange\n1 beginbfchar\n<0A> <0041>\nendbfchar\n"
      "1 beginnotdefrange\n<20> <21> 1\n<30> <31> <space>\nendnotdefrange\n");
  EXPECT_EQ(text_of(cmap, 0x0A), "A");
  EXPECT_EQ(text_of(cmap, 0x00), "\uFFFD");
  EXPECT_EQ(text_of(cmap, 0x1F), "\uFFFD");
  EXPECT_EQ(text_of(cmap, 0x20), std::nullopt);
  EXPECT_EQ(text_of(cmap, 0x31), " ");
  // 32 codes from 00 to 1F plus 30 and 31; 0A is already among the 32, so its bfchar entry adds
  // none.
  EXPECT_EQ(cmap.mappings.size(), 34u);
}

TEST(ParseCMap, CompactionThreshold) {
  // Maps codes 0 to n - 1 to consecutive characters from 4E00, one bfchar line each, so the run
  // length is the one thing that varies. A run of 256 becomes a range and leaves the mappings; 255
  // stays as single entries.
  auto sequential = [](int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += fmt::format("<{:04X}> <{:04X}>\n", i, 0x4E00 + i);
    return parse_cmap(fmt::format("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                  "{} beginbfchar\n{}endbfchar\n",
                                  n, lines));
  };
  const CMap short_run = sequential(255);
  EXPECT_EQ(short_run.mappings.size(), 255u);
  EXPECT_TRUE(short_run.ranges.empty());
  const CMap long_run = sequential(256);
  EXPECT_TRUE(long_run.mappings.empty());
  EXPECT_EQ(long_run.ranges, (std::vector<CMapRange>{{0, 255, 0x4E00}}));
  EXPECT_EQ(text_of(long_run, 255), "\u4EFF");

  // The same run written backwards, and written forwards with one code
  // mapped again to another character, which splits it.
  std::string backwards, remapped;
  for (int i = 255; i >= 0; --i) backwards += fmt::format("<{:04X}> <{:04X}>\n", i, 0x4E00 + i);
  for (int i = 0; i < 300; ++i) remapped += fmt::format("<{:04X}> <{:04X}>\n", i, 0x4E00 + i);
  remapped += "<0100> <0041>\n";
  const CMap back = parse_cmap("1 beginbfchar\n" + backwards + "endbfchar\n");
  // Runs are found in the final code order, not in the order the lines were read.
  EXPECT_EQ(back.ranges, (std::vector<CMapRange>{{0, 255, 0x4E00}}));
  const CMap split = parse_cmap("1 beginbfchar\n" + remapped + "endbfchar\n");
  EXPECT_EQ(split.ranges, (std::vector<CMapRange>{{0, 255, 0x4E00}}));
  // Code 0x100 (256) now breaks the run. Codes 0 to 255 are just long enough for a range; 257 to
  // 299 are 43 codes, too few, and with the remapped one that makes 44 single mappings.
  EXPECT_EQ(split.mappings.size(), 44u);
  EXPECT_EQ(text_of(split, 0x100), "A");
  EXPECT_EQ(text_of(split, 0x101), "\u4F01");
}

TEST(ParseCMap, MarkersAndLineEndings) {
  // A bfrange block without its end is ignored; a later bfchar block is read.
  const CMap unclosed = parse_cmap("beginbfrange\n<01> <01> <0041>\nbeginbfchar\n<02> <0042>\nendbfchar\n");
  EXPECT_EQ(text_of(unclosed, 2), "B");
  EXPECT_EQ(text_of(unclosed, 1), std::nullopt);
  // Lone carriage returns: one line per section; every bfchar pair is read,
  // only the first bfrange entry.
  const CMap cr = parse_cmap(
      "1 beginbfchar\r<01> <0041>\r<02> <0042>\rendbfchar\r2 beginbfrange\r<10> <10> <0043>\r<11> <11> "
      "<0044>\rendbfrange\r");
  EXPECT_EQ(text_of(cr, 1), "A");
  EXPECT_EQ(text_of(cr, 2), "B");
  EXPECT_EQ(text_of(cr, 0x10), "C");
  EXPECT_EQ(text_of(cr, 0x11), std::nullopt);
  // Invalid UTF-8 around the entries does not matter.
  EXPECT_EQ(text_of(parse_cmap(bfchar("\xff\xfe<01> <0041>\xc0")), 1), "A");
}

TEST(ParseCMap, TraceLines) {
  CaptureSink sink(Level::Trace);
  parse_cmap(bfchar("<01> <0041>\n<02> <000A>", "<0000> <FFFF>") + bfrange("<10> <12> <0061>"));
  EXPECT_TRUE(sink.contains("ToUnicode codespacerange: code_width set to 2"));
  EXPECT_TRUE(sink.contains("ToUnicode bfchar: 0x01 -> \"A\""));
  // The text is escaped in the log, so a mapped line feed cannot break the message in two.
  EXPECT_TRUE(sink.contains("ToUnicode bfchar: 0x02 -> \"\\n\""));
  EXPECT_TRUE(sink.contains("ToUnicode bfrange: 3 mappings parsed"));
}

// Hostile inputs.

TEST(ParseCMap, UnclosedMarkersStayLinear) {
  std::string input;
  // Each opening marker lacks its end. Searching the rest of these 2.6 MB for every one of them
  // would take hundreds of billions of byte steps. No time is asserted, so a quadratic parser
  // shows up as a test that hardly finishes.
  for (int i = 0; i < 200'000; ++i) input += "beginbfrange\n";
  input += "1 beginbfchar\n<01> <0041>\nendbfchar\n";
  const CMap cmap = parse_cmap(input);
  EXPECT_EQ(text_of(cmap, 1), "A");
}

TEST(ParseCMap, LongLinesOfAngleBracketsStayLinear) {
  // Each bracket could open a group that closes only at the far end, so rescanning from every one
  // would be quadratic. Nothing may be mapped either, as a group with brackets inside is not hex.
  const std::string brackets(2'000'000, '<');
  EXPECT_TRUE(parse_cmap("beginbfchar\n" + brackets + ">\nendbfchar\nbeginbfrange\n" + brackets + ">" +
                         "\nendbfrange")
                  .empty());
}

TEST(ParseCMap, MappingCapInBoundedMemory) {
  // 25,000 full ranges would ask for 250 million mappings; run it in a child
  // process limited to 512 MiB of address space.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Sets the soft and the hard limit. They hold for the rest of the process, which is why the
    // parse runs in a child.
    rlimit limit{512ull << 20, 512ull << 20};
    setrlimit(RLIMIT_AS, &limit);
    std::string lines;
    // The loop number fills the upper 16 bits of the codes, so no two ranges overlap and none of
    // them replaces mappings of another.
    for (int i = 0; i < 25'000; ++i) lines += fmt::format("<{:04X}0000> <{:04X}FFFF> <0041>\n", i, i);
    std::size_t warnings = 0;
    CMap cmap;
    {
      CaptureSink sink(Level::Warn);
      cmap = parse_cmap("1 beginbfrange\n" + lines + "endbfrange\n");
      // Counts the messages that name the limit; it must be reported once, not for each range past
      // it.
      for (const auto& m : sink.messages()) warnings += m.find("1048576") != std::string::npos;
    }
    // Adds single mappings and range lengths, with range ends inclusive. The cap of 1,048,576 is
    // not a multiple of 10,001, so the total can match only if the range that reaches the cap is
    // cut short rather than dropped.
    const std::size_t total =
        cmap.mappings.size() + [&] {
          std::size_t n = 0;
          for (const auto& r : cmap.ranges) n += r.end - r.start + 1;
          return n;
        }();
    // The verdict travels as the exit status, because a failed expectation in the child would not
    // reach the parent. _exit skips the exit handlers and buffered output inherited from the
    // parent.
    _exit(warnings == 1 && total == 1'048'576 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child died with signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ToUnicode streams of the real-world fixtures.

// The ToUnicode CMap of the first page-1 font whose resource name is
// `resource` (any when empty) and whose /BaseFont contains `base_font_part`.
std::optional<CMap> fixture_to_unicode(std::string_view file, std::string_view resource,
                                       std::string_view base_font_part) {
  auto doc = PdfDocument::open(std::string(PDF_KOLIM_FIXTURE_ROOT) + "/pdf/" + std::string(file));
  if (!doc) return std::nullopt;
  auto page = (*doc)->get_page(0);
  if (!page || !page->dict()) return std::nullopt;
  const Object* resources = page->dict()->get("Resources");
  Object res = resources ? *resources : Object();
  // Resources and the Font entry may be direct or referenced. A failed load becomes an empty
  // Object, which the dictionary check that follows turns into an empty result.
  if (auto ref = res.as_reference()) res = (*doc)->load_object(*ref).value_or(Object());
  if (!res.dict() || !res.dict()->get("Font")) return std::nullopt;
  Object fonts = *res.dict()->get("Font");
  if (auto ref = fonts.as_reference()) fonts = (*doc)->load_object(*ref).value_or(Object());
  if (!fonts.dict()) return std::nullopt;
  for (const auto& [name, entry] : fonts.dict()->entries()) {
    const auto ref = entry.as_reference();
    // Fonts written directly into the dictionary are skipped; just referenced ones are considered.
    if (!ref || (!resource.empty() && name != resource)) continue;
    auto font = (*doc)->load_object(*ref);
    if (!font || !font->dict()) continue;
    const Object* base = font->dict()->get("BaseFont");
    const Object* tu = font->dict()->get("ToUnicode");
    // An empty base_font_part is found at position 0 of any name, so it filters nothing.
    if (!base || !base->as_name() || base->as_name()->find(base_font_part) == std::string::npos || !tu) continue;
    const auto tu_ref = tu->as_reference();
    if (!tu_ref) continue;
    auto stream = (*doc)->load_object(*tu_ref);
    if (!stream) continue;
    auto bytes = (*doc)->decode_stream(*stream, tu_ref->id, tu_ref->gen);
    if (!bytes) continue;
    return parse_cmap(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  return std::nullopt;
}

TEST(ParseCMapFixtures, RealToUnicodeStreams) {
  {
    auto cmap = fixture_to_unicode("022-pdfkit_pdfkit.pdf", "F7", "");
    ASSERT_TRUE(cmap);
    const char* expected[] = {"H", "e", "a", "d", "r"};
    for (std::uint32_t code = 1; code <= 5; ++code) EXPECT_EQ(text_of(*cmap, code), expected[code - 1]) << code;
  }
  {
    auto cmap = fixture_to_unicode("015-arabic_habibi.pdf", "", "TimesNewRoman");
    ASSERT_TRUE(cmap);
    // One code can stand for a whole word: this one maps to seven code points, the last of them a
    // space.
    EXPECT_EQ(text_of(*cmap, 0x03A3), "\u062D\u064E\u0628\u064A\u0628\u064A ");
    EXPECT_EQ(text_of(*cmap, 0x0003), std::nullopt);
  }
  {
    auto cmap = fixture_to_unicode("011-google-doc-document_google-doc-document.pdf", "", "ArialMT");
    ASSERT_TRUE(cmap);
    EXPECT_EQ(text_of(*cmap, 0x00BC), "\u20AC");
  }
}

}  // namespace
}  // namespace pdf_kolim
