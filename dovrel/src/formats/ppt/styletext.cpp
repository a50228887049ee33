/*
 * Turns text and style atoms into paragraphs, headings and list items. handle_text_atom gathers
 * characters and style runs in the open block of the collector; the next text header, or the
 * closing of a section, has ppt_text_runs split that block. There the runs are laid over the
 * defaults of the current master, so read_main_master must have been used before slide text is
 * closed. Style data that does not parse costs styling, not text.
 */
#include <optional>

#include "formats/ppt/collector.h"
#include "model/text_measures.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "shared/le_bytes.h"
#include "shared/text_clean.h"

namespace dovrel::ppt {
namespace {

constexpr std::string_view kTarget = "dovrel::formats::ppt";
constexpr std::string_view kStyleTarget = "dovrel::formats::ppt::styletext";

// An unset value is 2, whose low bit is clear, so it counts as off.
bool on(TriState t) { return (t & 1) != 0; }

// Position after a paragraph exception and its bullet, none when it does not fit.
std::optional<std::pair<TriState, std::uint64_t>> parse_paragraph_exception(std::string_view data, std::uint64_t pos) {
  // The mask word tells which optional fields follow. Only the bullet is kept; the rest is
  // measured so that the next exception can be found. A mask of 0x21 gives 4 bytes of mask, 2 of
  // flags and 4 for bit 5, so the position moves by 10.
  const auto masks = le_u32(data, pos);
  if (!masks) return std::nullopt;
  pos += 4;
  TriState bullet = kUnset;
  if (*masks & 0xF) {
    const auto flags = le_u16(data, pos);
    if (!flags) return std::nullopt;
    // Any of the low four bits brings the flags word, but only bit 0 says that its bullet bit
    // applies.
    if (*masks & 1) bullet = *flags & 1;
    pos += 2;
  }
  static constexpr std::pair<int, int> kFields[] = {{7, 2},  {4, 2},  {6, 2},  {5, 4},  {11, 2}, {12, 2},
                                                    {13, 2}, {14, 2}, {8, 2},  {10, 2}, {15, 2}};
  for (auto [bit, size] : kFields)
    if (*masks & (1u << bit)) pos += size;
  // This field has its own length: a count of 3 takes 2 + 12 bytes. The fields above must be
  // skipped first, since the count is read at the resulting position.
  if (*masks & (1u << 20)) {
    const auto count = le_u16(data, pos);
    if (!count) return std::nullopt;
    pos += 2 + 4ull * *count;
  }
  if (*masks & (1u << 16)) pos += 2;
  // Three mask bits share one two-byte field, so it is skipped once however many are set.
  if (*masks & (7u << 17)) pos += 2;
  if (*masks & (1u << 21)) pos += 2;
  // Skips above are not checked one by one; this test catches a position that ran past the end.
  if (pos > data.size()) return std::nullopt;
  return std::pair{bullet, pos};
}

// Bold, italic and the position after a character exception.
std::optional<std::tuple<TriState, TriState, std::uint64_t>> parse_character_exception(std::string_view data,
                                                                                     std::uint64_t pos) {
  // A clear mask bit leaves its value unset, so that a master style can still apply. Mask
  // 0x00040003 with style word 2 gives bold off and italic on, and takes 4 + 2 + 4 = 10 bytes.
  const auto masks = le_u32(data, pos);
  if (!masks) return std::nullopt;
  pos += 4;
  TriState bold = kUnset, italic = kUnset;
  if (*masks & 0xFFFF) {
    const auto style = le_u16(data, pos);
    if (!style) return std::nullopt;
    if (*masks & 1) bold = *style & 1;
    if (*masks & 2) italic = (*style >> 1) & 1;
    pos += 2;
  }
  for (int bit : {16, 17, 19, 21, 22, 23})
    if (*masks & (1u << bit)) pos += 2;
  if (*masks & (1u << 18)) pos += 4;
  if (pos > data.size()) return std::nullopt;
  return std::tuple{bold, italic, pos};
}

// Leaves the segment empty for reuse. Text that cleaning reduces to nothing adds no inline.
void close_segment(std::string& segment, bool bold, bool italic, std::vector<Inline>& inlines) {
  if (segment.empty()) return;
  std::string text = clean_text(segment);
  segment.clear();
  if (!text.empty()) inlines.emplace_back(Text{std::move(text), bold, italic, false, false});
}

bool all_blank(const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines)
    if (!inline_is_blank(in)) return false;
  return true;
}

}  // namespace

