/*
 * Maps tag names to what the scanner does with them and holds the non-inline parts of the
 * scanner's state. The hand-written table is turned at compile time into a hash index, 16-byte
 * keys and descriptors, all using the same row numbers, which the lookup functions reach through
 * the header's inline code. Static assertions tie the table to constants in that header, so a
 * change to one without the other does not build. The remaining functions size and space the
 * output, find the end of a tag and keep cuts on character boundaries.
 */
#include "converter/tier1/scanner/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "converter/handler_helpers.h"
#include "text/byte_search.h"

namespace vornet::tier1 {

namespace {

// One row of the table. The descriptor is filled by position, starting with void and block, so
// reordering its flags in the header would change meanings without an error. The last number is
// the variant, read according to the kind: the level 1 to 6 for headings, 1 for `ol` and 2 for
// `dl` among lists, 1 for `th` among cells. The number before the kind is the group that decides
// which following tags end the element.
struct TagEntry {
  std::string_view name;
  TagDescriptor descriptor;
};

// Sorted by name bytes; lower-case names.
constexpr TagEntry kTags[] = {
    {"a", {false, false, false, kNoImpliedEnd, TagKind::Anchor, 0}},
    {"abbr", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"address", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"area", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"article", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"aside", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"audio", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"b", {false, false, false, kNoImpliedEnd, TagKind::Strong, 0}},
    {"base", {true, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"bdi", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"bdo", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"blockquote", {false, true, false, kNoImpliedEnd, TagKind::Blockquote, 0}},
    {"body", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"br", {true, false, false, kNoImpliedEnd, TagKind::LineBreak, 0}},
    {"button", {false, true, false, kNoImpliedEnd, TagKind::Button, 0}},
    {"canvas", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"caption", {false, true, false, kNoImpliedEnd, TagKind::Caption, 0}},
    {"center", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"cite", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"code", {false, false, false, kNoImpliedEnd, TagKind::Code, 0}},
    {"col", {true, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"colgroup", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"data", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"datalist", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"dd", {false, true, false, 2, TagKind::DefinitionDescription, 0}},
    {"del", {false, false, false, kNoImpliedEnd, TagKind::Strikethrough, 0}},
    {"details", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"dfn", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"dialog", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"div", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"dl", {false, true, false, kNoImpliedEnd, TagKind::List, 2}},
    {"dt", {false, true, false, 2, TagKind::DefinitionTerm, 0}},
    {"em", {false, false, false, kNoImpliedEnd, TagKind::Emphasis, 0}},
    {"embed", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"fieldset", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"figcaption", {false, true, false, kNoImpliedEnd, TagKind::FigureCaption, 0}},
    {"figure", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"footer", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"form", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"h1", {false, true, false, kNoImpliedEnd, TagKind::Heading, 1}},
    {"h2", {false, true, false, kNoImpliedEnd, TagKind::Heading, 2}},
    {"h3", {false, true, false, kNoImpliedEnd, TagKind::Heading, 3}},
    {"h4", {false, true, false, kNoImpliedEnd, TagKind::Heading, 4}},
    {"h5", {false, true, false, kNoImpliedEnd, TagKind::Heading, 5}},
    {"h6", {false, true, false, kNoImpliedEnd, TagKind::Heading, 6}},
    {"head", {false, true, false, kNoImpliedEnd, TagKind::HeadContent, 0}},
    {"header", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"hgroup", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"hr", {true, true, false, kNoImpliedEnd, TagKind::Rule, 0}},
    {"html", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"i", {false, false, false, kNoImpliedEnd, TagKind::Emphasis, 0}},
    {"iframe", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"img", {true, false, false, kNoImpliedEnd, TagKind::ImageElement, 0}},
    {"input", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"ins", {false, false, false, kNoImpliedEnd, TagKind::Inserted, 0}},
    {"kbd", {false, false, false, kNoImpliedEnd, TagKind::Code, 0}},
    {"keygen", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"label", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"legend", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"li", {false, true, false, 0, TagKind::ListItem, 0}},
    {"link", {true, false, false, kNoImpliedEnd, TagKind::HeadContent, 0}},
    {"main", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"map", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"mark", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"menu", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"meta", {true, false, false, kNoImpliedEnd, TagKind::HeadContent, 0}},
    {"meter", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"nav", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"noembed", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"noframes", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"noscript", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"ol", {false, true, false, kNoImpliedEnd, TagKind::List, 1}},
    {"optgroup", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"option", {false, false, false, 5, TagKind::TransparentInline, 0}},
    {"output", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"p", {false, true, false, 1, TagKind::Paragraph, 0}},
    {"param", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"picture", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"pre", {false, true, false, kNoImpliedEnd, TagKind::Preformatted, 0}},
    {"progress", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"q", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"s", {false, false, false, kNoImpliedEnd, TagKind::Strikethrough, 0}},
    {"samp", {false, false, false, kNoImpliedEnd, TagKind::Code, 0}},
    {"script", {false, true, true, kNoImpliedEnd, TagKind::HeadContent, 0}},
    {"search", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"section", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"select", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"small", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"source", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"span", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"strike", {false, false, false, kNoImpliedEnd, TagKind::Strikethrough, 0}},
    {"strong", {false, false, false, kNoImpliedEnd, TagKind::Strong, 0}},
    {"style", {false, true, true, kNoImpliedEnd, TagKind::HeadContent, 0}},
    {"sub", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"summary", {false, true, false, kNoImpliedEnd, TagKind::Summary, 0}},
    {"sup", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"table", {false, true, false, kNoImpliedEnd, TagKind::Table, 0}},
    {"tbody", {false, true, false, kNoImpliedEnd, TagKind::TableBody, 0}},
    {"td", {false, true, false, 4, TagKind::CellElement, 0}},
    {"textarea", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"tfoot", {false, true, false, kNoImpliedEnd, TagKind::TableFoot, 0}},
    {"th", {false, true, false, 4, TagKind::CellElement, 1}},
    {"thead", {false, true, false, kNoImpliedEnd, TagKind::TableHead, 0}},
    {"time", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"title", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
    {"tr", {false, true, false, 3, TagKind::RowElement, 0}},
    {"track", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"u", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"ul", {false, true, false, kNoImpliedEnd, TagKind::List, 0}},
    {"var", {false, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"video", {false, true, false, kNoImpliedEnd, TagKind::Container, 0}},
    {"wbr", {true, false, false, kNoImpliedEnd, TagKind::TransparentInline, 0}},
    {"xmp", {false, true, true, kNoImpliedEnd, TagKind::RawTextElement, 0}},
};

// The comparison is strict, so a repeated name fails the build as well as a misplaced one.
constexpr bool tags_sorted() {
  for (std::size_t i = 1; i < std::size(kTags); ++i)
    if (!(kTags[i - 1].name < kTags[i].name)) return false;
  return true;
}
static_assert(tags_sorted());
// Adding or removing a tag means changing this number and the count in the header together.
static_assert(std::size(kTags) == 113);

// Currently 10, from "blockquote" and "figcaption". The lookups use the header's copy of this
// number to turn down longer names, so a longer tag has to raise it.
constexpr std::size_t longest_tag_name() {
  std::size_t longest = 0;
  for (const TagEntry& e : kTags) longest = std::max(longest, e.name.size());
  return longest;
}
static_assert(longest_tag_name() == detail::kTagLongestName, "the header knows the longest name");
static_assert(std::size(kTags) == detail::kTagCount, "the header knows the table's size");
// With more than 16 bytes, two names could share a key, and the padded buffer in
// lookup_lowered_tag would be too small.
static_assert(detail::kTagLongestName <= 16, "names compare as two words");

using detail::TagKey;

// A name's first 16 bytes, zero-padded, as the two words memcpy reads.
// Names hold no zero byte, so the key tells names of any length apart.
constexpr TagKey key_of(std::string_view name) {
  TagKey k;
  for (std::size_t i = 0; i < name.size() && i < 16; ++i) {
    const unsigned byte = i % 8;
    // Built with shifts because memcpy cannot run at compile time, so the byte order has to be
    // followed by hand. On a little-endian machine "hr" gives 0x7268, with 'h' (0x68) in the
    // lowest byte; on a big-endian one 'h' takes the highest byte.
    const unsigned shift = std::endian::native == std::endian::little ? 8 * byte : 56 - 8 * byte;
    (i < 8 ? k.lo : k.hi) |= std::uint64_t{static_cast<unsigned char>(name[i])} << shift;
  }
  return k;
}
// In the order of kTags, so the row number found in a hash slot selects the matching key here.
constexpr std::array<TagKey, std::size(kTags)> kTagKeysOf = [] {
  std::array<TagKey, std::size(kTags)> keys{};
  for (std::size_t i = 0; i < std::size(kTags); ++i) keys[i] = key_of(kTags[i].name);
  return keys;
}();

// A hash of the key with no two table names in one slot: a lookup is one
// slot read and one key comparison. The multiplier is found at compile time.
struct HashIndex {
  // Zero means that no multiplier was found. A real candidate cannot be zero: the first one is odd
  // and the step is even, so all of them are odd.
  std::uint64_t multiplier = 0;
  // Each slot holds a row number of kTags or the empty mark. One byte per slot limits the table to
  // fewer than 256 rows.
  std::array<std::uint8_t, std::size_t{1} << detail::kTagHashBits> slots{};
};
// Tries up to 4096 multipliers and returns the first that gives every name a slot of its own. The
// sum may wrap, which is well defined for unsigned numbers.
constexpr HashIndex hash_index() {
  std::uint64_t multiplier = 0xD6E8FEB86659FD93ull;
  for (int attempt = 0; attempt < 4096; ++attempt, multiplier += 0x9E3779B97F4A7C16ull) {
    HashIndex h;
    h.multiplier = multiplier;
    // Row 0 is a valid entry, so the slots cannot simply start at zero; they need the separate
    // empty mark.
    for (auto& slot : h.slots) slot = detail::kTagEmptySlot;
    bool clash = false;
    for (std::size_t i = 0; i < std::size(kTags) && !clash; ++i) {
      std::uint8_t& slot = h.slots[detail::tag_hash_slot(kTagKeysOf[i].lo, kTagKeysOf[i].hi, multiplier)];
      // A slot that is already taken ends this attempt. The write after it may overwrite the
      // earlier row, which does no harm because the whole index is then dropped.
      clash = slot != detail::kTagEmptySlot;
      slot = static_cast<std::uint8_t>(i);
    }
    if (!clash) return h;
  }
  return HashIndex{};
}
constexpr HashIndex kHashIndex = hash_index();
// Turns a failed search into a build error. After adding a tag that fails here, more attempts or
// more slots are needed.
static_assert(kHashIndex.multiplier != 0, "a clash-free multiplier exists");

// Descriptors without their names, again in table order, so one row number serves the keys and the
// descriptors alike.
constexpr std::array<TagDescriptor, std::size(kTags)> kDescriptorsOf = [] {
  std::array<TagDescriptor, std::size(kTags)> d{};
  for (std::size_t i = 0; i < std::size(kTags); ++i) d[i] = kTags[i].descriptor;
  return d;
}();

}  // namespace

namespace detail {
// The definitions behind the header's declarations. Their values are compile-time constants, so
// they are in place before any code runs at program start.
const std::uint64_t kTagHashMultiplier = kHashIndex.multiplier;
const std::array<std::uint8_t, std::size_t{1} << kTagHashBits> kTagSlots = kHashIndex.slots;
const std::array<TagKey, kTagCount> kTagKeys = kTagKeysOf;
const std::array<TagDescriptor, kTagCount> kTagDescriptors = kDescriptorsOf;
}  // namespace detail

std::size_t tag_table_size() { return std::size(kTags); }
// The index is not checked; it must be below tag_table_size().
std::string_view tag_table_name(std::size_t index) { return kTags[index].name; }

// Expects a name that is already lower-case: "DIV" is not folded here and matches no row.
const TagDescriptor* lookup_lowered_tag(std::string_view lower) {
  // Must come before the copy: it keeps the name within the 16-byte buffer. The zeros behind the
  // name are part of the key, and they tell "b" from "br".
  if (lower.size() > detail::kTagLongestName) return nullptr;
  char padded[16] = {};
  std::memcpy(padded, lower.data(), lower.size());
  return lookup_padded_tag(padded, lower.size());
}

// Accepts a name in any ASCII case: "DIV" finds `div`, "My-Box" gives the descriptor for custom
// elements, and an empty or unknown name gives null.
const TagDescriptor* lookup_tag(std::string_view name) {
  if (name.empty()) return nullptr;
  // A '-' anywhere makes a custom element, whatever the length.
  char lowered[kTagLookupLength];
  const std::size_t n = name.size();
  // Reads the whole name even when it is too long for the table, because a dash may come late.
  // Bytes past the longest table name are checked for the dash but not stored, so the buffer
  // cannot overflow.
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[i];
    if (c == '-') return &custom_element_descriptor();
    if (i < detail::kTagLongestName) lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
  }
  // Tested only after the loop, when it is certain that the name has no dash. Before the loop it
  // would turn away long custom names.
  if (n > detail::kTagLongestName) return nullptr;
  return lookup_lowered_tag(std::string_view(lowered, n));
}

std::size_t output_reservation(std::size_t input_length) {
  // A third of the input, held between 1 KiB and 256 KiB: 3,000 bytes reserve 1,024, 90,000
  // reserve 30,000 and 3,000,000 reserve 262,144. It is a first guess, not a limit; the output
  // grows past it if needed.
  return std::clamp<std::size_t>(input_length / 3, 1024, 262144);
}

ScannerState::ScannerState(std::size_t input_length) {
  output.reserve(output_reservation(input_length));
  // Room for common nesting without a reallocation. Deeper pages still grow the vector, which
  // moves the elements, so no pointer to one may be held across a push.
  open_elements.reserve(16);
}

// Captures are stacked, so one that opens inside another goes on top of it and leaves the outer
// text untouched.
void ScannerState::push_capture(CaptureKind kind) {
  Capture c;
  c.kind = kind;
  c.text.reserve(64);
  captures.push_back(std::move(c));
}

void ScannerState::ensure_output_blank_line() {
  if (output.empty()) return;
  trim_trailing_blanks(output);
  // Tested again after the trim, which can empty an output made of blanks alone; the document then
  // does not begin with newlines. Otherwise "text" gains two newlines and "text\n" gains one.
  if (output.empty() || output.ends_with("\n\n")) return;
  output += output.back() == '\n' ? "\n" : "\n\n";
}

// Gives the offset one past the tag's '>', passing over any '>' inside quotes: in `<a
// title="x>y">` the first '>' does not count. `offset` must lie outside a quoted value, such as
// right after the name. An input that ends first, or a quote that is never closed, gives none.
std::optional<std::size_t> quote_aware_tag_end(std::string_view input, std::size_t offset) {
  const std::size_t n = input.size();
  for (std::size_t i = offset; i < n;) {
    i = bytes::find_first_of3(input, '>', '"', '\'', i, n);
    if (i == bytes::npos) break;
    // Otherwise the byte is a quote, and only the same character closes it, so an apostrophe
    // within double quotes is passed over.
    if (input[i] == '>') return i + 1;
    // A quote: on after the one that closes it.
    const std::size_t close = bytes::find(input, input[i], i + 1);
    if (close == bytes::npos) break;
    i = close + 1;
  }
  return std::nullopt;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t pos) {
  // Also keeps the loop below from reading past the end; a position beyond the text becomes its
  // length.
  if (pos >= text.size()) return text.size();
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  // UTF-8 continuation bytes have the form 10xxxxxx, and the loop steps back over them. For "é",
  // the bytes C3 A9, position 1 moves to 0, so a cut there does not split the character.
  return pos;
}

}  // namespace vornet::tier1
