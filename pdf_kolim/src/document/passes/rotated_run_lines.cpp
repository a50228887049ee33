#include "document/passes/rotated_run_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "document/passes/rotated_column_runs.h"
#include "document/spans/word_runs.h"
#include "layout/clustering.h"
#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "layout/word_gap.h"
#include "pdf_kolim/document.h"
#include "pipeline/page_order.h"
#include "platform/byte_lanes.h"
#include "platform/float_order.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

// A word of a page before its character records are made: `count` glyphs
// of span `span`, from place `first` on in the page's glyph lists when
// `in_place` (the words of spans kept in their own order: so the line
// texts find a word's bytes without the span's start), else at the
// positions within the span glyph_order[first ..). Four bytes a place, as
// the glyph order keeps them: a page lists a word for every few glyphs,
// and the list is walked again. Its box and mean size are kept apart
// (PageWordRuns::upright_boxes, rotated_boxes): the line texts read the
// upright words' only in the clustering's order, from the clustering's list.
// `in_lead` marks a word kept in place within its span's ASCII lead
// (PageGlyphs::ascii_leads, of `lead` glyphs): its text is the lead's bytes,
// told when the word is made, where the lead is at hand.
struct RunWord {
  std::uint32_t span = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool in_place = false;
  bool in_lead = false;
  // The word of glyphs [first, first + count) of the span at `start` in
  // the page's lists.
  static RunWord kept_in_place(std::size_t span, std::size_t start, std::size_t first, std::size_t count,
                               std::size_t lead) {
    return RunWord{static_cast<std::uint32_t>(span), static_cast<std::uint32_t>(start + first),
                   static_cast<std::uint32_t>(count), true, first + count <= lead};
  }
  // The word of all of span s's glyphs, within its lead; `starts` is
  // PageGlyphs::starts.
  static RunWord whole_span(std::size_t s, const std::size_t* starts) {
    return RunWord{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(starts[s]),
                   static_cast<std::uint32_t>(starts[s + 1] - starts[s]), true, true};
  }
};

// The box and mean size a word takes from its extent.
inline ClusterBox box_of(const WordExtent& extent) { return ClusterBox{extent.box(), extent.mean_size()}; }

struct PageWordRuns {
  // Words [0, whole_spans) are each the whole of span w, within its lead,
  // for word w, RunWord::whole_span(w): a page drawn a word a span, whose
  // words are all so, writes and reads no record of them. The records list
  // the words from whole_spans on; a span's words are listed there and
  // taken back into whole_spans when they are one such word, until a span
  // is met whose words are not (then whole_spans is 0 from there on).
  // `starts` is the page's PageGlyphs::starts, whose place a move of the
  // page keeps.
  std::size_t whole_spans = 0;
  bool spans_as_words = true;
  std::vector<RunWord> records;
  const std::size_t* starts = nullptr;
  std::vector<std::uint32_t> glyph_order;  // positions within the span
  // The word numbers (as word(w) takes them) of the words not drawn at an
  // angle, and their boxes and mean sizes, for the line clustering. While every word is
  // upright, as on most pages, upright word i is word i and no position
  // is listed.
  std::vector<std::size_t> upright;
  bool all_upright = true;
  std::vector<ClusterBox> upright_boxes;
  // The boxes and mean sizes of the words drawn at an angle, in word order.
  std::vector<ClusterBox> rotated_boxes;
  std::size_t upright_word(std::size_t i) const { return all_upright ? i : upright[i]; }
  std::size_t size() const { return whole_spans + records.size(); }
  RunWord word(std::size_t w) const {
    return w < whole_spans ? RunWord::whole_span(w, starts) : records[w - whole_spans];
  }
  // Span s, at `start` in the page's lists, of `glyphs` glyphs, taken as
  // one word whole, next. (While records are listed, s is past
  // whole_spans.)
  void add_whole_span(std::size_t s, std::size_t start, std::size_t glyphs) {
    if (spans_as_words && s == whole_spans) ++whole_spans;
    else records.push_back(RunWord::kept_in_place(s, start, 0, glyphs, glyphs));
  }
  // The words from the n-th on dropped, none of them before whole_spans.
  void truncate(std::size_t n) { records.resize(n - whole_spans); }
  // Span s of `glyphs` glyphs has just had its words listed in the records:
  // one word of it whole, while the words before are each their span,
  // joins them.
  void span_listed(std::size_t s, std::size_t glyphs) {
    if (!spans_as_words || records.empty()) return;
    const RunWord& only = records.front();
    if (records.size() == 1 && s == whole_spans && only.in_lead && only.first == starts[s] && only.count == glyphs) {
      records.clear();
      ++whole_spans;
      return;
    }
    keep_records();
  }
  // Every word as a record or every word a whole span, once all are
  // listed: the line texts' walk then tells words by one test a line.
  void settle() {
    if (!records.empty() && whole_spans != 0) keep_records();
  }
  // The records of words [0, whole_spans) written before the others, and
  // every word's from then on. Out of line: most pages of a word a span
  // never call it.
  [[gnu::noinline]] void keep_records() {
    spans_as_words = false;
    records.insert(records.begin(), whole_spans, RunWord{});
    for (std::size_t w = 0; w < whole_spans; ++w) records[w] = RunWord::whole_span(w, starts);
    whole_spans = 0;
  }
  // The box list of the words of a span on `row`; NaN counts as rotated.
  std::vector<ClusterBox>& boxes_for(const PageGlyphs::SpanRow& row) {
    return row.rotation != 0.0f ? rotated_boxes : upright_boxes;
  }
  // A word kept in place, its box to `boxes` (boxes_for its row). Inlined:
  // as a call, and with the box's push left out of line within it, it cost
  // a span of short words a few dozen instructions more.
  [[gnu::always_inline]] void add_in_place(std::size_t span, std::size_t start, std::size_t first, std::size_t count,
                                           std::size_t lead, const ClusterBox& box, std::vector<ClusterBox>& boxes) {
    records.push_back(RunWord::kept_in_place(span, start, first, count, lead));
    boxes.push_back(box);
  }
  // Words [from, size()) of span s, of `glyphs` glyphs, just listed with
  // their boxes: their positions kept among the upright ones, or, for the
  // first rotated word of the page, the upright ones' listed from then on.
  void listed(std::size_t s, std::size_t glyphs, std::size_t from, bool rotated) {
    span_listed(s, glyphs);
    const std::size_t end = size();
    if (rotated) {
      take_rotated(from, end);
    } else if (!all_upright) {
      for (std::size_t w = from; w < end; ++w) upright.push_back(w);
    }
  }
  // Words [from, end), just listed, are drawn at an angle: from the first
  // of them on, the upright ones' positions are listed.
  void take_rotated(std::size_t from, std::size_t end) {
    if (from == end || !all_upright) return;
    all_upright = false;
    upright.resize(from);
    for (std::size_t w = 0; w < from; ++w) upright[w] = w;
  }
  // Glyph k of word w.
  const SplitGlyph& glyph(const PageGlyphs& page, const RunWord& w, std::size_t k) const {
    if (w.in_place) return page.glyphs[w.first + k];
    return page.glyphs[page.starts[w.span] + glyph_order[w.first + k]];
  }
};

