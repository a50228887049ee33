/*
 * Exercises the scanner's state object, the tag table, the tag name reader and the search for a
 * tag's closing '>'. The state tests set buffers and flags by hand, then check which buffer
 * current_buffer() picks and how the output is padded to a blank line. The table tests compare
 * descriptors by address, because the different lookups must hand out the same objects. The name
 * and tag end tests add to their fixed cases a plain byte-by-byte loop over random texts, which
 * serves as the rule the real readers must match.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "converter/tier1/scanner/state.h"
#include "converter/tier1/scanner/text.h"
#include "text/ascii.h"

namespace vornet::tier1 {
namespace {

TEST(ScannerState, ReservesOutputFromInputLength) {
  struct Case {
    std::size_t input;
    std::size_t reserved;
  };
  // The expected size is a third of the input, held between 1024 and 262144: 3000 / 3 = 1000 is
  // raised to 1024, 30000 gives 10000, and 10000000 is cut to the upper bound.
  for (const Case c : {Case{0, 1024}, Case{3000, 1024}, Case{30000, 10000}, Case{10000000, 262144}}) {
    EXPECT_EQ(output_reservation(c.input), c.reserved) << c.input;
    const ScannerState state(c.input);
    // At least, not equal: a string may allocate more than it was asked to reserve.
    EXPECT_GE(state.output.capacity(), c.reserved) << c.input;
    EXPECT_TRUE(state.first_text_pending);
    EXPECT_EQ(state.mode, 0);
  }
}

TEST(ScannerState, EnsureOutputBlankLine) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Trailing spaces and tabs go first, then line feeds are added until there are two, so "Title
  // \t" and "Title\n" both end as "Title\n\n". Three feeds are left alone, and a buffer with
  // nothing left after trimming gets no feeds, so output never starts with a blank line made from
  // spaces.
  for (const Case c : {Case{"Title", "Title\n\n"}, Case{"Title \t", "Title\n\n"}, Case{"Title\n", "Title\n\n"},
                       Case{"Title\n\n", "Title\n\n"}, Case{"\n", "\n\n"}, Case{"   ", ""}, Case{"", ""},
                       Case{"a\n\n\n", "a\n\n\n"}}) {
    ScannerState state(0);
    state.output = c.in;
    state.ensure_output_blank_line();
    EXPECT_EQ(state.output, c.out) << c.in;
  }
}

TEST(ScannerState, CaptureTakesTextButBlankLineStaysOnOutput) {
  ScannerState state(0);
  state.output = "Intro";
  state.first_text_pending = false;
  state.push_capture(CaptureKind::FigureCaption);
  ASSERT_TRUE(emit_text_run(state, "caption text").has_value());
  EXPECT_EQ(state.captures.back().text, "caption text");
  // Padding goes to the main output even while a capture is open; the caption text must not
  // receive the line feeds.
  state.ensure_output_blank_line();
  EXPECT_EQ(state.output, "Intro\n\n");
  // Compared by address, since two buffers with equal contents would otherwise pass.
  EXPECT_EQ(&state.current_buffer(), &state.captures.back().text);
  state.captures.pop_back();
  EXPECT_EQ(&state.current_buffer(), &state.output);
}

TEST(ScannerState, CurrentBufferFollowsCellAndCaption) {
  ScannerState state(0);
  state.tables.emplace_back();
  // An open table alone does not redirect text; only its caption or cell flag does.
  EXPECT_EQ(&state.current_buffer(), &state.output);
  state.tables.back().in_caption = true;
  EXPECT_EQ(&state.current_buffer(), &state.tables.back().caption_text);
  // in_caption is still set here, so this also fixes the precedence: the cell wins over the
  // caption.
  state.tables.back().in_cell = true;
  EXPECT_EQ(&state.current_buffer(), &state.tables.back().cell_text);
}

TEST(TagTable, LooksUpByLowerCasedName) {
  // Adding or removing a table name changes this count.
  EXPECT_EQ(tag_table_size(), 113u);
  const TagDescriptor* span = lookup_tag("span");
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(lookup_tag("SPAN"), span);
  EXPECT_EQ(span->kind, TagKind::TransparentInline);
  EXPECT_EQ(lookup_tag("blink"), nullptr);
  // One byte longer than the 32 that a lookup considers, and without a dash, so it is neither a
  // table name nor a custom element.
  EXPECT_EQ(lookup_tag(std::string(33, 'a')), nullptr);
  // A name that is not in the table but holds a dash gets the one shared custom element descriptor
  // instead of null.
  EXPECT_EQ(lookup_tag("x-card"), &custom_element_descriptor());
  EXPECT_FALSE(custom_element_descriptor().is_block);

  const TagDescriptor* h3 = lookup_tag("H3");
  ASSERT_NE(h3, nullptr);
  EXPECT_EQ(h3->kind, TagKind::Heading);
  EXPECT_EQ(h3->variant, 3);
  EXPECT_EQ(lookup_tag("th")->variant, 1);
  EXPECT_EQ(lookup_tag("ol")->variant, 1);
  EXPECT_EQ(lookup_tag("li")->implied_end_group, 0);
  EXPECT_EQ(lookup_tag("option")->implied_end_group, 5);
  EXPECT_TRUE(lookup_tag("col")->is_void);
  EXPECT_TRUE(lookup_tag("script")->is_raw_text);
  EXPECT_FALSE(lookup_tag("meta")->is_block);
}

TEST(TagTable, LoweredLookupFindsNamesOfEveryLengthAndNoNearMiss) {
  // One name of each length, first and last of their letter, and their near misses.
  for (const std::string_view name : {"a", "br", "xmp", "abbr", "video", "strong", "address", "noframes", "textarea",
                                      "blockquote", "figcaption", "h1", "h6", "hr", "u", "wbr"}) {
    const TagDescriptor* d = lookup_lowered_tag(name);
    ASSERT_NE(d, nullptr) << name;
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(lookup_tag(upper), d) << name;
  }
  for (const std::string_view name : {"", "h7", "h0", "spa", "spans", "bx", "1a", "_p", "blockquotes", "z"})
    EXPECT_EQ(lookup_lowered_tag(name), nullptr) << name;
}

TEST(TagTable, EveryNameIsFoundAndNoNearMissIsMistakenForOne) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tag_table_size(); ++i) names.emplace_back(tag_table_name(i));
  const auto listed = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  std::vector<const TagDescriptor*> seen;
  for (const std::string& name : names) {
    const TagDescriptor* d = lookup_lowered_tag(name);
    ASSERT_NE(d, nullptr) << name;
    // A name listed twice would be caught here too, as its second lookup returns a descriptor
    // already seen.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), d), seen.end()) << name << " shares a descriptor";
    seen.push_back(d);
    // Near misses: one byte more, less, or changed; a name found so must be a listed one.
    std::vector<std::string> misses = {name + "x", name + "1", name.substr(0, name.size() - 1), "x" + name};
    for (std::size_t k = 0; k < name.size(); ++k) {
      std::string changed = name;
      // 'z' wraps to 'a' so that the changed byte stays a letter. Some changes land on real names,
      // as "h1" becomes "h2", which is why the check below asks listed() instead of expecting
      // null.
      changed[k] = changed[k] == 'z' ? 'a' : static_cast<char>(changed[k] + 1);
      misses.push_back(changed);
    }
    for (const std::string& miss : misses)
      EXPECT_EQ(lookup_lowered_tag(miss) != nullptr, listed(miss)) << miss;
  }
}

TEST(TagName, ReadsOnceLowersAndNotesDashes) {
  struct Case {
    std::string_view input;
    // end is an offset into the text, length a byte count; they agree only when reading starts at
    // 0. Both cover the whole name even where lowered stops at 32 bytes, as in the 40-byte case.
    std::size_t end, length;
    bool dash;
    std::string_view lowered;
  };
  // Kept in a named string because the case below holds only a view of it.
  const std::string long_name = std::string(40, 'A') + ">";
  const Case cases[] = {
      {"DiV class=x>", 3, 3, false, "div"},
      {"x-Card>", 6, 6, true, "x-card"},
      {"h1", 2, 2, false, "h1"},
      {"my_el9 >", 6, 6, false, "my_el9"},
      {">", 0, 0, false, ""},
      {long_name, 40, 40, false, std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")},
  };
  for (const Case& c : cases) {
    const TagName t = read_tag_name(c.input, 0);
    EXPECT_EQ(t.end, c.end) << c.input;
    EXPECT_EQ(t.length, c.length) << c.input;
    EXPECT_EQ(t.has_dash, c.dash) << c.input;
    EXPECT_EQ(t.lowered(), c.lowered) << c.input;
  }
  // The same names inside a longer text, as the scanner meets them.
  for (const Case& c : cases) {
    const std::string text = "<" + std::string(c.input) + std::string(20, ' ');
    const TagName t = read_tag_name(text, 1);
    // The added '<' moves the end by one: "DiV" now ends at 4.
    EXPECT_EQ(t.end, c.end + 1) << c.input;
    EXPECT_EQ(t.has_dash, c.dash) << c.input;
    EXPECT_EQ(t.lowered(), c.lowered) << c.input;
  }
  // Against a byte-by-byte reading, at every offset of random texts.
  std::mt19937 rng(68);
  // Includes the bytes just outside the letter and digit ranges ('@', '[', '`', '{', '/', ':') and
  // 'A', 'Z' and 'z' with the high bit set, which a careless range test would accept.
  const std::string_view alphabet = "aZ9-_>/ =\"\x80\xC3@[`{:0\xC1\xDA\xFA";
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 60, 'x');
    for (char& c : text)
      if (rng() % 3 == 0) c = alphabet[rng() % alphabet.size()];
    // Runs up to and including text.size(), where the name must come out empty.
    for (std::size_t start = 0; start <= text.size(); ++start) {
      std::size_t end = start;
      bool dash = false;
      std::string lower;
      while (end < text.size() && (ascii::is_letter(static_cast<unsigned char>(text[end])) ||
                                   ascii::is_digit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                   text[end] == '_')) {
        dash |= text[end] == '-';
        // Only the stored letters are capped; end and dash go on to the real end of the name.
        if (lower.size() < kTagLookupLength) lower += ascii::to_lower(text[end]);
        ++end;
      }
      const TagName t = read_tag_name(text, start);
      ASSERT_EQ(t.end, end) << text << " at " << start;
      EXPECT_EQ(t.length, end - start);
      EXPECT_EQ(t.has_dash, dash);
      EXPECT_EQ(t.lowered(), lower);
      // The lookup reads the padded bytes: zero past the name.
      for (std::size_t k = lower.size(); k < kTagLookupLength; ++k) ASSERT_EQ(t.lower[k], 0) << text << " at " << start;
      // known() answers for table names only: where lookup_tag gives the custom element
      // descriptor, known() must be null.
      EXPECT_EQ(t.known(), lookup_tag(text.substr(start, end - start)) == &custom_element_descriptor()
                               ? nullptr
                               : lookup_tag(text.substr(start, end - start)));
    }
  }
  // A dash past the first 32 bytes still counts.
  EXPECT_TRUE(read_tag_name(std::string(35, 'a') + "-b", 0).has_dash);
  EXPECT_TRUE(read_tag_name("<DIV>", 1).is("div"));
  EXPECT_FALSE(read_tag_name("<DIVX>", 1).is("div"));
}

TEST(TagName, IsMatchesTheWholeNameOnly) {
  // Names of 1 to 10 bytes against the same name cut short, grown by a
  // byte, or changed at each byte, read alone and before more text.
  const std::string_view names[] = {"a", "ul", "img", "span", "tbody", "strong", "article", "template", "noscript",
                                    "figcaption"};
  for (const std::string_view name : names) {
    std::vector<std::string> others = {std::string(name.substr(0, name.size() - 1)), std::string(name) + "s",
                                       std::string(name) + "-x"};
    for (std::size_t i = 0; i < name.size(); ++i) {
      std::string changed(name);
      // The replacement always differs from the byte it replaces, so no entry equals the name
      // itself.
      changed[i] = changed[i] == 'q' ? 'r' : 'q';
      others.push_back(changed);
    }
    for (const std::string& tail : {std::string(">"), std::string(" class=x>") + std::string(20, ' ')}) {
      std::string upper(name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(read_tag_name("<" + upper + tail, 1).is(name)) << name;
      for (const std::string& other : others)
        EXPECT_FALSE(read_tag_name("<" + other + tail, 1).is(name)) << other << " as " << name;
    }
  }
}

TEST(QuoteAwareTagEnd, SkipsQuotedGreaterThan) {
  // The result is the offset just past the '>': the one at 10 is quoted, the one at 12 ends the
  // tag, giving 13.
  EXPECT_EQ(quote_aware_tag_end("<a title='>'>x", 0), 13u);
  // An unclosed quote swallows the '>', so there is no end to report.
  EXPECT_EQ(quote_aware_tag_end("<a title=\"x>", 0), std::nullopt);
  EXPECT_EQ(quote_aware_tag_end("<br>", 0), 4u);
}

TEST(QuoteAwareTagEnd, AgreesWithAByteByByteReadingOnRandomTexts) {
  const auto reference = [](std::string_view in, std::size_t from) -> std::optional<std::size_t> {
    char quote = 0;
    for (std::size_t i = from; i < in.size(); ++i) {
      if (quote) {
        // Only the same quote character closes a value; the other kind inside it is ordinary text.
        if (in[i] == quote) quote = 0;
      } else if (in[i] == '"' || in[i] == '\'') {
        quote = in[i];
      } else if (in[i] == '>') {
        return i + 1;
      }
    }
    return std::nullopt;
  };
  // Lengths around the 16-byte blocks, quotes and '>' dense or sparse.
  std::mt19937 rng(69);
  const std::string_view alphabet = "ab =>\"'>x ";
  for (int round = 0; round < 3000; ++round) {
    std::string text(rng() % 80, 'a');
    // A density of 1 redraws each byte, 10 about one in ten.
    const unsigned density = 1 + rng() % 10;
    for (char& c : text)
      if (rng() % density == 0) c = alphabet[rng() % alphabet.size()];
    // The empty case avoids a remainder by zero. The start may fall inside a quoted value; both
    // readings begin there as unquoted.
    const std::size_t from = text.empty() ? 0 : rng() % text.size();
    EXPECT_EQ(quote_aware_tag_end(text, from), reference(text, from)) << text << " from " << from;
  }
}

}  // namespace
}  // namespace vornet::tier1