StyleRuns parse_style_text_prop(std::string_view body, std::uint64_t text_length) {
  StyleRuns runs;
  std::uint64_t pos = 0, total = 0;
  while (body.size() - pos >= 6) {
    const std::uint32_t count = *le_u32(body, pos);
    const std::uint16_t level = *le_u16(body, pos + 4);
    const auto exception = parse_paragraph_exception(body, pos + 6);
    if (!exception) {
      LOG_DEBUG(kStyleTarget, "unparseable paragraph style run; keeping styling parsed so far");
      // Character runs start where the paragraph runs end. With that position unknown, they cannot
      // be read either.
      return runs;
    }
    runs.paragraphs.push_back({count, level, exception->first});
    pos = exception->second;
    total += count;
    // Runs may go one step past the text, and the first list ends there. For a text of 5 units,
    // counts 3 and 3 stop at 6, while a total of exactly 5 reads on.
    if (count == 0 || total > text_length) break;
  }
  total = 0;
  while (pos <= body.size() && body.size() - pos >= 4) {
    const auto count = le_u32(body, pos);
    const auto exception = body.size() - pos >= 8 ? parse_character_exception(body, pos + 4) : std::nullopt;
    if (!count || !exception) {
      LOG_DEBUG(kStyleTarget, "unparseable character style run; dropping remaining styling");
      break;
    }
    const auto [bold, italic, next] = *exception;
    runs.characters.push_back({*count, bold, italic});
    pos = next;
    total += *count;
    if (*count == 0 || total > text_length) break;
  }
  return runs;
}

// The index in the result is the indent level. At most ten levels are read, and a level that does
// not parse ends the list but keeps those before it.
std::vector<PptLevelStyle> parse_master_text_style(std::string_view body, std::uint16_t text_type) {
  std::vector<PptLevelStyle> levels;
  const auto count = le_u16(body, 0);
  if (!count) return levels;
  std::uint64_t pos = 2;
  for (std::uint16_t n = 0; n < std::min<std::uint16_t>(*count, 10); ++n) {
    // From text type 5 on, two more bytes precede each level and must be skipped to reach its
    // masks.
    if (text_type >= 5) pos += 2;
    const auto paragraph = parse_paragraph_exception(body, pos);
    if (!paragraph) break;
    const auto character = parse_character_exception(body, paragraph->second);
    if (!character) break;
    levels.push_back({paragraph->first, std::get<0>(*character), std::get<1>(*character)});
    pos = std::get<2>(*character);
  }
  return levels;
}

MasterTextStyles read_main_master(std::string_view body) {
  MasterTextStyles styles;
  std::uint64_t pos = 0;
  while (body.size() - pos >= 8) {
    const std::uint16_t ver_inst = *le_u16(body, pos);
    const std::uint16_t type = *le_u16(body, pos + 2);
    const std::uint32_t length = *le_u32(body, pos + 4);
    if (length > body.size() - pos - 8) break;
    const std::string_view child = body.substr(pos + 8, length);
    const std::uint16_t instance = ver_inst >> 4;
    // The record instance is the text type that the styles belong to, and the first atom for a
    // type wins.
    if (type == kTxMasterStyleAtom && !styles.contains(instance))
      styles.emplace(instance, parse_master_text_style(child, instance));
    pos += 8 + length;
  }
  return styles;
}

void handle_text_atom(PptCollector& collector, std::uint16_t type, std::string_view body) {
  switch (type) {
    case kTextHeaderAtom:
      // A new header ends the previous block, which must be converted before `open` is replaced.
      ppt_text_runs(collector);
      collector.open = OpenTextBlock{{}, std::nullopt, body.empty() ? std::uint8_t{1} : static_cast<std::uint8_t>(body[0])};
      return;
    case kTextCharsAtom:
    case kTextBytesAtom: {
      if (!collector.open) collector.open = OpenTextBlock{};
      std::u16string& text = collector.open->text;
      // UTF-16 units are copied as they are, surrogates included; an odd last byte is ignored.
      if (type == kTextCharsAtom)
        for (std::size_t i = 0; i + 1 < body.size(); i += 2) text.push_back(*le_u16(body, i));
      else
        for (char c : body) text.push_back(static_cast<unsigned char>(c));
      return;
    }
    case kStyleTextPropAtom:
      // The style runs are bounded by the text length, so the text atom has to come first. Without
      // an open block the styling is dropped.
      if (collector.open) collector.open->runs = parse_style_text_prop(body, collector.open->text.size());
      return;
    case kExternalHyperlinkAtom:
      LOG_DEBUG(kTarget, "ppt hyperlink records present; targets are not resolved");
      return;
    default: return;
  }
}