bool is_white(char32_t c) {
  return c < 0x80 ? platform::unicode::is_ascii_white_space(static_cast<unsigned char>(c))
                  : platform::unicode::is_white_space(c);
}

// Bit k set where byte `from + k` of `text` is ASCII white space, for
// the `count` (at most 64) bytes from `from` on, which lie within it. The
// bytes are loaded sixteen at a time where SSE2 is there and they lie
// within the text, the rest eight at a time, so only where they load low
// byte first.
std::uint64_t white_space_bits(std::string_view text, std::size_t from, std::size_t count) {
  std::uint64_t bits = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= count && from + k + 16 <= text.size(); k += 16)
    bits |= std::uint64_t{platform::lanes::ascii_white_space_bits16(text.data() + from + k)} << k;
#endif
  for (; k < count; k += 8) {
    std::uint64_t bytes = 0;
    const std::size_t at = from + k;
    if (at + 8 <= text.size()) {
      bytes = platform::lanes::load8(text.data() + at);
    } else if (text.size() >= 8) {
      // The last eight bytes of the text, shifted down to start at `at`.
      bytes = platform::lanes::load8(text.data() + text.size() - 8) >> (8 * (at + 8 - text.size()));
    } else {
      for (std::size_t b = at; b < text.size(); ++b)
        bytes |= std::uint64_t{static_cast<unsigned char>(text[b])} << (8 * (b - at));
    }
    bits |= std::uint64_t{platform::lanes::marked_bits(platform::lanes::bytes_ascii_white_space(bytes))} << k;
  }
  return bits;
}

// Whether the span's glyphs share a row the clustering keeps in order: a
// finite centre and a positive size (every glyph box has the row's y and
// height).
inline bool is_ordered_row(const PageGlyphs::SpanRow& row) {
  const float cy = row.y + 0.5f * row.height;
  return 0.5f * row.font_size > std::fabs(cy - cy);
}

// A span's glyphs as abutting_words reads them: the code point of glyph
// j, the left edge of glyph j, and the right edge of the last glyph before
// `end`, each edge asked for at a place no earlier than the one before.
struct WrittenGlyphs {
  std::span<const SplitGlyph> glyphs;
  std::size_t size() const { return glyphs.size(); }
  char32_t ch(std::size_t j) const { return glyphs[j].ch; }
  float left(std::size_t j) const { return glyphs[j].x; }
  float right(std::size_t end) const { return glyphs[end - 1].x + glyphs[end - 1].width; }
};
// The same of a span the cut left unwritten (PageGlyphCut::next_unwritten):
// its bytes, and the positions the cut placed, summed from its left edge
// by its widths (`x`, one past the last glyph too: a glyph's right edge is
// its x plus its width, the next one's x, the same sum).
struct UnwrittenGlyphs {
  const char* bytes;
  const float* x;
  std::size_t count;
  std::size_t size() const { return count; }
  char32_t ch(std::size_t j) const { return static_cast<unsigned char>(bytes[j]); }
  float left(std::size_t j) const { return x[j]; }
  float right(std::size_t end) const { return x[end]; }
};

