// A page's words: its ordered spans cut into characters, characters
// clustered into words within each span, white space dropped, then
// fragments of one word drawn as separate spans joined again.
#include <cmath>
#include <utility>

#include "document/spans/region_match.h"
#include "layout/clustering.h"
#include "layout/span_words.h"
#include "layout/page_layout_stats.h"
#include "layout/split_words.h"
#include "layout/text_blocks.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/words.h"
#include "pipeline/page_order.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

bool is_rtl_char(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool has_rtl(const Word& w) {
  for (const TextChar& c : w.chars) {
    if (is_rtl_char(c.ch)) return true;
  }
  return false;
}

struct RawWord {
  Word word;
  std::size_t first = 0;  // smallest and largest character index taken
  std::size_t last = 0;
  bool attached = false;
  bool hard_start = false;
  bool isolated = false;
  bool rtl = false;  // holds a right-to-left character
};

Rect page_rect(PdfDocument& doc, std::uint64_t index) {
  auto box = doc.page_media_box(index);
  if (!box) return {0, 0, 612, 792};
  Rect r{(*box)[0], (*box)[1], (*box)[2] - (*box)[0], (*box)[3] - (*box)[1]};
  if (r.width < 0) r.x += r.width, r.width = -r.width;
  if (r.height < 0) r.y += r.height, r.height = -r.height;
  return r;
}

}  // namespace

PdfResult<PageWords> words_from_spans(std::span<const TextSpan> spans, const Rect& page) {
  PageWords result;
  if (spans.empty()) return result;

  std::vector<TextChar> chars;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ranges.reserve(spans.size());
  for (const TextSpan& span : spans) {
    const std::size_t start = chars.size();
    std::vector<TextChar> cut = split_words(span);
    chars.insert(chars.end(), std::make_move_iterator(cut.begin()), std::make_move_iterator(cut.end()));
    ranges.emplace_back(start, chars.size());
  }
  if (chars.empty()) return result;
  auto stats = analyze_page_layout(chars, page);
  if (!stats) return std::unexpected(std::move(stats.error()));
  const float gap = 0.3f * stats->median_char_width;

  std::vector<RawWord> raws;
  for (std::size_t si = 0; si < spans.size(); ++si) {
    const TextSpan& span = spans[si];
    const auto [start, end] = ranges[si];
    if (start == end) continue;
    // Each index lands in exactly one group, so characters are moved out.
    const std::span<TextChar> span_chars(chars.data() + start, end - start);
    const std::size_t first_raw = raws.size();
    for (const std::vector<std::size_t>& group : cluster_chars_into_words(span_chars, gap)) {
      std::vector<TextChar> current;
      current.reserve(group.size());
      std::size_t lo = 0, hi = 0;
      auto finish = [&] {
        if (current.empty()) return;
        RawWord raw;
        raw.word = text_block_from_chars(std::move(current));
        raw.word.sequence = span.sequence;
        raw.rtl = has_rtl(raw.word);
        raw.first = lo;
        raw.last = hi;
        raws.push_back(std::move(raw));
        current.clear();
      };
      for (std::size_t k : group) {
        if (platform::unicode::is_white_space(span_chars[k].ch)) {
          finish();
          continue;
        }
        if (current.empty()) lo = hi = k;
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        current.push_back(std::move(span_chars[k]));
      }
      finish();
    }
    if (span.rotation_degrees == 0.0f && span.wmode == 0) {
      for (std::size_t r = first_raw + 1; r < raws.size(); ++r) {
        raws[r].attached = raws[r].first == raws[r - 1].last + 1;
      }
    }
    if (span.split_boundary_before && raws.size() > first_raw) raws[first_raw].hard_start = true;
    if (span.rotation_degrees != 0.0f) {  // NaN included
      for (std::size_t r = first_raw; r < raws.size(); ++r) raws[r].isolated = true;
    }
  }

  std::vector<bool> word_rtl;
  for (std::size_t r = 0; r < raws.size(); ++r) {
    RawWord& raw = raws[r];
    const bool fresh = raw.isolated || (r > 0 && raws[r - 1].isolated) || raw.hard_start || result.words.empty();
    if (!fresh && continues_word(result.words.back(), word_rtl.back(), raw.word, raw.rtl)) {
      word_rtl.back() = word_rtl.back() || raw.rtl;
      merge_text_block(result.words.back(), std::move(raw.word));
      continue;
    }
    word_rtl.push_back(raw.rtl);
    result.attached.push_back(raw.attached);
    result.words.push_back(std::move(raw.word));
  }
  return result;
}

PdfResult<PageWords> PdfDocument::extract_words(std::uint64_t index) {
  auto ordered = page_order(*this, index, true);
  if (!ordered) return std::unexpected(std::move(ordered.error()));
  if (ordered->empty()) return PageWords{};
  std::vector<TextSpan> spans;
  spans.reserve(ordered->size());
  for (OrderedSpan& o : *ordered) spans.push_back(std::move(o.span));
  return words_from_spans(spans, page_rect(*this, index));
}

PdfResult<std::vector<Word>> PdfDocument::extract_words_in_rect(std::uint64_t index, const Rect& region,
                                                                 RegionMatch mode, float threshold) {
  auto page = extract_words(index);
  if (!page) return std::unexpected(std::move(page.error()));
  std::vector<Word> out;
  for (Word& w : page->words) {
    if (word_in_region(w, region, mode, threshold)) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace pdf_kolim
