// The Word 97 reader's parts: property modifiers, style sheet, list
// tables and formatting pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "doc/doc_builder.h"
#include "formats/doc/fkp.h"
#include "formats/doc/lists.h"
#include "formats/doc/sprm.h"
#include "formats/doc/stsh.h"
#include "formats/doc/text.h"
#include "platform/log.h"

namespace dovrel::doc {
namespace {

using testing::put_u32;
using testing::u16le;
using testing::u32le;

std::string sprm1(std::uint16_t opcode, std::uint8_t operand) {
  return u16le(opcode) + std::string(1, static_cast<char>(operand));
}

// Operand 0x80 takes the base's value and 0x81 its opposite. In the third check the current flags
// are plain and the base is bold, so the result of 1 comes from the last argument.
TEST(DocSprm, ToggleOperandsResolveAgainstTheBase) {
  const CharFlags bold{1, 0, 0, 0};
  const CharFlags plain{};
  EXPECT_EQ(apply_char_sprms(sprm1(0x0835, 0x81), bold, bold).bold, 0);
  EXPECT_EQ(apply_char_sprms(sprm1(0x0835, 0x81), plain, plain).bold, 1);
  EXPECT_EQ(apply_char_sprms(sprm1(0x0835, 0x80), plain, bold).bold, 1);
  EXPECT_EQ(apply_char_sprms(sprm1(0x0836, 1) + sprm1(0x0837, 1), plain, plain), (CharFlags{0, 1, 1, 0}));
  EXPECT_EQ(apply_char_sprms(sprm1(0x0800, 1), plain, plain).deleted, 1);
}

// A run's flags: its character style (the last one named, wherever it
// stands) gives the base, its flag modifiers apply in order over it, however
// many there are.
TEST(DocSprm, RunFlagsOverTheirCharacterStyle) {
  WordTextContext ctx;
  DocStyle bold_style;
  bold_style.char_flags.bold = 1;
  // Index 0 has no style and index 1 is bold; the cases below name them through opcode 0x4A30.
  ctx.styles.by_istd = {std::nullopt, bold_style};
  const std::string style1 = u16le(0x4A30) + u16le(1);
  std::string many_italic;
  // Twenty-one modifiers alternate on and off. The last, k = 20, turns italic on, so a walk that
  // stopped after 20 would leave it off.
  for (int k = 0; k < 21; ++k) many_italic += sprm1(0x0836, k % 2 == 0 ? 1 : 0);
  struct Case {
    std::string grpprl;
    std::uint8_t bold, italic, strikethrough, deleted;
  };
  // With the bold style as base, 0x81 gives 0 whether the style is named before or after it; with
  // no style it gives 1. The sixth case leaves italic on and then applies 0x81: the answer is 1,
  // the opposite of the style's 0 and not of the value just set. In the last case style 0 replaces
  // style 1, so the base is plain and 0x81 gives 1.
  const Case cases[] = {
      {style1 + sprm1(0x0835, 0x81), 0, 0, 0, 0},
      {sprm1(0x0835, 0x81) + style1, 0, 0, 0, 0},
      {sprm1(0x0835, 0x81), 1, 0, 0, 0},
      {style1 + sprm1(0x0835, 0x80) + sprm1(0x0837, 1) + sprm1(0x0800, 1), 1, 0, 1, 1},
      {many_italic + sprm1(0x0835, 0x81) + style1, 0, 1, 0, 0},
      {many_italic + sprm1(0x0836, 0x81) + style1 + sprm1(0x0835, 0), 0, 1, 0, 0},
      {style1 + u16le(0x4A30) + u16le(0) + sprm1(0x0835, 0x81), 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ctx.character_runs = {{10, 20, c.grpprl}};
    const CharFlags flags = char_props_at(ctx, 15, 0);
    EXPECT_EQ(flags.bold, c.bold) << ::testing::PrintToString(c.grpprl);
    EXPECT_EQ(flags.italic, c.italic) << ::testing::PrintToString(c.grpprl);
    EXPECT_EQ(flags.strikethrough, c.strikethrough) << ::testing::PrintToString(c.grpprl);
    EXPECT_EQ(flags.deleted, c.deleted) << ::testing::PrintToString(c.grpprl);
  }
}

TEST(DocSprm, CutOperandStopsTheWalk) {
  // italic applies; the 4-byte operand of the depth modifier is cut short.
  const std::string grpprl = sprm1(0x0836, 1) + u16le(0x6649) + "\x01\x00" + sprm1(0x0835, 1);
  // Appending the two-character literal stops at its zero, so it adds one byte and the whole list
  // has nine. Cut to seven, it holds the three-byte italic modifier, the opcode 0x6649 and two of
  // its four operand bytes; uncut, the operand would be filled from the bold modifier.
  EXPECT_EQ(apply_char_sprms(grpprl.substr(0, 7), {}, {}), (CharFlags{0, 1, 0, 0}));
  ParaProps p;
  apply_para_sprms(sprm1(0x2416, 1) + u16le(0x6649) + "\x02\x00", {}, p);
  EXPECT_EQ(p.in_table, 1);
  EXPECT_FALSE(p.table_depth);
}

TEST(DocSprm, TableModifiers) {
  // Builds a table definition: the cell count, one more edge than cells at steps of 100, then 20
  // bytes per cell. For two cells that is 1 + 6 + 40 = 47 bytes, and the size field holds 48, one
  // more than the bytes that follow it. Merge value 3 starts a horizontal merge and 1 continues
  // it.
  auto table_def = [](std::uint8_t cells) {
    std::string op = std::string(1, static_cast<char>(cells));
    for (int k = 0; k <= cells; ++k) op += u16le(static_cast<std::uint16_t>(k * 100));
    for (int k = 0; k < cells; ++k) op += u16le(k == 0 ? 3 : 1) + std::string(18, '\0');
    return u16le(0xD608) + u16le(static_cast<std::uint16_t>(op.size() + 1)) + op;
  };
  ParaProps p;
  // A row of 64 cells is refused and leaves the definition unset.
  apply_para_sprms(table_def(64), {}, p);
  EXPECT_FALSE(p.table_def);
  apply_para_sprms(sprm1(0x3404, 1) + table_def(2), {}, p);
  ASSERT_TRUE(p.table_def);
  const TableDef& def = *p.table_def;
  EXPECT_EQ(std::vector<std::int16_t>(def.edges.begin(), def.edges.begin() + def.edge_count),
            (std::vector<std::int16_t>{0, 100, 200}));
  // Per cell: merge first, merged, vmerge first, vmerged.
  std::vector<std::uint8_t> merges;
  // The masks hold one bit per cell. Cell 0 yields 1, 0, 0, 0 as the start of the merge, and cell
  // 1 yields 0, 1, 0, 0 as the cell merged into it.
  for (unsigned k = 0; k < def.cells; ++k)
    for (const std::uint64_t mask : {def.merge_first, def.merged, def.vmerge_first, def.vmerged})
      merges.push_back(static_cast<std::uint8_t>((mask >> k) & 1));
  EXPECT_EQ(merges, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1, 0, 0}));
  // A vertical merge set on a cell afterwards; a cell past the row changes nothing.
  auto vmerge = [](std::uint8_t cell, std::uint8_t value) {
    // The braces build the string from single characters, so a zero cell or value is kept. Value 3
    // starts a vertical merge, 1 continues one and 0 clears it.
    return u16le(0xD62B) + std::string{'\x02', static_cast<char>(cell), static_cast<char>(value)};
  };
  apply_para_sprms(vmerge(1, 3) + vmerge(0, 1) + vmerge(5, 3), {}, p);
  EXPECT_EQ(p.table_def->vmerge_first, 0b10u);
  EXPECT_EQ(p.table_def->vmerged, 0b01u);
  apply_para_sprms(vmerge(1, 0), {}, p);
  EXPECT_EQ(p.table_def->vmerge_first, 0u);
  // Clearing the vertical merge must leave the horizontal one alone.
  EXPECT_EQ(p.table_def->merged, 0b10u);
  EXPECT_EQ(p.table_def->header, 1);