// The mean size of a word of `count` glyphs of one size as its extent
// takes it (WordExtent::mean_size: the size summed a glyph at a time, over
// the count), kept for every count below kKept while spans keep their
// size, as most of a page's do: neither the sums nor the divide are taken
// again for each word. One for a walk over a page's spans.
class RepeatedSizeMeans {
 public:
  float mean(float size, std::size_t count) {
    if (count >= kKept) return WordExtent::mean_of_repeated(size, count);
    if (std::bit_cast<std::uint32_t>(size) != size_bits_) {
      size_bits_ = std::bit_cast<std::uint32_t>(size);
      known_ = 1, sum_ = 0;
    }
    for (; known_ <= count; ++known_) {
      sum_ += size;
      means_[known_] = sum_ / static_cast<float>(static_cast<std::uint32_t>(known_));
    }
    return means_[count];
  }

 private:
  static constexpr std::size_t kKept = 64;
  float means_[kKept];
  std::uint32_t size_bits_ = 0;  // the sums' size: +0, none summed yet
  std::size_t known_ = 1;        // means_[1 .. known_) are set
  float sum_ = 0;                // of known_ - 1 sizes
};

// The words of a span whose glyphs abut (PageGlyphs::abutting), on a row the clustering keeps in order, where a zero step leaves
// glyphs in one word: every step is exactly 0, so white space alone ends a
// word, and its greatest right edge is its last glyph's, taken when the
// word closes rather than at every glyph. Within the ASCII lead the glyphs
// are the text's bytes, whose white space is found a block at a time.
// Flattened: left to itself, g++ 12 keeps the word list's push out of line,
// a call for every word.
template <typename Glyphs>
[[gnu::flatten]] void abutting_words(std::size_t s, std::size_t start, const PageGlyphs::SpanRow& row, Glyphs glyphs,
                                     std::size_t ascii_lead, const char* lead_bytes, RepeatedSizeMeans& means,
                                     PageWordRuns& out) {
  const float y = row.y, height = row.height, size = row.font_size;
  std::vector<ClusterBox>& boxes = out.boxes_for(row);
  bool open = false;
  std::size_t opened = 0;
  float x0 = 0;
  // Blocks pay only over a lead of a few words.
  const std::size_t lead = std::endian::native == std::endian::little && ascii_lead >= 16 ? ascii_lead : 0;
  // Inlined where it is called: as a call of its own it cost a span of
  // short words more than its body.
  const auto close_at = [&] [[gnu::always_inline]] (std::size_t end) {
    if (!open) return;
    open = false;
    const float x1 = glyphs.right(end);
    const std::size_t count = end - opened;
    out.add_in_place(s, start, opened, count, ascii_lead,
                     ClusterBox{WordExtent::row_box(x0, x1, y, height), means.mean(size, count)}, boxes);
  };
  for (std::size_t base = 0; base < lead; base += 64) {
    const std::size_t count = std::min<std::size_t>(64, lead - base);
    const std::uint64_t valid = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    const std::uint64_t solid = ~white_space_bits({lead_bytes, lead}, base, count) & valid;
    // Where a glyph differs from the one before in being white space, a
    // word opens or closes.
    std::uint64_t edges = (solid ^ (solid << 1 | std::uint64_t{open})) & valid;
    while (edges != 0) {
      const std::size_t j = base + static_cast<std::size_t>(std::countr_zero(edges));
      edges &= edges - 1;
      if (open) close_at(j);
      else open = true, opened = j, x0 = glyphs.left(j);
    }
  }
  for (std::size_t j = lead; j < glyphs.size(); ++j) {
    if (is_white(glyphs.ch(j))) {
      close_at(j);
      continue;
    }
    if (!open) open = true, opened = j, x0 = glyphs.left(j);
  }
  close_at(glyphs.size());
}

// The words of one span whose glyphs the clustering would keep in their
// own order: they stand left to right by centre and by left edge (none of
// them NaN), on a row they share (a finite centre, a positive size). Then the clustering only
// cuts at wide steps, and this does the same in one pass, reading the boxes
// as it goes. False, with nothing written, for any other span. `start`,
// `row`, `abutting` and `ascii_lead` are the span's PageGlyphs::starts,
// rows, abutting and ascii_leads, `lead_bytes` its lead's bytes there;
// `zero_step_joins` whether the gap leaves glyphs a step of 0 apart in one
// word.
[[gnu::flatten]] bool in_order_words(std::size_t s, std::size_t start, const PageGlyphs::SpanRow& row,
                                     std::span<const SplitGlyph> glyphs,
                                     bool abutting, std::size_t ascii_lead, const char* lead_bytes,
                                     bool zero_step_joins, WordGap& gap, RepeatedSizeMeans& means,
                                     PageWordRuns& out) {
  if (!is_ordered_row(row)) return false;
  if (abutting && glyphs.size() > 1 && zero_step_joins) {
    abutting_words(s, start, row, WrittenGlyphs{glyphs}, ascii_lead, lead_bytes, means, out);
    return true;
  }
  const float y = row.y, height = row.height, size = row.font_size;
  std::vector<ClusterBox>& boxes = out.boxes_for(row);
  const std::size_t words_before = out.size(), boxes_before = boxes.size();
  // The open word: the glyphs from `opened` to the one met, its left edge,
  // greatest right edge and summed sizes (no edge is NaN once a second
  // glyph passes the order test, and the row is the span's).
  bool open = false;
  std::size_t opened = 0;
  float x0 = 0, x1 = 0, size_sum = 0;
  const auto close = [&] [[gnu::always_inline]] (std::size_t end) {
    if (!open) return;
    open = false;
    const std::size_t count = end - opened;
    out.add_in_place(s, start, opened, count, ascii_lead,
                     box_of(WordExtent::of_row(x0, x1, y, height, size_sum, count)), boxes);
  };
  // The glyph before: its left edge, centre and right edge, each taken
  // once a glyph.
  float before_x = 0, before_centre = 0, before_right = 0;
  for (std::size_t j = 0; j < glyphs.size(); ++j) {
    float x = glyphs[j].x, width = glyphs[j].width;
    if (width < 0) x += width, width = -width;
    const float centre = x + 0.5f * width;
    const float right = x + width;
    if (j > 0) {
      // keeps_glyph_order written out over the carried edges: through the
      // call, g++ 12 spends about five instructions more a glyph here.
      if (!(centre >= before_centre && x >= before_x)) {
        out.truncate(words_before);
        boxes.resize(boxes_before);
        return false;
      }
      if (gap.cuts_at(x - before_right)) close(j);
    }
    before_x = x, before_centre = centre, before_right = right;
    if (is_white(glyphs[j].ch)) {
      close(j);
      continue;
    }
    if (!open) {
      open = true, opened = j;
      x0 = x, x1 = right, size_sum = 0;
    } else {
      x1 = std::max(x1, right);
    }
    size_sum += size;
  }
  close(glyphs.size());
  return true;
}

