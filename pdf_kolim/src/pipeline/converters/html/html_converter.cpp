/*
 * Turns the spans of a page into HTML in one forward pass over pointers sorted by `order`.
 * HtmlWriter::step routes a span to a table, the pending heading, the open list or the open
 * paragraph. Text gathers in buffers and moves to `out_` when a span of another kind, a large gap
 * or the end of input flushes them, so the order of the flush calls is the order of the output.
 * The previous span's position decides where spaces, line changes and marker-led items fall. A
 * hyphen pass over the finished string comes last, if asked for.
 */
#include "pipeline/converters/html/html_converter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/row_plain_texts.h"
#include "layout/row_text_tests.h"
#include "pipeline/converters/converter_text.h"
#include "pipeline/converters/html/heading_rule.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/html/span_markup.h"
#include "pipeline/converters/html/table_html.h"
#include "pipeline/converters/list_markers.h"
#include "pipeline/converters/span_tests.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

using platform::unicode::trim_white_space;
using platform::unicode::trim_white_space_start;

constexpr std::string_view kSoftHyphen = "\u00AD";

bool is_letter(char32_t c) {
  // Setting bit 0x20 folds ASCII capitals onto small letters ('A' 0x41 becomes 0x61); the 0x80
  // bound keeps other characters out of this shortcut.
  return (c < 0x80 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) || platform::unicode::is_alphabetic(c);
}

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && platform::unicode::is_white_space(platform::utf8::first_code_point(text));
}

// Role 0 is the heading role read by heading_level, so it is no list role; 255 is excluded too.
bool has_list_role(const OrderedSpan& s) { return s.struct_role[0] >= 1 && s.struct_role[0] <= 254; }

// 'A.': one letter and a full stop, an initial that the next span follows.
bool is_initial(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.size() < 2 || t.back() != '.') return false;
  const std::string_view head = t.substr(0, t.size() - 1);
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(head, pos);
  // One decode must use up the whole head: "A." passes, while "AB." stops at position 1 of 2 and
  // fails.
  return pos == head.size() && is_letter(c);
}

// The buffer ends in a letter and a soft hyphen.
bool ends_with_letter_soft_hyphen(const std::string& buffer) {
  if (!std::string_view(buffer).ends_with(kSoftHyphen)) return false;
  const std::string_view head = std::string_view(buffer).substr(0, buffer.size() - kSoftHyphen.size());
  return !head.empty() && is_letter(platform::utf8::last_code_point(head));
}

// The text after a list marker: after the first "." or ")" for a numbered
// marker, after the first character for a bullet; trimmed at the start.
std::string_view strip_marker(std::string_view text, bool numbered, bool bullet) {
  const std::string_view t = trim_white_space_start(text);
  if (numbered) {
    // Cuts at the first closing character, so "12) Pay" gives "Pay".
    const std::size_t cut = t.find_first_of(".)");
    return cut == std::string_view::npos ? t : trim_white_space_start(t.substr(cut + 1));
  }
  if (bullet) {
    std::size_t pos = 0;
    platform::utf8::next_code_point(t, pos);
    return trim_white_space_start(t.substr(pos));
  }
  // Returns `text` itself, untrimmed: escape_span_text recognises a whole span by pointer and
  // length and then needs no copy.
  return text;
}

// Serves for one run: `out_` is moved away and `emitted_` stays set. It holds pointers to the
// spans and a view of the tables, so both must outlive it. Between steps at most one of heading,
// list and paragraph is pending, because the handler of one kind first flushes the others.
class HtmlWriter {
 public:
  HtmlWriter(std::span<const ExtractedTable> tables, float gap_ratio, bool detect_headings)
      : tables_(tables),
        table_lookup_(tables),
        gap_ratio_(gap_ratio),
        detect_headings_(detect_headings),
        emitted_(tables.size(), false),
        members_(tables.size()) {}

