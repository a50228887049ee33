// Hierarchical chunking: each cut at the coarsest split level (heading,
// paragraph, sentence, word, or caller literals) that has one inside the
// budget, a cut between grapheme clusters as the last resort.
#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "text/chunking/boundary_tables.h"
#include "text/chunking/chunking.h"
#include "text/chunking/line_breaks.h"
#include "text/markdown/code_fences.h"

namespace krel {

namespace {

// Walks the text with a cursor y and ends each chunk at a cut from the first level that offers one
// in the window, so the order of the levels is their priority. chunk_hierarchical_spans adds the
// levels to a Hierarchy, and run then drives the walk. Heading, paragraph and literal cuts are
// scanned on first use and kept with their level, while sentence and word cuts come from the
// shared BoundaryTables. A cut is a pair of code-point offsets: the first ends a chunk, the second
// is where the text after the separator resumes.
enum class LevelKind { Heading, Paragraph, Sentence, Word, Literal };

// Both lists must be ordered by start, since separator_in and cut_in search them by bisection.
struct LevelCuts {
  SpanList cuts;
  // Filled for literals only, overlapping occurrences included, so a cursor that lands on an
  // occurrence missing from cuts still finds it.
  SpanList starts;
  // Set for headings: the nearest cut past the cursor wins instead of the farthest within the
  // limit, so a section ends at the next heading even if more would fit.
  bool first_after = false;
};

struct SplitLevel {
  LevelKind kind;
  std::string literal;
  std::unique_ptr<LevelCuts> scanned;
};

// ---- Heading lines ---------------------------------------------------------

// An ATX heading line: 0-3 spaces, 1-6 '#', then a space, a tab or the end.
bool atx_heading(std::string_view line) {
  std::size_t s = 0;
  while (s < line.size() && line[s] == ' ') ++s;
  if (s >= 4) return false;
  std::size_t r = 0;
  while (s + r < line.size() && line[s + r] == '#') ++r;
  // The whole run was counted, so seven '#' give r = 7 and are refused, not read as six.
  if (r < 1 || r > 6) return false;
  const std::size_t after = s + r;
  return after == line.size() || line[after] == ' ' || line[after] == '\t';
}

// ---- The chunker's state for one call -------------------------------------

class Hierarchy {
 public:
  Hierarchy(std::string_view text, std::uint64_t max_chars, std::uint64_t overlap, bool word_snap)
      : text_(text),
        tables_(text),
        ascii_(tables_.ascii()),
        n_(tables_.size()),
        max_(max_chars),
        overlap_(overlap),
        word_snap_(word_snap) {}

  void add_level(LevelKind k, std::string literal = {}) {
    levels_.push_back(SplitLevel{k, std::move(literal), nullptr});
  }

  SpanList run();

 private:
  using Cut = std::optional<CodepointSpan>;

  bool heading_gate() {
    // -1 means not looked yet. Without a '#' no line can be a heading, so one search spares the
    // line scan.
    if (gate_ < 0) gate_ = text_.find('#') != std::string_view::npos ? 1 : 0;
    return gate_ == 1;
  }
  bool active(const SplitLevel& l) { return l.kind != LevelKind::Heading || heading_gate(); }

  const LevelCuts& scan(SplitLevel& l);
  void scan_headings(LevelCuts& out);
  void scan_literal(const std::string& lit, LevelCuts& out);
  void retain_grapheme_safe(SpanList& spans);

  // Sentence and word levels are read from the cut tables; the others are
  // scanned into lists.
  static bool from_tables(const SplitLevel& l) { return l.kind == LevelKind::Sentence || l.kind == LevelKind::Word; }
  // A non-empty separator of the level that starts exactly at `y`.
  Cut separator_at(SplitLevel& l, std::uint64_t y);
  // The level's cut for the window starting at `y` with limit `r`.
  Cut level_cut(SplitLevel& l, std::uint64_t y, std::uint64_t r);
  static Cut separator_in(const LevelCuts& lc, std::uint64_t y);
  static Cut cut_in(const LevelCuts& lc, std::uint64_t y, std::uint64_t r);
  Cut find_heading_cut(std::uint64_t s, std::uint64_t limit);
  // The first cut that the active levels offer (no separator skip), or the
  // raw cut: the end of a window starting at `c`.
  std::uint64_t lookahead_end(std::uint64_t c, std::uint64_t limit);
  std::uint64_t boundary_at_or_before(std::uint64_t t);