// The one word of a short span all of ASCII bytes and no white space, as
// most words of a page are drawn, appended as in_order_words would append
// it: its glyphs abut, the gap never cuts between them, and no glyph is
// looked at but the ends. False, with nothing written, for any other span.
// Apart from in_order_words, whose many live values cost this common case
// a few dozen instructions of spills a span.
[[gnu::always_inline]] inline bool short_solid_word(std::size_t s, std::size_t start, const PageGlyphs::SpanRow& row,
                                                   std::span<const SplitGlyph> glyphs,
                             bool abutting, std::size_t ascii_lead, const char* lead_bytes, bool zero_step_joins,
                             PageWordRuns& out) {
  const std::size_t n = glyphs.size();
  if constexpr (std::endian::native != std::endian::little) return false;
  if (!abutting || n < 2 || n > 8 || ascii_lead != n || !is_ordered_row(row)) return false;
  const float y = row.y, height = row.height, size = row.font_size;
  if (platform::lanes::bytes_ascii_white_space(platform::lanes::load_up_to8(lead_bytes, n)) != 0) return false;
  if (!zero_step_joins) return false;
  float size_sum = 0;
  for (std::size_t k = 0; k < n; ++k) size_sum += size;
  const float right = glyphs[n - 1].x + glyphs[n - 1].width;
  out.add_in_place(s, start, 0, n, n, box_of(WordExtent::of_row(glyphs[0].x, right, y, height, size_sum, n)),
                   out.boxes_for(row));
  return true;
}

// Whether a span on `row` may be taken as words before its glyphs are
// written: upright, on a row the clustering keeps in order, as the common
// word of a page is (PageGlyphCut::next_solid, next_unwritten). The glyphs
// of words drawn at an angle are read again.
inline bool is_solid_row(const PageGlyphs::SpanRow& row) { return row.rotation == 0.0f && is_ordered_row(row); }

// Whether span s is drawn at an angle; NaN counts as rotated. A span the
// cut left unwritten is upright (is_solid_row), its row not yet listed.
bool is_rotated(const PageGlyphs& page, std::size_t s) {
  return !page.is_unwritten(s) && page.rows[s].rotation != 0.0f;
}

// The words of span s that in_order_words does not take: its glyph boxes
// clustered, white space dropped. `runs` and `boxes` are scratch.
void clustered_words(std::size_t s, const TextSpan& span, const PageGlyphs::SpanRow& row,
                     std::span<const SplitGlyph> glyphs, WordGap& gap, IndexRuns& runs,
                     std::vector<ClusterBox>& boxes, PageWordRuns& out) {
  span_glyph_boxes(span, glyphs, boxes);
  cluster_boxes_into_words(boxes, gap.value(), runs);
  std::vector<ClusterBox>& word_boxes = out.boxes_for(row);
  const auto white = [&](std::size_t j) { return is_white(glyphs[runs.order[j]].ch); };
  for_each_unspaced_stretch(runs, white, [&](std::size_t first, std::size_t last) {
    RunWord word;
    word.span = static_cast<std::uint32_t>(s);
    word.first = static_cast<std::uint32_t>(out.glyph_order.size());
    word.count = static_cast<std::uint32_t>(last - first);
    out.records.push_back(word);
    WordExtent extent;
    for (std::size_t j = first; j < last; ++j) {
      const std::size_t k = runs.order[j];
      out.glyph_order.push_back(static_cast<std::uint32_t>(k));
      extent.add(boxes[k].bbox, boxes[k].font_size);
    }
    word_boxes.push_back(box_of(extent));
  });
}