  ParaProps depth;
  // This modifier adds to the depth, so 1 and 1 give 2.
  apply_para_sprms(u16le(0x664A) + u32le(1) + u16le(0x664A) + u32le(1), {}, depth);
  EXPECT_EQ(depth.table_depth, 2);

  ParaProps outline;
  // Operand 9 means body text, with no outline level; operand 0 is the topmost level, counted here
  // as 1.
  apply_para_sprms(sprm1(0x2640, 9), {}, outline);
  EXPECT_EQ(outline.outline, 0);
  apply_para_sprms(sprm1(0x2640, 0), {}, outline);
  EXPECT_EQ(outline.outline, 1);
  EXPECT_EQ(outline.outline_level, 1);

  // A huge property list in the Data stream; one inside it goes nowhere.
  const std::string inner = sprm1(0x2417, 1) + u16le(0x6646) + u32le(0);
  const std::string data = u16le(static_cast<std::uint16_t>(inner.size())) + inner;
  ParaProps huge;
  apply_para_sprms(u16le(0x6646) + u32le(0), data, huge);
  EXPECT_EQ(huge.row_end, 1);
}

TEST(DocStyles, InheritanceHeadingsAndCycles) {
  using testing::StdSpec;
  // Style 2 has only italic of its own; bold comes from style 0 by way of style 1, and the heading
  // level from style 1. Styles 3 and 4 are based on each other.
  std::vector<StdSpec> styles(5);
  styles[0] = {0, 1, 0x0FFF, "Normal", "", std::string("\x35\x08\x01", 3)};
  styles[1] = {2, 1, 0, "heading 2", "", ""};
  styles[2] = {0x0FFE, 1, 1, "My heading", "", std::string("\x36\x08\x01", 3)};
  styles[3] = {0x0FFE, 1, 4, "A", "", ""};
  styles[4] = {0x0FFE, 1, 3, "HTML Preformatted", "", ""};
  std::string fib(1024, '\0');
  const std::string stsh = testing::style_sheet(styles);
  put_u32(fib, 162, 0);
  put_u32(fib, 166, static_cast<std::uint32_t>(stsh.size()));
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  const DocStyleSheet sheet = read_style_sheet(fib, stsh);
  EXPECT_EQ(sheet.style(0).char_flags.bold, 1);
  EXPECT_TRUE(sheet.style(2).is_heading);
  EXPECT_EQ(sheet.style(2).heading_level, 2);
  EXPECT_EQ(sheet.style(2).char_flags, (CharFlags{1, 1, 0, 0}));
  EXPECT_EQ(sheet.style(4).block_kind, BlockStyleKind::Preformatted);
  int cycles = 0;
  for (const auto& m : sink.messages()) cycles += m.starts_with("style istdBase cycle at istd ");
  // Two styles form the cycle, yet it is logged once.
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(sheet.style(99).block_kind, BlockStyleKind::None);
}

TEST(DocStyles, QuoteAndCodeStyleNames) {
  using testing::StdSpec;
  // Names match as a whole, with case and outer spaces ignored, the no-break space included, so a
  // name that only begins like a quote style does not count.
  const std::vector<std::pair<std::string, BlockStyleKind>> cases = {
      {"Intense_20_Quote", BlockStyleKind::Quote},   {" block text ", BlockStyleKind::Quote},
      {"QUOTATIONS", BlockStyleKind::Quote},         {"Source Code", BlockStyleKind::Preformatted},
      {"Quotes here", BlockStyleKind::None},         {"Normal", BlockStyleKind::None},
      {"\u0426\u0438\u0442\u0430\u0442\u0430", BlockStyleKind::None}, {"quote\u00A0", BlockStyleKind::Quote},
  };
  std::vector<StdSpec> styles;
  // No style has a base, so each kind comes from the name alone; case order becomes style index.
  for (const auto& [name, kind] : cases) styles.push_back({0x0FFE, 1, 0x0FFF, name, "", ""});
  std::string fib(1024, '\0');
  const std::string stsh = testing::style_sheet(styles);
  put_u32(fib, 162, 0);
  put_u32(fib, 166, static_cast<std::uint32_t>(stsh.size()));
  const DocStyleSheet sheet = read_style_sheet(fib, stsh);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(sheet.style(static_cast<std::uint16_t>(i)).block_kind, cases[i].second) << cases[i].first;
}

TEST(DocLists, SimpleListsOverridesAndLabels) {
  using testing::lvl;
  std::string fib(1024, '\0');
  // A count of 2, then 28 bytes per list: id, 22 zeros, two flag bytes. Flag 1 marks list 10 as
  // simple, with one level record; list 20 has nine. The level records follow these 58 bytes in
  // list order and are not part of the size stored at 742.
  const std::string head = u16le(2) + u32le(10) + std::string(22, '\0') + std::string("\x01\x00", 2) + u32le(20) +
                           std::string(22, '\0') + std::string("\x00\x00", 2);
  // The label needs an explicit length because it starts with unit 0, the placeholder for level 0;
  // the 1 in nums is that placeholder's one-based place in the text.
  std::string levels = lvl({3, 0, 0, {1}, std::u16string(u"\0.", 2)});
  for (int i = 0; i < 9; ++i) levels += lvl({1, 23, 0, {}, u"\xF0B7"});
  std::string table = head + levels;
  put_u32(fib, 738, 0);
  put_u32(fib, 742, static_cast<std::uint32_t>(head.size()));
  // Three instances: list 10, list 20 with a start override on level 2, and an unknown list.
  std::string lfo = u32le(3);
  // Each instance takes 16 bytes, with its override count in byte 12; the override data follows
  // after all three.
  lfo += u32le(10) + std::string(8, '\0') + std::string(1, '\0') + std::string(3, '\0');
  lfo += u32le(20) + std::string(8, '\0') + std::string(1, '\x01') + std::string(3, '\0');
  lfo += u32le(99) + std::string(12, '\0');
  // 0x12 is level 2 in the low four bits plus 0x10, which says the start value is overridden.
  lfo += u32le(5) + std::string(1, '\x12') + std::string(3, '\0');
  put_u32(fib, 746, static_cast<std::uint32_t>(table.size()));
  put_u32(fib, 750, static_cast<std::uint32_t>(lfo.size()));
  table += lfo;
  const auto defs = read_list_tables(fib, table);
  ASSERT_EQ(defs.size(), 3u);
  const ListDef& simple = defs.at(1);
  EXPECT_EQ(simple.key, 10u);
  // The one level of a simple list is repeated for every level.
  for (const auto& level : simple.levels) {
    EXPECT_EQ(level.start, 3u);
    EXPECT_EQ(level.style, 1);
    ASSERT_EQ(level.segments.size(), 2u);
    EXPECT_EQ(std::get<std::uint8_t>(level.segments[0]), 0);
    EXPECT_EQ(std::get<std::string>(level.segments[1]), ".");
  }
  EXPECT_EQ(defs.at(2).levels[2].start, 5u);
  EXPECT_EQ(defs.at(2).start_overrides[2], 5u);
  EXPECT_TRUE(defs.at(2).levels[0].segments.empty());
  // The instance of an unknown list still gets a key of its own, 0xFFFFFFFF - 3 for the third, and
  // unstyled levels.
  EXPECT_EQ(defs.at(3).key, 0xFFFFFFFCu);
  EXPECT_EQ(defs.at(3).levels[0].style, 0);

  // The definitions' lcb of 0 reads no instances at all.
  put_u32(fib, 742, 0);
  EXPECT_TRUE(read_list_tables(fib, table).empty());
}

TEST(DocFkp, RunsFromPages) {
  std::string word(1024, '\0');
  word += testing::para_fkp({{1024, 1030, std::string("\x16\x24\x01", 3), 7}, {1030, 1040, "", 0, true}});
  word += testing::char_fkp({{1024, 1030, std::string("\x35\x08\x01", 3)}});
  // The pages start at 1024 and 1536, so their numbers are 2 and 3. The first number has its upper
  // ten bits set as well, and only the lower 22 may name the page.
  std::string table = u32le(1024) + u32le(1040) + u32le(2 | 0xFFC00000u);
  table += u32le(1024) + u32le(1030) + u32le(3);
  put_u32(word, 258, 0);
  put_u32(word, 262, 12);
  put_u32(word, 250, 12);
  put_u32(word, 254, 12);
  const ParagraphRuns read = read_paragraph_runs(word, table, {});
  const auto& paras = read.runs;
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[0].istd, 7);
  EXPECT_EQ(read.props[paras[0].props].in_table, 1);
  EXPECT_EQ(paras[1].istd, 0);
  // Entry 0 of the shared properties stands for a run without any.
  EXPECT_EQ(paras[1].props, 0u);
  EXPECT_EQ(paras[1].end, 1040u);
  const auto chars = read_character_runs(word, table);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].grpprl, std::string("\x35\x08\x01", 3));
  EXPECT_EQ(run_at(chars, 1029), &chars[0]);
  // Ends are exclusive: 1029 is the last position in the run.
  EXPECT_EQ(run_at(chars, 1030), nullptr);
}