  std::string run(std::span<const OrderedSpan> spans) {
    std::vector<const OrderedSpan*> ordered;
    ordered.reserve(spans.size());
    for (const OrderedSpan& s : spans) ordered.push_back(&s);
    // Sorting pointers leaves the caller's spans in place, and the stable sort keeps input order
    // for equal `order` values.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const OrderedSpan* a, const OrderedSpan* b) { return a->order < b->order; });
    // Must be set before the first step, since the size rule in heading_level measures against it.
    body_size_ = estimate_body_font_size(ordered, detect_headings_);
    out_.reserve(spans.size() * 48);

    for (const OrderedSpan* el : ordered) step(*el);
    flush_heading();
    close_list();
    write_orphans();
    for (std::size_t k = 0; k < tables_.size(); ++k) {
      if (emitted_[k] || tables_[k].rows.empty()) continue;
      // A paragraph still open precedes the remaining tables in reading order, so it is written
      // before the first of them.
      if (para_open_ && !para_.empty()) {
        write_paragraph();
        para_open_ = false;
      }
      out_ += render_table_html(tables_[k]);
    }
    if (para_open_ && !para_.empty()) write_paragraph();
    // `out_` is a member, so without the explicit move the return would copy it.
    return std::move(out_);
  }

 private:
  void step(const OrderedSpan& el) {
    if (!tables_.empty()) {
      // The first span inside a table writes the whole table; later ones are just collected, so
      // that write_orphans can look for text the table lost.
      if (const auto k = table_lookup_.find(el.span)) {
        if (!emitted_[*k]) {
          flush_heading();
          close_list();
          flush_paragraph();
          out_ += render_table_html(tables_[*k]);
          emitted_[*k] = true;
          // Forgets the span before the table, so the next one is not measured against it for
          // gaps, spaces or line changes.
          prev_ = nullptr;
          prev_in_list_ = false;
        }
        members_[*k].push_back(&el);
        return;
      }
    }
    if (const auto level = heading_level(el)) {
      heading(el, *level);
      return;
    }
    flush_heading();
    const std::string_view text = el.span.text;
    const ListMarker om = parse_list_marker(trim_white_space_start(text));
    const bool bullet = starts_with_bullet(text);
    const bool marker = is_bullet_only(text) || om.is_marker || bullet;
    bool list_item;
    if (!prev_) {
      list_item = marker || has_list_role(el);
    } else {
      // A marker opens an item after another span only on a new line, at least half a font size
      // away: 6 units at size 12. "1. " in the middle of a line stays paragraph text. A list role
      // needs no such move.
      const bool moved = std::fabs(el.span.bbox.y - prev_->span.bbox.y) >= 0.5F * el.span.font_size;
      list_item = (marker && moved) || has_list_role(el);
    }
    if (list_item) {
      item(el, marker, om.is_marker, bullet);
    } else {
      paragraph(el);
    }
  }

  std::optional<std::uint8_t> heading_level(const OrderedSpan& el) const {
    if (!detect_headings_) return std::nullopt;
    // A tagged heading skips the size rule. The clamp turns level 0 into 1 and 9 into 6, which
    // also keeps the level to one digit for flush_heading.
    if (el.struct_role[0] == 0) return static_cast<std::uint8_t>(std::clamp<int>(el.struct_role[1], 1, 6));
    return html_heading_level(el.span.text, el.span.font_size, el.span.font_weight, body_size_);
  }

  void heading(const OrderedSpan& el, std::uint8_t level) {
    close_list();
    flush_paragraph();
    std::string e = escape_span_text(el, el.span.text);
    // Consecutive heading spans of the same level join into one element, so a title over two lines
    // gives a single heading.
    if (!heading_ || heading_level_ != level) {
      flush_heading();
      heading_ = std::move(e);
      heading_level_ = level;
    } else {
      bool separate = false;
      if (prev_) {
        const float dy = el.span.bbox.y - prev_->span.bbox.y;
        // On one line the distance between the spans decides; a line change separates them. The
        // `dy != 0` test matters at font size 0, where equal positions also land in this branch.
        separate = std::fabs(dy) < 0.5F * el.span.font_size ? needs_space_between_spans(prev_->span, el.span)
                                                            : dy != 0;
      }
      if (separate && !heading_->empty() && heading_->back() != ' ' && !starts_with_white_space(el.span.text))
        heading_->push_back(' ');
      *heading_ += e;
    }
    prev_ = &el;
    prev_in_list_ = false;
  }