// The words of spans `which` (ascending), each span's own glyphs clustered
// into words; white space ends a word and is dropped, so a span's words
// never mix with another span's.
void list_words(std::span<const TextSpan> spans, const PageGlyphs& page, std::span<const std::uint32_t> which,
                WordGap& gap, PageWordRuns& out) {
  const bool zero_step_joins = !gap.cuts_at(0.0f);
  IndexRuns runs;
  std::vector<ClusterBox> boxes;
  RepeatedSizeMeans means;
  for (const std::size_t s : which) {
    const std::span<const SplitGlyph> glyphs = page.of_span(s);
    const std::size_t start = page.starts[s];
    const char* lead_bytes = page.lead_bytes.get() + start;
    const PageGlyphs::SpanRow& row = page.rows[s];
    if (short_solid_word(s, start, row, glyphs, page.abutting[s], page.ascii_leads[s], lead_bytes, zero_step_joins,
                         out))
      continue;
    if (!in_order_words(s, start, row, glyphs, page.abutting[s], page.ascii_leads[s], lead_bytes, zero_step_joins, gap,
                        means, out))
      clustered_words(s, spans[s], row, glyphs, gap, runs, boxes, out);
  }
}

// A page's glyphs cut and its words listed in one walk over the spans:
// most spans' glyphs abut, and their words need nothing of the page but
// that a zero step joins, which holds wherever no glyph width is NaN. The
// words of the other spans, which read the page's word gap, are listed
// once the cut is done and merged in span order; on a page with a NaN
// width every span's are.
struct CutWords {
  PageGlyphs glyphs;
  PageWordRuns words;
  PdfResult<PageTextMedians> medians;
};
// The words of spans `later` listed once the page is cut and merged with
// those listed as it was cut (`early`) into `done`. Out of line: kept
// apart from the walk, whose loop it would crowd.
[[gnu::noinline]] void list_later_words(std::span<const TextSpan> spans, std::vector<std::uint32_t> later,
                                        PageWordRuns early, CutWords& done) {
  const std::size_t* const starts = done.glyphs.starts.data();
  if (done.glyphs.any_nan_width) {
    write_unwritten_glyphs(spans, done.glyphs);
    early = PageWordRuns{};
    early.starts = starts;
    later.clear();
    for (std::size_t s = 0; s < spans.size(); ++s)
      if (!done.glyphs.of_span(s).empty()) later.push_back(static_cast<std::uint32_t>(s));
  }
  if (later.empty()) {
    done.words = std::move(early);
    return;
  }
  WordGap gap(spans, done.glyphs);
  PageWordRuns rest;
  rest.starts = starts;
  list_words(spans, done.glyphs, later, gap, rest);
  // Each list holds whole spans in order, and no span is in both: the
  // words merge a span at a time, each with its boxes from its own list.
  PageWordRuns& into = done.words;
  into.starts = starts;
  into.records.reserve(early.size() + rest.size());
  into.upright_boxes.reserve(early.upright_boxes.size() + rest.upright_boxes.size());
  into.rotated_boxes.reserve(early.rotated_boxes.size() + rest.rotated_boxes.size());
  into.glyph_order = std::move(rest.glyph_order);
  struct Source {
    const PageWordRuns& runs;
    std::size_t word = 0, upright = 0, rotated = 0;
    bool more() const { return word < runs.size(); }
    std::uint32_t span() const { return runs.word(word).span; }
  };
  Source a{early}, b{rest};
  while (a.more() || b.more()) {
    Source& from = !b.more() || (a.more() && a.span() < b.span()) ? a : b;
    // A span's words, which share its rotation.
    const std::uint32_t span = from.span();
    const bool rotated = is_rotated(done.glyphs, span);
    const std::vector<ClusterBox>& boxes = rotated ? from.runs.rotated_boxes : from.runs.upright_boxes;
    std::size_t& box = rotated ? from.rotated : from.upright;
    const std::size_t begin = into.size();
    for (; from.more() && from.span() == span; ++from.word) {
      into.records.push_back(from.runs.word(from.word));
      (rotated ? into.rotated_boxes : into.upright_boxes).push_back(boxes[box++]);
    }
    into.listed(span, starts[span + 1] - starts[span], begin, rotated);
  }
}

// Cuts span s, the next one, that the cut did not take whole, and lists
// its words unless they wait for the page's gap (then s joins `later`).
// Out of line: the common word's loop keeps its state in registers. Flattened,
// as abutting_words is on its own: g++ 12 keeps the box list's push out of
// line, a call for every word.
[[gnu::noinline, gnu::flatten]] void list_cut_span(std::size_t s, PageGlyphCut& cut, GlyphMedians& medians,
                                     std::vector<std::uint32_t>& later, RepeatedSizeMeans& means, PageWordRuns& out) {
  const std::size_t before = out.size();
  // An upright ASCII span laid out by its widths, most spans of text, has
  // only its glyphs' positions placed, in a list of the cut's own.
  PageGlyphCut::Unwritten unwritten;
  if (cut.next_unwritten(is_solid_row, unwritten)) {
    medians.add(unwritten.glyphs, unwritten.row);
    const UnwrittenGlyphs glyphs{unwritten.lead_bytes, unwritten.x, unwritten.glyphs};
    abutting_words(s, unwritten.start, unwritten.row, glyphs, unwritten.glyphs, unwritten.lead_bytes, means, out);
    out.listed(s, unwritten.glyphs, before, false);
    return;
  }
  const PageGlyphCut::Span cut_span = cut.next();
  const std::span<const SplitGlyph> glyphs = cut_span.glyphs;
  if (glyphs.empty()) return;
  const PageGlyphs::SpanRow& row = cut_span.row;
  medians.add(glyphs.size(), row);
  if (!short_solid_word(s, cut_span.start, row, glyphs, cut_span.abutting, cut_span.ascii_lead, cut_span.lead_bytes,
                        true, out)) {
    // A lone glyph needs no gap either: abutting_words makes of it the
    // word the general cut makes.
    if (!cut_span.abutting || !is_ordered_row(row)) {
      later.push_back(static_cast<std::uint32_t>(s));
      return;
    }
    abutting_words(s, cut_span.start, row, WrittenGlyphs{glyphs}, cut_span.ascii_lead, cut_span.lead_bytes,
                   means, out);
  }
  out.listed(s, glyphs.size(), before, row.rotation != 0.0f);  // NaN included
}