// Runs of one page pointing at the same properties, as the cells of a
// table row and its row end alternate, each read what their bytes say.
TEST(DocFkp, RunsSharingPropertiesOfAPage) {
  std::string word(1024, '\0');
  std::string page = testing::para_fkp({{1024, 1030, sprm1(0x2416, 1), 3},
                                        {1030, 1036, sprm1(0x2417, 1), 5},
                                        {1036, 1040, "", 0, true},
                                        {1040, 1046, "", 0},
                                        {1046, 1052, "", 0}});
  // The fourth run takes the first one's offset, the fifth the second's.
  const std::size_t entries = 4 * 6;
  page[entries + 3 * 13] = page[entries];
  page[entries + 4 * 13] = page[entries + 13];
  word += page;
  const std::string table = u32le(1024) + u32le(1052) + u32le(2);
  put_u32(word, 258, 0);
  put_u32(word, 262, static_cast<std::uint32_t>(table.size()));
  const ParagraphRuns read = read_paragraph_runs(word, table, {});
  const auto& paras = read.runs;
  ASSERT_EQ(paras.size(), 5u);
  // Read once per offset: the empty entry and the first two runs'.
  EXPECT_EQ(read.props.size(), 3u);
  // The style index is stored with the properties, so the fourth run reads 3 although it was built
  // with 0.
  const std::uint16_t istds[] = {3, 5, 0, 3, 5};
  const std::uint8_t in_table[] = {1, kUnset, kUnset, 1, kUnset};
  const std::uint8_t row_end[] = {kUnset, 1, kUnset, kUnset, 1};
  for (std::size_t i = 0; i < paras.size(); ++i) {
    EXPECT_EQ(paras[i].istd, istds[i]) << i;
    EXPECT_EQ(read.props[paras[i].props].in_table, in_table[i]) << i;
    EXPECT_EQ(read.props[paras[i].props].row_end, row_end[i]) << i;
  }
}