// Splits the open block into paragraphs and hands them to the collector. The block is taken out
// first, so a second call does nothing until new text arrives.
void ppt_text_runs(PptCollector& collector) {
  if (!collector.open) return;
  OpenTextBlock block = std::move(*collector.open);
  collector.open.reset();
  if (block.text.empty()) return;
  const std::uint64_t ordinal = ++collector.text_block_ordinal;
  const std::vector<PptLevelStyle>* levels = nullptr;
  if (collector.current_master < collector.masters.size()) {
    const auto& styles = collector.masters[collector.current_master].second;
    if (const auto hit = styles.find(block.text_type); hit != styles.end()) levels = &hit->second;
  }
  const std::size_t m = levels ? levels->size() : 0;

  struct Para {
    std::vector<Inline> inlines;
    std::uint16_t level = 0;
    TriState bullet = kUnset;
  };
  std::vector<Para> paragraphs;
  Para para;
  std::string segment;
  bool seg_bold = false, seg_italic = false;
  const std::vector<ParagraphRun> no_paragraphs;
  const std::vector<CharacterRun> no_characters;
  const auto& pruns = block.runs ? block.runs->paragraphs : no_paragraphs;
  const auto& cruns = block.runs ? block.runs->characters : no_characters;
  std::size_t pi = 0, ci = 0;
  std::uint64_t p_left = pi < pruns.size() ? pruns[0].count : 0, c_left = ci < cruns.size() ? cruns[0].count : 0;
  // Moves a run list along by the units just read. With counts 2 and 3, the first unit leaves 1,
  // and the second switches to the next run with 3 left.
  auto advance = [](const auto& list, std::size_t& index, std::uint64_t& left, std::uint64_t units) {
    if (index >= list.size()) return;
    if (left > units) {
      left -= units;
    } else if (++index < list.size()) {
      left = list[index].count;
    }
  };
  const std::u16string& text = block.text;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = text[i];
    std::uint64_t units = 1;
    // A valid surrogate pair is joined, so D83D DE00 becomes U+1F600 and uses two units of the
    // runs. A lone surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    const ParagraphRun* prun = pi < pruns.size() ? &pruns[pi] : nullptr;
    const CharacterRun* crun = ci < cruns.size() ? &cruns[ci] : nullptr;
    const std::uint16_t level = prun ? prun->level : 0;
    bool bold = false, italic = false;
    // The master level gives the default, and a run overrides it only where it sets a value.
    // Without such a level the run alone decides.
    if (level < m) {
      bold = on((*levels)[level].bold);
      italic = on((*levels)[level].italic);
      if (crun && crun->bold != kUnset) bold = on(crun->bold);
      if (crun && crun->italic != kUnset) italic = on(crun->italic);
    } else if (crun) {
      bold = on(crun->bold);
      italic = on(crun->italic);
    }
    // Rewritten for each character, the paragraph mark included, so the last one decides the level
    // and bullet of the paragraph.
    para.level = level;
    para.bullet = prun ? prun->bullet : kUnset;
    if (cp == 0x0B) {
      close_segment(segment, seg_bold, seg_italic, para.inlines);
      para.inlines.emplace_back(LineBreak{});
    } else if (cp == 0x0D) {
      close_segment(segment, seg_bold, seg_italic, para.inlines);
      paragraphs.push_back(std::move(para));
      para = Para{};
    } else {
      // A style change closes the segment under the old style before the new character is added.
      if (bold != seg_bold || italic != seg_italic) close_segment(segment, seg_bold, seg_italic, para.inlines);
      platform::utf8::append_code_point(segment, cp);
      seg_bold = bold;
      seg_italic = italic;
    }
    advance(pruns, pi, p_left, units);
    advance(cruns, ci, c_left, units);
    i += units;
  }
  close_segment(segment, seg_bold, seg_italic, para.inlines);
  // Text after the last paragraph mark still forms a paragraph, while a mark at the very end adds
  // no empty one.
  if (!para.inlines.empty()) paragraphs.push_back(std::move(para));

  const bool title = block.text_type == 0 || block.text_type == 6;
  for (Para& p : paragraphs) {
    if (p.inlines.empty() || all_blank(p.inlines)) {
      // A blank paragraph is not written, but it does end the list before it.
      flush_pending_list_items(collector.current, collector.pending);
      continue;
    }
    if (!title) {
      TriState bullet = p.bullet;
      if (bullet == kUnset && p.level < m) bullet = (*levels)[p.level].bullet;
      if (on(bullet)) {
        PendingListItem item;
        item.item.blocks.emplace_back(Paragraph{std::move(p.inlines)});
        // The block number separates lists, so items from two text blocks do not share a list id.
        item.list_id = ordinal;
        item.level = p.level;
        collector.pending.push_back(std::move(item));
      } else {
        flush_pending_list_items(collector.current, collector.pending);
        collector.current.emplace_back(Paragraph{std::move(p.inlines)});
      }
      continue;
    }
    flush_pending_list_items(collector.current, collector.pending);
    // Bold or italic that the master gives to this title level is taken off the heading, as it
    // belongs to the design rather than to the words.
    if (p.level < m)
      clear_inline_styles(p.inlines, InlineStyleFlags{on((*levels)[p.level].bold), on((*levels)[p.level].italic), false});
    std::string id;
    // The id is built from the inlines, so this has to happen before they are moved into the
    // heading.
    append_plain_text(p.inlines, id);
    collector.current.emplace_back(Heading{std::move(p.inlines), std::move(id), 2});
  }
}

}  // namespace dovrel::ppt