// Flattened: left to itself, g++ 12 calls the word list's push and the
// size tally out of line for every common word; the rarer spans' work
// stays out of line in list_cut_span.
[[gnu::flatten]] CutWords cut_and_list_words(std::span<const TextSpan> spans) {
  // The line texts read the ASCII leads again.
  PageGlyphCut cut(spans, true);
  PageWordRuns out;
  // Most spans hold a word or more, and words of text run at about one a
  // handful of glyphs: sized once for that, not grown through copies.
  const std::size_t expected = spans.size() + cut.bytes() / 4;
  out.starts = cut.page().starts.data();
  // Only reserved: a page whose words are all whole spans writes none.
  out.records.reserve(expected);
  out.upright_boxes.reserve(expected);
  std::vector<std::uint32_t> later;
  // The word sizes' means, kept from one span to the next.
  RepeatedSizeMeans means;
  GlyphMedians medians(spans.size());
  const auto take_solid = [&](std::size_t s, const PageGlyphCut::Solid& solid) {
    medians.add(solid.glyphs, solid.row);
    const ClusterBox box{WordExtent::row_box(solid.left, solid.right, solid.row.y, solid.row.height),
                         WordExtent::mean_of_repeated(solid.row.font_size, solid.glyphs)};
    if (!out.all_upright) out.upright.push_back(out.size());
    out.add_whole_span(s, solid.start, solid.glyphs);
    out.upright_boxes.push_back(box);
  };
  // Each run of words taken whole, then the span after it, cut on its own.
  for (std::size_t s = cut.next_solids(is_solid_row, take_solid); s < spans.size();
       s += 1 + cut.next_solids(is_solid_row, take_solid))
    list_cut_span(s, cut, medians, later, means, out);
  CutWords done{std::move(cut).finish(), {}, std::move(medians).finish()};
  list_later_words(spans, std::move(later), std::move(out), done);
  return done;
}

// Word w with its character records: the span's shared fields, each
// glyph's own.
Word make_word(std::span<const TextSpan> spans, const PageGlyphs& page, const PageWordRuns& words, std::size_t w,
               const ClusterBox& box, const TextChar& shared) {
  const RunWord word = words.word(w);
  const TextSpan& span = spans[word.span];
  // Filled with the shared fields in one go, then each glyph's own.
  std::vector<TextChar> chars(word.count, shared);
  for (std::size_t k = 0; k < chars.size(); ++k) place_split_glyph(span, words.glyph(page, word, k), chars[k]);
  return text_block_from_span_chars(span, std::move(chars), box.bbox, box.font_size);
}

// Makes the words one at a time, keeping the shared character fields of
// the last span met.
class WordMaker {
 public:
  WordMaker(std::span<const TextSpan> spans, const PageGlyphs& page, const PageWordRuns& words)
      : spans_(spans), page_(page), words_(words) {}
  Word operator()(std::size_t w, const ClusterBox& box) {
    const std::size_t s = words_.word(w).span;
    if (s != span_) {
      span_ = s;
      shared_ = split_span_char(spans_[s]);
    }
    return make_word(spans_, page_, words_, w, box, shared_);
  }

 private:
  std::span<const TextSpan> spans_;
  const PageGlyphs& page_;
  const PageWordRuns& words_;
  std::size_t span_ = static_cast<std::size_t>(-1);
  TextChar shared_;
};

// A page's words ready for either entry: the upright ones clustered into
// lines (runs of positions among `words`' upright ones), the line gap taken from
// the page's own statistics. No words: `count` 0 and nothing else set.
struct PageRunWords {
  PageGlyphs glyphs;
  PageWordRuns words;
  std::size_t count = 0;
  LineRuns lines;
};

PdfResult<PageRunWords> page_run_words(std::span<const TextSpan> spans) {
  PageRunWords out;
  if (spans.empty()) return out;
  CutWords cut = cut_and_list_words(spans);
  out.glyphs = std::move(cut.glyphs);
  out.words = std::move(cut.words);
  const PdfResult<PageTextMedians>& stats = cut.medians;
  if (!stats) return std::unexpected(std::move(stats.error()));

  const float by_spacing = 1.3f * stats->line_spacing;
  const float by_size = 0.8f * stats->median_font_size;
  const float line_gap = std::isnan(by_spacing) ? by_size : std::isnan(by_size) ? by_spacing : std::min(by_spacing, by_size);

  out.words.settle();
  out.count = out.words.size();
  if (out.count == 0) return out;
  cluster_boxes_into_lines(out.words.upright_boxes, line_gap, out.lines);
  return out;
}