// The hinted search answers as the plain one from any hint, whether the
// positions move forward, jump back or land on runs sharing a start.
TEST(DocFkp, HintedRunSearchMatchesTheBinarySearch) {
  // Two runs start at 20. The answer is the number of runs starting at or before the position: 15
  // gives 1, 20 gives 3.
  const std::vector<ChpxRun> runs = {{10, 20, {}}, {20, 30, {}}, {20, 25, {}}, {40, 50, {}}, {50, 60, {}}};
  const std::uint32_t walk[] = {0, 10, 15, 20, 29, 30, 35, 40, 45, 50, 59, 60, 99, 5, 45, 20, 21, 0, 60};
  for (std::size_t start_hint = 0; start_hint <= runs.size(); ++start_hint) {
    std::size_t hint = start_hint;
    for (std::uint32_t position : walk) {
      const std::size_t expected = static_cast<std::size_t>(
          std::upper_bound(runs.begin(), runs.end(), position,
                           [](std::uint32_t p, const ChpxRun& r) { return p < r.start; }) -
          runs.begin());
      // Copied before runs_after moves the hint, so both searches begin from the same old value.
      std::size_t again = hint;
      EXPECT_EQ(runs_after(runs, position, hint), expected) << position << " from hint " << start_hint;
      EXPECT_EQ(hint, expected);
      EXPECT_EQ(run_at_near(runs, position, again), run_at(runs, position)) << position;
    }
  }
  // Long jumps both ways over many runs, some sharing a start.
  std::vector<ChpxRun> many;
  for (std::uint32_t k = 0; k < 300; ++k) many.push_back({k / 3 * 7, k / 3 * 7 + 5, {}});
  std::size_t far = 0;
  for (std::uint32_t step = 0; step < 400; ++step) {
    // 7919 leaves 319 on division by 760, so each step jumps 319 forward or 441 back, and some
    // positions pass the last run.
    const std::uint32_t position = (step * 7919u) % 760u;
    const auto expected = static_cast<std::size_t>(
        std::upper_bound(many.begin(), many.end(), position,
                         [](std::uint32_t p, const ChpxRun& r) { return p < r.start; }) -
        many.begin());
    EXPECT_EQ(runs_after(many, position, far), expected) << position;
  }
  // A hint left from a longer list must not be used as an index into an empty one.
  std::size_t hint = 3;
  const std::vector<ChpxRun> none;
  EXPECT_EQ(runs_after(none, 7, hint), 0u);
  EXPECT_EQ(run_at_near(none, 7, hint), nullptr);
}

