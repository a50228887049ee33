/*
 * Turns the streams of a Word binary document into a model. read_doc opens the container, picks
 * the table stream and hands views to read_doc_streams, which fills one WordTextContext: text
 * first, then runs, styles and lists, then notes. Note positions are converted to character
 * indexes by searching the assembled text, so the text must exist before the notes are read. Body
 * and notes are then converted from that same context, and the first failing conversion ends the
 * read with its error.
 */
#include "formats/doc/entry.h"

#include <algorithm>
#include <string>

#include "formats/doc/context.h"
#include "formats/doc/pieces.h"
#include "formats/doc/text.h"
#include "package/cfb.h"
#include "platform/cfb/compound_file.h"
#include "shared/le_bytes.h"

namespace dovrel {

namespace doc {

// Finds the last piece starting at or before `index`, then turns the byte distance from its `fc`
// into characters: one byte each when compressed, two otherwise. With cp 100, fc 2048 and file
// position 2054, an uncompressed piece gives 100 + 6 / 2 = 103. `index` must be below chars.size()
// once there are pieces.
std::uint64_t WordTextContext::cp_of(std::uint64_t index) const {
  const auto it = std::upper_bound(piece_starts.begin(), piece_starts.end(), index,
                                   [](std::uint64_t i, const PieceStart& p) { return i < p.first_char; });
  if (it == piece_starts.begin()) return 0;
  const PieceStart& p = *std::prev(it);
  const std::uint64_t offset = chars[index].file_position - p.fc;
  return p.cp + (p.compressed ? offset : offset / 2);
}

// Binary search over cp_of, so character positions must not decrease with the index. A `cp` past
// the last character gives chars.size(), which makes the result usable as an exclusive end.
std::uint64_t WordTextContext::chars_below(std::uint64_t cp) const {
  std::uint64_t lo = 0, hi = chars.size();
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (cp_of(mid) < cp) lo = mid + 1; else hi = mid;
  }
  return lo;
}

namespace {

// `start` and `end` are indexes into WordTextContext::chars, end exclusive, not character
// positions.
struct NoteRange {
  std::string id;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  NoteKind kind = NoteKind::Footnote;
};

std::uint32_t fib_u32(std::string_view fib, std::uint64_t at) { return le_u32(fib, at).value_or(0); }

// The CPs at the start of a PLC (data elements of `data_size` bytes each).
std::vector<std::uint32_t> read_plc_positions(std::string_view fib, std::string_view table, std::uint64_t offset,
                                              std::uint64_t data_size) {
  const auto fc = le_u32(fib, offset), lcb = le_u32(fib, offset + 4);
  if (!fc || !lcb || !fits(table.size(), *fc, *lcb) || *lcb < 8) return {};
  // n elements come with n + 1 positions. For 2-byte elements, 22 bytes give (22 - 4) / 6 = 3
  // elements and 4 positions; any other `data_size` is treated as no data, where 16 bytes also
  // give 3 and 4. The positions therefore stay within `lcb`, and the dereference below relies on
  // that.
  const std::uint64_t count = data_size == 2 ? (std::uint64_t{*lcb} - 4) / 6 : std::uint64_t{*lcb} / 4 - 1;
  std::vector<std::uint32_t> positions;
  positions.reserve(count + 1);
  for (std::uint64_t i = 0; i <= count; ++i) positions.push_back(*le_u32(table, *fc + 4 * i));
  return positions;
}

void read_notes(std::string_view fib, std::string_view table, const char* name, std::uint64_t ref_offset,
                std::uint64_t text_offset, std::uint64_t base, NoteKind kind, WordTextContext& ctx,
                std::vector<NoteRange>& ranges) {
  const auto refs = read_plc_positions(fib, table, ref_offset, 2);
  const auto texts = read_plc_positions(fib, table, text_offset, 0);
  // The last position only closes the list, so it is no reference.
  const std::uint64_t ref_count = refs.empty() ? 0 : refs.size() - 1;
  for (std::uint64_t i = 0; i < ref_count; ++i) {
    std::string id = name + std::to_string(i);
    ctx.note_refs[ctx.chars_below(refs[i])] = id;
    // Text i runs from position i to i + 1, counted from `base`. A reference lacking that pair
    // keeps its id in note_refs but gets no range.
    if (i + 1 < texts.size()) {
      ranges.push_back({std::move(id), ctx.chars_below(texts[i] + base), ctx.chars_below(texts[i + 1] + base), kind});
    }
  }
}

}  // namespace

}  // namespace doc

namespace {

// The FIB's flags word, or why the stream is refused.
DocResult<std::uint16_t> check_fib(std::string_view fib) {
  if (fib.size() < 2 || *le_u16(fib, 0) != 0xA5EC) {
    return std::unexpected(DocError::malformed_in("WordDocument", "invalid FIB magic"));
  }
  // A stream too short to hold the flags word counts as having no flags set.
  const std::uint16_t flags = fib.size() >= 12 ? *le_u16(fib, 10) : 0;
  if (flags & 0x0100) return std::unexpected(DocError::encrypted());
  return flags;
}

}  // namespace