  void item(const OrderedSpan& el, bool marker, bool numbered, bool bullet) {
    flush_paragraph();
    if (!list_tag_) {
      // The first item fixes the tag; it holds until close_list, even if later markers are of the
      // other kind.
      list_tag_ = numbered ? "ol" : "ul";
      out_ += '<';
      out_ += *list_tag_;
      out_ += ">\n";
    }
    const bool other_item = el.struct_element && prev_list_id_ && *el.struct_element != *prev_list_id_;
    // A span with no marker continues the current item unless its structure element differs from
    // the previous one. For the first item the buffer is empty and write_item writes nothing.
    if (marker || !prev_in_list_ || other_item) write_item();
    const std::string_view stripped = strip_marker(el.span.text, numbered, !numbered && bullet);
    // A span holding just its marker adds no text, but the item it started is filled by the list
    // spans that follow.
    if (!trim_white_space(stripped).empty()) {
      if (!item_.empty() && item_.back() != ' ') item_.push_back(' ');
      item_ += format_span_inline(el, stripped);
    }
    prev_ = &el;
    prev_in_list_ = true;
    prev_list_id_ = el.struct_element;
  }

  void paragraph(const OrderedSpan& el) {
    close_list();
    prev_list_id_ = el.struct_element;
    const TextSpan& s = el.span;
    if (prev_) {
      const TextSpan& p = prev_->span;
      const float dy = p.bbox.y - s.bbox.y;
      const float m = std::fmax(s.font_size, p.font_size);
      // The larger of the two sizes sets the limit, in either direction: sizes 12 and 10 with a
      // ratio of 1.5 break the paragraph at a jump above 18.
      if (std::fabs(dy) > m * gap_ratio_ && para_open_ && !para_.empty()) write_paragraph();
      para_open_ = true;
      const float x = std::fmax(m, 6.0F);
      // A soft hyphen is dropped only for a real line wrap: the new span starts well left of the
      // previous right edge and 0.6 to 1.6 sizes lower, 7.2 to 19.2 units at size 12. "exam" and
      // "ple" then meet without hyphen or space.
      const bool soft_join = ends_with_letter_soft_hyphen(para_) && !s.text.empty() &&
                             is_letter(platform::utf8::first_code_point(s.text)) &&
                             s.bbox.x - (p.bbox.x + p.bbox.width) < -x && 0.6F * x <= dy && dy <= 1.6F * x;
      if (soft_join) {
        para_.resize(para_.size() - kSoftHyphen.size());
      } else {
        const float d = s.bbox.y - p.bbox.y;
        const float h = 0.5F * s.font_size;
        const bool text_starts_blank = s.text.starts_with(' ');
        if (d != 0 && std::fabs(d) >= h) {
          // joined_line_end_hyphen must stay last in this condition, because it may remove the
          // hyphen from `para_`; the earlier tests keep it from running when no space is due
          // anyway.
          if (!para_.empty() && para_.back() != '\n' && para_.back() != ' ' && !text_starts_blank &&
              !joined_line_end_hyphen(s.text))
            para_.push_back(' ');
        } else if (std::fabs(d) < h && !para_.empty() && para_.back() != ' ' && !text_starts_blank) {
          // Spans on one line join directly unless one of these tests asks for a space.
          if (is_initial(p.text) || needs_space_between_spans(p, s) || is_superscript_reference(p, s))
            para_.push_back(' ');
        }
      }
    } else {
      para_open_ = true;
    }
    para_ += format_span_inline(el, s.text);
    prev_ = &el;
    prev_in_list_ = false;
  }

  // A paragraph line ending in a letter and "-" before a line starting
  // with a letter: the lines are one paragraph line in the output, so the
  // line-end hyphen pass never sees the break: it is decided here by the
  // same rules. A joined break loses its hyphen, a kept one ('self-' over
  // 'esteem') keeps it; neither takes a space. True when the line change
  // needs no space.
  bool joined_line_end_hyphen(std::string_view next) {
    if (para_.empty() || para_.back() != '-' || next.empty()) return false;
    if (!is_letter(platform::utf8::first_code_point(next))) return false;
    // `para_` already holds markup, so the last word starts after a space or the end of a tag:
    // "<em>big</em> self-" gives "self-".
    const std::size_t space = para_.find_last_of(" >");
    const std::string_view tail =
        std::string_view(para_).substr(space == std::string::npos ? 0 : space + 1);
    if (!ends_with_letter_hyphen(tail)) return false;
    // Only the flag of the pair is used; the caller appends the next text itself, so removing the
    // hyphen completes the join.
    if (join_hyphenated_pair(tail, next, HyphenationConfig{2, true}).second) para_.pop_back();
    return true;
  }