// Runs come out as std::stable_sort orders them (equal starts keep their
// order) whatever shape the bin table left them in.
TEST(DocFkp, RunSortMatchesTheStableSort) {
  std::vector<std::vector<std::uint32_t>> shapes = {
      {}, {5}, {1, 2, 3}, {3, 2, 1}, {1, 1, 1}, {10, 20, 5, 30, 5, 40}, {4, 4, 2, 2, 9, 1, 1},
  };
  // In order with one page of garbage in the middle, as a damaged file has.
  std::vector<std::uint32_t> damaged;
  for (std::uint32_t k = 0; k < 200; ++k) damaged.push_back(k * 10);
  // The product wraps modulo 2^32, as unsigned arithmetic does; 30 values below 3000 land from
  // index 120 on, among starts that rise by 10.
  for (std::uint32_t k = 0; k < 30; ++k) damaged.insert(damaged.begin() + 120 + k, (k * 2654435761u) % 3000u);
  shapes.push_back(damaged);
  std::vector<std::uint32_t> scrambled;
  // Five hundred values below 97 repeat each start at least five times, so the order among equals
  // matters throughout.
  for (std::uint32_t k = 0; k < 500; ++k) scrambled.push_back((k * 7919u) % 97u);
  shapes.push_back(scrambled);
  for (const auto& starts : shapes) {
    std::vector<PapxRun> runs;
    // The end tells equal starts apart.
    for (std::size_t i = 0; i < starts.size(); ++i) runs.push_back({starts[i], static_cast<std::uint32_t>(i), 0, 0});
    std::vector<PapxRun> expected = runs;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    sort_runs_by_start(runs);
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].start, expected[i].start) << i;
      // In the shape 10, 20, 5, 30, 5, 40 the two fives must come out with ends 2 and 4, in that
      // order.
      EXPECT_EQ(runs[i].end, expected[i].end) << i;
    }
  }
}

}  // namespace
}  // namespace dovrel::doc