// The rotated words as pieces (consecutive rotated words of one span),
// stacked into runs and cut into groups appended to `groups`.
template <typename Make>
void rotated_groups(std::span<const TextSpan> spans, const PageRunWords& page, bool page_turned, Make& make,
                    std::vector<WordGroup>& groups) {
  const PageWordRuns& words = page.words;
  std::vector<RotatedPiece> pieces;
  const ClusterBox* box = words.rotated_boxes.data();
  for (std::size_t w = 0; w < page.count;) {
    const std::uint32_t span = words.word(w).span;
    if (!is_rotated(page.glyphs, span)) {
      ++w;
      continue;
    }
    std::size_t end = w + 1;
    while (end < page.count && words.word(end).span == span) ++end;
    RotatedPiece& piece = pieces.emplace_back();
    piece.rotation = spans[span].rotation_degrees;
    piece.words.reserve(end - w);
    for (std::size_t k = w; k < end; ++k) piece.words.push_back(make(k, *box++));
    w = end;
  }
  std::vector<RotatedRun> runs;
  place_rotated_pieces(std::move(pieces), !page_turned, runs);
  split_rotated_runs(std::move(runs), groups);
}

// Word w with only what the line texts read: its text, box, mean size and
// the span's creation number; no character records.
Word text_only_word(std::span<const TextSpan> spans, const PageGlyphs& glyphs, const PageWordRuns& words,
                    std::size_t w, const ClusterBox& box) {
  const RunWord word = words.word(w);
  Word out;
  out.bbox = box.bbox;
  out.font_size = box.font_size;
  out.sequence = spans[word.span].sequence;
  for (std::size_t k = 0; k < word.count; ++k) platform::utf8::append_code_point(out.text, words.glyph(glyphs, word, k).ch);
  return out;
}

// Room for any upright line's text of `page`: up to four bytes a glyph
// and a space a word, and eight bytes past the text, as the lead list has,
// so that a short word is one eight-byte copy. Left unwritten but for the
// longest line.
platform::UnsetVector<char> line_text_buffer(const PageRunWords& page) {
  platform::UnsetVector<char> buffer;
  buffer.resize(4 * page.glyphs.glyphs.size() + page.count + 8);
  return buffer;
}

// One upright line's text and box as TextLine::from_words makes them from
// its words, written straight from the glyphs in one walk over its words,
// the text into `buffer` (line_text_buffer, kept from line to line) and
// copied out once: the walk reads each word's record once, not once to
// size the text and again to write it. `place_at(pos)` is the upright word
// at place pos of the lines' order and `word_at(w)` word w, each taken as
// one kind of list has it (LineRuns::in_word_order, PageWordRuns::settle).
template <typename PlaceAt, typename WordAt>
RunLineText upright_line_text(const PageRunWords& page, std::size_t start, std::size_t end,
                              platform::UnsetVector<char>& buffer, PlaceAt place_at, WordAt word_at) {
  const PageWordRuns& words = page.words;
  const PageGlyphs& glyphs = page.glyphs;
  static_assert(sizeof(Rect) == 4 * sizeof(float) && offsetof(Rect, height) == 3 * sizeof(float));
  const Rect front = words.upright_boxes[place_at(start)].bbox;
  platform::F32BoxExtent extent(front.x, front.y, front.x + front.width, front.y + front.height);
  // The lists read for every word, taken once and kept by value: the
  // text's stores are of chars, which may alias anything, and would have
  // them read again at every word.
  const std::size_t* const upright = words.all_upright ? nullptr : words.upright.data();
  const ClusterBox* const boxes = words.upright_boxes.data();
  const char* const lead_bytes = glyphs.lead_bytes.get();
  char* const first = buffer.data();
  char* out = first;
  for (std::size_t pos = start; pos < end; ++pos) {
    const std::size_t u = place_at(pos);
    extent.add_box_unless_nan(&boxes[u].bbox.x);
    // A reference, to a record or a word made here: the stores below may
    // alias a record, and a copy would load every field first.
    const RunWord& word = word_at(upright ? upright[u] : u);
    if (pos > start) *out++ = ' ';
    // A word kept in place within its span's ASCII lead is bytes the cut
    // keeps.
    if (word.in_lead) {
      const char* from = lead_bytes + word.first;
      if (word.count <= 8) std::memcpy(out, from, 8);
      else if (word.count <= 32) platform::copy_short_bytes(out, from, word.count);
      else std::memcpy(out, from, word.count);
      out += word.count;
    } else {
      for (std::size_t k = 0; k < word.count; ++k) out = platform::utf8::write_code_point(out, words.glyph(glyphs, word, k).ch);
    }
  }
  // A NaN edge, which few lines have, needs the steps for it.
  if (extent.met_nan()) {
    extent = platform::F32BoxExtent(front.x, front.y, front.x + front.width, front.y + front.height);
    for (std::size_t pos = start; pos < end; ++pos) extent.add_box(&boxes[place_at(pos)].bbox.x);
  }
  float x0, y0, x1, y1;
  extent.get(x0, y0, x1, y1);
  return RunLineText{std::string(first, out), Rect{x0, y0, x1 - x0, y1 - y0}};
}

struct PageInputs {
  std::vector<TextSpan> spans;
  Rect box{0, 0, 612, 792};
  bool turned = false;
};

// Page `page` of `doc` as both entries read it: its spans from the word
// page order (artifacts kept), its media box and its /Rotate.
PdfResult<PageInputs> page_inputs(PdfDocument& doc, std::uint64_t page) {
  auto ordered = page_order(doc, page, true);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  PageInputs in;
  if (ordered->empty()) return in;
  in.spans.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) in.spans.push_back(std::move(o.span));
  if (auto media = doc.page_media_box(page)) {
    in.box = {(*media)[0], (*media)[1], (*media)[2] - (*media)[0], (*media)[3] - (*media)[1]};
  }
  auto rotation = doc.page_rotation(page);
  in.turned = rotation && *rotation != 0;
  return in;
}

}  // namespace

PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(std::span<const TextSpan> spans, Rect page_box,
                                                               bool page_turned) {
  static_cast<void>(page_box);  // no step reads it
  auto prepared = page_run_words(spans);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // Every word's character records read its glyphs.
  write_unwritten_glyphs(spans, prepared->glyphs);
  const PageRunWords& page = *prepared;
  if (page.count == 0) return std::vector<TextLine>{};
  WordMaker make(spans, page.glyphs, page.words);
  std::vector<WordGroup> candidates;
  candidates.reserve(page.lines.runs.ends.size());
  std::size_t start = 0;
  for (const std::size_t end : page.lines.runs.ends) {
    WordGroup& line = candidates.emplace_back();
    line.reserve(end - start);
    for (std::size_t pos = start; pos < end; ++pos) {
      const std::size_t u = page.lines.word_at(pos);
      line.push_back(make(page.words.upright_word(u), page.words.upright_boxes[u]));
    }
    start = end;
  }
  // Upright pages keep the clustering's order.
  if (page.words.rotated_boxes.empty()) return lines_from_word_groups(std::move(candidates));
  rotated_groups(spans, page, page_turned, make, candidates);
  std::stable_sort(candidates.begin(), candidates.end(), [](const WordGroup& a, const WordGroup& b) {
    return a.front().sequence < b.front().sequence;
  });
  return lines_from_word_groups(std::move(candidates));
}

PdfResult<std::vector<RunLineText>> rotated_run_line_texts(std::span<const TextSpan> spans, Rect page_box,
                                                           bool page_turned) {
  static_cast<void>(page_box);  // no step reads it
  auto prepared = page_run_words(spans);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PageRunWords& page = *prepared;
  std::vector<RunLineText> lines;
  if (page.count == 0) return lines;
  lines.reserve(page.lines.runs.ends.size());
  platform::UnsetVector<char> buffer = line_text_buffer(page);
  const auto upright_lines = [&](auto place_at, auto word_at) {
    std::size_t start = 0;
    for (const std::size_t end : page.lines.runs.ends) {
      if (end == start) return false;
      lines.push_back(upright_line_text(page, start, end, buffer, place_at, word_at));
      start = end;
    }
    return true;
  };
  const std::size_t* const line_order = page.lines.runs.order.data();
  const auto own_place = [](std::size_t pos) { return pos; };
  const auto listed_place = [=](std::size_t pos) { return line_order[pos]; };
  const std::size_t* const starts = page.words.starts;
  const RunWord* const records = page.words.records.data();
  const auto whole_span = [=](std::size_t w) { return RunWord::whole_span(w, starts); };
  const auto record = [=](std::size_t w) -> const RunWord& { return records[w]; };
  // Settled: every word a record or none.
  const bool whole_spans = page.words.records.empty(), own_order = page.lines.in_word_order;
  const bool made = whole_spans ? (own_order ? upright_lines(own_place, whole_span) : upright_lines(listed_place, whole_span))
                                : (own_order ? upright_lines(own_place, record) : upright_lines(listed_place, record));
  if (!made) return std::unexpected(TextLine::from_words({}).error());
  if (page.words.rotated_boxes.empty()) return lines;

  // Upright lines, then the rotated ones, put in the order of their first
  // word's creation as the full entry sorts its word groups.
  std::vector<std::uint64_t> firsts;
  firsts.reserve(lines.size());
  std::size_t start = 0;
  for (const std::size_t end : page.lines.runs.ends) {
    firsts.push_back(spans[page.words.word(page.words.upright_word(page.lines.word_at(start))).span].sequence);
    start = end;
  }
  const auto make = [&](std::size_t w, const ClusterBox& box) {
    return text_only_word(spans, page.glyphs, page.words, w, box);
  };
  std::vector<WordGroup> groups;
  rotated_groups(spans, page, page_turned, make, groups);
  for (WordGroup& group : groups) {
    auto line = TextLine::from_words(std::move(group));
    if (!line) return std::unexpected(std::move(line.error()));
    firsts.push_back(line->words.front().sequence);
    lines.push_back(RunLineText{std::move(line->text), line->bbox});
  }
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return firsts[a] < firsts[b]; });
  std::vector<RunLineText> sorted;
  sorted.reserve(lines.size());
  for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
  return sorted;
}

PdfResult<std::vector<TextLine>> group_spans_into_rotated_runs(PdfDocument& doc, std::uint64_t page) {
  auto in = page_inputs(doc, page);
  if (!in) return std::unexpected(std::move(in.error()));
  if (in->spans.empty()) return std::vector<TextLine>{};
  return group_spans_into_rotated_runs(in->spans, in->box, in->turned);
}

PdfResult<std::vector<RunLineText>> rotated_run_line_texts(PdfDocument& doc, std::uint64_t page) {
  auto in = page_inputs(doc, page);
  if (!in) return std::unexpected(std::move(in.error()));
  if (in->spans.empty()) return std::vector<RunLineText>{};
  return rotated_run_line_texts(in->spans, in->box, in->turned);
}

}  // namespace pdf_kolim