  void flush_heading() {
    if (!heading_) return;
    // `t` views the buffer, which is therefore reset after the append. A blank heading leaves no
    // tags behind.
    const std::string_view t = trim_white_space(*heading_);
    if (!t.empty()) {
      const char digit = static_cast<char>('0' + heading_level_);
      out_ += "<h";
      out_ += digit;
      out_ += '>';
      out_ += t;
      out_ += "</h";
      out_ += digit;
      out_ += ">\n";
    }
    heading_.reset();
  }

  void write_item() {
    const std::string_view t = trim_white_space(item_);
    if (!t.empty()) {
      out_ += "<li>";
      out_ += t;
      out_ += "</li>\n";
    }
    item_.clear();
  }

  void close_list() {
    if (!list_tag_) return;
    // The last item is still in its buffer and has to go out before the closing tag.
    write_item();
    out_ += "</";
    out_ += *list_tag_;
    out_ += ">\n";
    list_tag_.reset();
  }

  // Writes a non-empty buffer as one paragraph and empties it.
  void write_paragraph() {
    out_ += "<p>";
    out_ += trim_white_space(para_);
    out_ += "</p>\n";
    para_.clear();
  }

  void flush_paragraph() {
    if (para_open_ && !para_.empty()) write_paragraph();
    para_.clear();
    para_open_ = false;
  }

  // Spans inside a table's area whose text the table lost, as one
  // paragraph per table.
  void write_orphans() {
    for (std::size_t k = 0; k < tables_.size(); ++k) {
      if (!emitted_[k] || members_[k].empty()) continue;
      std::vector<std::string> rows = row_plain_texts(tables_[k].rows);
      // Both sides are compared without regard to spacing, so a span is not taken for lost merely
      // because the table spaced its text differently.
      for (std::string& row : rows) row = remove_whitespace(row);
      std::vector<const OrderedSpan*> orphans;
      for (const OrderedSpan* m : members_[k])
        if (text_missing_from_rows(m->span, rows)) orphans.push_back(m);
      std::stable_sort(orphans.begin(), orphans.end(),
                       [](const OrderedSpan* a, const OrderedSpan* b) { return a->order < b->order; });
      std::string joined;
      for (const OrderedSpan* o : orphans) {
        if (!joined.empty()) joined.push_back(' ');
        // Orphans are escaped but get no emphasis or link markup.
        append_html_escaped(joined, trim_white_space(o->span.text));
      }
      if (!joined.empty()) out_ += "<p>" + joined + "</p>\n";
    }
  }

  std::span<const ExtractedTable> tables_;
  TableLookup table_lookup_;
  float gap_ratio_;
  bool detect_headings_;
  float body_size_ = 12.0F;
  // Runs parallel to `members_`, both indexed by table; a set flag means the table is already in
  // `out_`.
  std::vector<bool> emitted_;
  std::vector<std::vector<const OrderedSpan*>> members_;

  std::string out_;
  std::optional<std::string> heading_;
  std::uint8_t heading_level_ = 1;
  bool para_open_ = false;
  // Escaped HTML, not plain text: tests on its end may meet a closing tag instead of the span's
  // last character.
  std::string para_;
  std::optional<std::string_view> list_tag_;
  std::string item_;
  // Last span handled outside a table; null at the start and right after a table is written.
  const OrderedSpan* prev_ = nullptr;
  bool prev_in_list_ = false;
  std::optional<std::uint32_t> prev_list_id_;
};

}  // namespace

std::string render_html(std::span<const OrderedSpan> spans, std::span<const ExtractedTable> tables,
                        float paragraph_gap_ratio, bool detect_headings, bool join_hyphens) {
  if (spans.empty() && tables.empty()) return {};
  std::string html = HtmlWriter(tables, paragraph_gap_ratio, detect_headings).run(spans);
  // Line ends inside a paragraph were settled while it was built, with the same settings as this
  // pass.
  if (join_hyphens) return join_hyphenated_lines(html, HyphenationConfig{2, true});
  return html;
}

}  // namespace pdf_kolim