DocResult<DocumentModel> read_doc(std::string_view data) {
  auto file = platform::cfb::CompoundFile::open(data);
  if (!file) return std::unexpected(DocError::malformed("not an OLE2 compound file: " + file.error().text));
  // Streams whose sectors lie in one piece are read where they are; the
  // others are gathered into these.
  std::string word_storage, table_storage, data_storage;
  // The views may point into the storage strings, which must outlive the read_doc_streams call.
  auto word = read_cfb_stream_in_place(*file, "WordDocument", word_storage);
  if (!word) return std::unexpected(word.error());
  const auto flags = check_fib(*word);
  if (!flags) return std::unexpected(flags.error());

  const bool one_table = (*flags & 0x0200) != 0;
  std::string_view table;
  // The flag names the preferred table stream; the other is tried only when that one cannot be
  // read.
  if (auto t = read_cfb_stream_in_place(*file, one_table ? "1Table" : "0Table", table_storage)) {
    table = *t;
  } else if (auto other = read_cfb_stream_in_place(*file, one_table ? "0Table" : "1Table", table_storage)) {
    table = *other;
  }
  std::string_view data_stream;
  if (auto d = read_cfb_stream_in_place(*file, "Data", data_storage)) data_stream = *d;
  return doc::read_doc_streams({*word, table, data_stream});
}

DocResult<DocumentModel> doc::read_doc_streams(WordStreams streams) {
  using namespace doc;
  const std::string_view fib = streams.word_document;
  const std::string_view table = streams.table;
  const auto checked = check_fib(fib);
  if (!checked) return std::unexpected(checked.error());
  const std::uint16_t flags = *checked;

  std::uint64_t counts[6];
  for (int i = 0; i < 6; ++i) counts[i] = fib_u32(fib, 76 + 4 * static_cast<std::uint64_t>(i));
  const std::uint64_t total = counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5];
  // Stories follow one another in character positions. Counts 1000, 50, 0, 20, 30, 10 put
  // footnotes at 1000 and endnotes at 1100.
  const std::uint64_t footnote_base = counts[0];
  const std::uint64_t endnote_base = counts[0] + counts[1] + counts[2] + counts[3] + counts[4];

  WordTextContext ctx;
  std::vector<DocPiece> pieces;
  // 426 bytes cover both the length at 422 and the offset at 418.
  const std::uint32_t lcb_clx = fib.size() >= 426 ? *le_u32(fib, 422) : 0;
  if (lcb_clx != 0) {
    const std::uint32_t fc_clx = *le_u32(fib, 418);
    if (!fits(table.size(), fc_clx, lcb_clx)) return std::unexpected(DocError::malformed("Clx out of bounds"));
    auto parsed = parse_clx(table.substr(fc_clx, lcb_clx), ctx.grpprls);
    if (!parsed) return std::unexpected(parsed.error());
    pieces = std::move(*parsed);
  } else if (fib.size() >= 32) {
    const std::uint32_t fc_min = *le_u32(fib, 24), fc_mac = *le_u32(fib, 28);
    // Without a piece table the text is one compressed piece, so its byte length is also its
    // character count.
    if (fc_mac > fc_min) pieces.push_back({0, fc_mac - fc_min, fc_min, true, std::nullopt});
  }
  ctx.piece_modifiers.reserve(pieces.size());
  for (const auto& p : pieces) ctx.piece_modifiers.push_back(p.modifier);

  std::uint16_t language = fib.size() >= 8 ? *le_u16(fib, 6) : 0;
  if ((flags & 0x4000) && fib.size() >= 62 && *le_u16(fib, 60) != 0) language = *le_u16(fib, 60);
  assemble_text(fib, pieces, total, code_page_of_language(language), ctx);

  ctx.data_stream = streams.data;
  ctx.character_runs = read_character_runs(fib, table);
  {
    ParagraphRuns paragraphs = read_paragraph_runs(fib, table, ctx.data_stream);
    ctx.paragraph_runs = std::move(paragraphs.runs);
    ctx.paragraph_props = std::move(paragraphs.props);
  }
  ctx.styles = read_style_sheet(fib, table);
  ctx.lists = ListTables(fib, table);

  std::vector<NoteRange> ranges;
  read_notes(fib, table, "fn", 170, 178, footnote_base, NoteKind::Footnote, ctx, ranges);
  read_notes(fib, table, "en", 522, 530, endnote_base, NoteKind::Endnote, ctx, ranges);
  // Runs arrive in bin table page order, which need not be ascending. Sorting leaves
  // paragraph_props valid, since runs name their entry by index.
  sort_runs_by_start(ctx.character_runs);
  sort_runs_by_start(ctx.paragraph_runs);

  DocumentModel model;
  auto body = doc_text_to_blocks(ctx, 0, ctx.chars_below(counts[0]));
  if (!body) return std::unexpected(body.error());
  model.blocks = std::move(*body);
  for (auto& range : ranges) {
    const std::uint64_t end = std::min<std::uint64_t>(range.end, ctx.chars.size());
    // Empty or reversed ranges produce no note.
    if (range.start >= end) continue;
    auto blocks = doc_text_to_blocks(ctx, range.start, end);
    if (!blocks) return std::unexpected(blocks.error());
    model.notes.push_back(Note{std::move(range.id), std::move(*blocks), range.kind});
  }
  // Taken last, because body and notes are converted with the same context.
  model.assets = ctx.assets.take_assets();
  return model;
}

}  // namespace dovrel