  std::string_view text_;
  // Must stay declared before ascii_ and n_: members are initialised in declaration order, and
  // those two read it.
  BoundaryTables tables_;
  bool ascii_;
  std::uint64_t n_;
  std::uint64_t max_, overlap_;
  bool word_snap_;
  std::vector<SplitLevel> levels_;
  int gate_ = -1;
};

// Both ends must be cluster boundaries. In "a\r\nb" the literal "\n" spans 2..3, and offset 2 is
// inside the CRLF cluster, so that span is dropped.
void Hierarchy::retain_grapheme_safe(SpanList& spans) {
  std::erase_if(spans, [&](const CodepointSpan& s) {
    return s.first > n_ || s.second > n_ || !tables_.test(BoundaryTables::kGrapheme, s.first) ||
           !tables_.test(BoundaryTables::kGrapheme, s.second);
  });
}

void Hierarchy::scan_headings(LevelCuts& out) {
  std::optional<OpeningFence> fence;
  std::size_t pos = 0;
  std::uint64_t cp = 0;
  std::uint64_t last_nonempty_end = 0;
  LineBreakFinder breaks(text_);
  while (pos <= text_.size()) {
    const std::size_t eol = breaks.next(pos);
    const std::string_view line = text_.substr(pos, eol - pos);
    const std::uint64_t line_cp = cp;
    const std::uint64_t len = ascii_ ? line.size() : count_code_points(line);
    if (fence) {
      // Inside a fence only its closing line matters, so a '#' line in a code block cuts nothing;
      // an unclosed fence lasts to the end of the text.
      if (is_closing_fence(line, *fence)) fence.reset();
    } else if (auto f = parse_opening_fence(line)) {
      fence = f;
    } else if (line_cp > 0 && atx_heading(line)) {
      // The cut runs from the end of the last non-empty line to the heading, which drops the blank
      // lines between. For "a\n\n# B" it is (1, 3). A heading at offset 0 has nothing before it to
      // cut.
      out.cuts.emplace_back(last_nonempty_end, line_cp);
    }
    if (len > 0) last_nonempty_end = line_cp + len;
    cp += len;
    if (eol >= text_.size()) break;
    const std::size_t brk = (text_[eol] == '\r' && eol + 1 < text_.size() && text_[eol + 1] == '\n') ? 2 : 1;
    pos = eol + brk;
    cp += brk;
  }
}

// The literal must not be empty, or the first search would find the same place forever;
// chunk_hierarchical_spans skips empty entries.
void Hierarchy::scan_literal(const std::string& lit, LevelCuts& out) {
  const std::uint64_t lit_len = count_code_points(lit);
  // Counts only the bytes since the previous hit, so a whole pass stays linear; the positions
  // passed in must not go backwards.
  auto cp_of = [&](std::size_t& from_byte, std::uint64_t& from_cp, std::size_t to_byte) {
    from_cp += ascii_ ? to_byte - from_byte : count_code_points(text_.substr(from_byte, to_byte - from_byte));
    from_byte = to_byte;
    return from_cp;
  };
  // Non-overlapping occurrences.
  {
    std::size_t at_byte = 0;
    std::uint64_t at_cp = 0;
    for (std::size_t p = text_.find(lit); p != std::string_view::npos; p = text_.find(lit, p + lit.size())) {
      const std::uint64_t s = cp_of(at_byte, at_cp, p);
      out.cuts.emplace_back(s, s + lit_len);
    }
  }
  // Every occurrence, the search resuming one character after each start.
  {
    std::size_t at_byte = 0;
    std::uint64_t at_cp = 0;
    // For "aa" in "aaaa" the loop above gives (0, 2) and (2, 4), and this one adds (1, 3).
    for (std::size_t p = text_.find(lit); p != std::string_view::npos;) {
      const std::uint64_t s = cp_of(at_byte, at_cp, p);
      out.starts.emplace_back(s, s + lit_len);
      std::size_t q = p;
      decode_at(text_, q);
      p = text_.find(lit, q);
    }
  }
}

// The result is cached in the level, so later windows only search the lists.
const LevelCuts& Hierarchy::scan(SplitLevel& l) {
  if (l.scanned) return *l.scanned;
  auto lc = std::make_unique<LevelCuts>();
  switch (l.kind) {
    case LevelKind::Heading:
      lc->first_after = true;
      scan_headings(*lc);
      break;
    case LevelKind::Paragraph: {
      const SpanList paras = paragraph_spans(text_);
      for (std::size_t i = 1; i < paras.size(); ++i) lc->cuts.emplace_back(paras[i - 1].second, paras[i].first);
      break;
    }
    case LevelKind::Literal:
      scan_literal(l.literal, *lc);
      // A literal can sit inside a cluster; heading and paragraph cuts sit
      // next to line breaks, which always end and start clusters.
      retain_grapheme_safe(lc->cuts);
      retain_grapheme_safe(lc->starts);
      break;
    default:
      throw std::logic_error("chunk_hierarchical: segment levels are read from the cut tables");
  }
  l.scanned = std::move(lc);
  return *l.scanned;
}

Hierarchy::Cut Hierarchy::separator_in(const LevelCuts& lc, std::uint64_t y) {
  for (const SpanList* list : {&lc.cuts, &lc.starts}) {
    auto it = std::lower_bound(list->begin(), list->end(), y,
                               [](const CodepointSpan& s, std::uint64_t v) { return s.first < v; });
    // Empty spans are passed over because skipping one would leave the cursor where it is.
    for (; it != list->end() && it->first == y; ++it)
      if (it->second > it->first) return *it;
  }
  return std::nullopt;
}

// Only cuts that start after y count, so a chunk is never empty; the start may equal r, and the
// separator itself may run past it. With starts 10, 40 and 90, y = 0 and r = 50, a heading level
// takes 10 and the others take 40.
Hierarchy::Cut Hierarchy::cut_in(const LevelCuts& lc, std::uint64_t y, std::uint64_t r) {
  const SpanList& cuts = lc.cuts;
  if (lc.first_after) {
    auto it = std::upper_bound(cuts.begin(), cuts.end(), y,
                               [](std::uint64_t v, const CodepointSpan& s) { return v < s.first; });
    if (it != cuts.end() && it->first <= r) return *it;
    return std::nullopt;
  }
  auto it = std::upper_bound(cuts.begin(), cuts.end(), r,
                             [](std::uint64_t v, const CodepointSpan& s) { return v < s.first; });
  if (it == cuts.begin()) return std::nullopt;
  --it;
  if (it->first > y) return *it;
  return std::nullopt;
}

Hierarchy::Cut Hierarchy::separator_at(SplitLevel& l, std::uint64_t y) {
  // Segment ends are empty separators: nothing to skip.
  if (from_tables(l)) return std::nullopt;
  return separator_in(scan(l), y);
}

Hierarchy::Cut Hierarchy::level_cut(SplitLevel& l, std::uint64_t y, std::uint64_t r) {
  if (!from_tables(l)) return cut_in(scan(l), y, r);
  const auto table = l.kind == LevelKind::Sentence ? BoundaryTables::kSentenceCut : BoundaryTables::kWordCut;
  const std::uint64_t x = tables_.highest_in(table, y, r);
  if (x == BoundaryTables::kNone) return std::nullopt;
  // Nothing is dropped at a segment end: the next chunk opens where this one closes.
  return CodepointSpan{x, x};
}

// Tells whether a remainder that would fit in one chunk must still be split for a heading. The cut
// returned may belong to a level listed before the heading level.
Hierarchy::Cut Hierarchy::find_heading_cut(std::uint64_t s, std::uint64_t limit) {
  if (!heading_gate()) return std::nullopt;
  std::size_t idx = levels_.size();
  for (std::size_t i = 0; i < levels_.size(); ++i)
    if (levels_[i].kind == LevelKind::Heading) {
      idx = i;
      break;
    }
  if (idx == levels_.size()) return std::nullopt;
  if (!level_cut(levels_[idx], s, limit)) return std::nullopt;
  // Follows the order run uses: a level ahead of the heading may cut first, and a separator at s
  // gives no cut because run skips it and asks again from its end.
  for (std::size_t i = 0; i <= idx; ++i) {
    if (separator_at(levels_[i], s)) return std::nullopt;
    if (auto c = level_cut(levels_[i], s, limit)) return c;
  }
  return std::nullopt;
}

std::uint64_t Hierarchy::boundary_at_or_before(std::uint64_t t) {
  return tables_.highest_at_or_below(BoundaryTables::kGrapheme, t);  // offset 0 is always a boundary
}

// Must choose as run does, since run uses the answer to decide whether an overlapping start is
// worthwhile.
std::uint64_t Hierarchy::lookahead_end(std::uint64_t c, std::uint64_t limit) {
  for (auto& l : levels_) {
    if (!active(l)) continue;
    if (auto cut = level_cut(l, c, limit)) return cut->first;
  }
  return tables_.snap_to_grapheme(c, limit);
}

SpanList Hierarchy::run() {
  SpanList out;
  if (text_.empty()) return out;
  // Comes after the empty-text return, so a zero limit throws only when there is text, and before
  // the division by max_ below.
  if (max_ == 0) throw std::logic_error("max_chars must be at least 1, got 0");
  out.reserve(n_ / max_ + 1);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t y = 0, iterations = 0, last_end = 0;
  while (y < n_) {
    // Each pass moves y forward by at least one, so more than n_ passes would mean a stuck cursor.
    if (++iterations > n_ + 1) throw std::logic_error("chunk_hierarchical: forward-progress invariant violated");
    // Saturates, since a huge max_chars would otherwise wrap r below y.
    const std::uint64_t r = y > kMax - max_ ? kMax : y + max_;
    bool finishing = false;
    if (n_ - y <= max_) {
      const Cut hc = find_heading_cut(y, r);
      // With overlap, y can lie before last_end. A heading cut at or before last_end would only
      // repeat emitted text, so it does not keep the remainder from going out whole.
      finishing = !(hc && hc->first > last_end);
    }
    Cut cut;
    bool skipped = false;
    for (auto& l : levels_) {
      if (!active(l)) continue;
      // A sentence or word level always offers the text's end: the rest goes
      // out whole without segmenting it.
      if (finishing && (l.kind == LevelKind::Sentence || l.kind == LevelKind::Word)) {
        break;
      }
      if (auto sep = separator_at(l, y)) {
        // The window moves with y, so r and finishing are worked out again. If the separator
        // reaches the text's end, the loop stops without an empty chunk.
        y = sep->second;
        skipped = true;
        break;
      }
      if ((cut = level_cut(l, y, r))) break;
    }
    if (skipped) continue;
    if (finishing) {
      // Whether a level offered a cut or none did, the rest is one chunk.
      out.emplace_back(y, n_);
      break;
    }
    std::uint64_t v, o;
    if (cut) {
      v = cut->first;
      o = cut->second;
    } else {
      // A single cluster longer than max_ goes out whole, so this chunk can exceed the limit.
      v = tables_.snap_to_grapheme(y, r);
      o = v;
    }
    out.emplace_back(y, v);
    last_end = v;
    if (overlap_ == 0) {
      y = o;
      continue;
    }
    // The overlap is measured back from the chunk's end and stops at 0. Snapping to a cluster
    // boundary can only make it longer.
    std::uint64_t c = boundary_at_or_before(v > overlap_ ? v - overlap_ : 0);
    if (word_snap_) {
      // Back to the word end at or before it, when there is one.
      const std::uint64_t w = tables_.highest_at_or_below(BoundaryTables::kWordCut, c);
      if (w != BoundaryTables::kNone) c = w;
    }
    // The end a chunk opened at c would get; overlapping pays only if that lies past v.
    std::uint64_t w;
    if (n_ - c > max_) {
      w = lookahead_end(c, c + max_);
    } else {
      const Cut hc = find_heading_cut(c, n_);
      // Matches the finishing test above, where last_end will be v.
      w = hc && hc->first > v ? hc->first : n_;
    }
    // With y = 0, v = o = 9 and c = 5, a lookahead end of 12 restarts at 5, while 8 or 9 restarts
    // at 9. Requiring y < c keeps the cursor moving forward.
    y = (y < c && c < v && w > v) ? c : o;
  }
  return out;
}

}  // namespace

SpanList chunk_hierarchical_spans(std::string_view text, std::uint64_t max_chars,
                                  const std::optional<SeparatorList>& separators, std::uint64_t overlap,
                                  bool word_snap) {
  Hierarchy h(text, max_chars, overlap, word_snap);
  if (!separators) {
    h.add_level(LevelKind::Heading);
    h.add_level(LevelKind::Paragraph);
    h.add_level(LevelKind::Sentence);
    h.add_level(LevelKind::Word);
  } else {
    bool heading = false, defaults = false;
    std::unordered_set<std::string> seen;
    for (const auto& entry : *separators) {
      if (!entry) {
        // A null entry stands for the four default levels, and only the first one counts.
        if (defaults) continue;
        defaults = true;
        // A heading level is added once, at its earliest place. "---", null, "heading" gives
        // literal, heading, paragraph, sentence, word.
        if (!heading) h.add_level(LevelKind::Heading);
        heading = true;
        h.add_level(LevelKind::Paragraph);
        h.add_level(LevelKind::Sentence);
        h.add_level(LevelKind::Word);
      } else if (*entry == "heading") {
        if (!heading) h.add_level(LevelKind::Heading);
        heading = true;
      } else if (entry->empty()) {
      } else if (seen.insert(*entry).second) {
        h.add_level(LevelKind::Literal, *entry);
      }
    }
  }
  return h.run();
}

}  // namespace krel
