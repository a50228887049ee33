/*
 * Turns the spans and tables of a page into one string. The spans are sorted by their order
 * number, column runs are rewritten into rows, and the remaining positions are put in line order.
 * One walk then appends text and separators, replaces spans that belong to a table by that table's
 * text, and records where each free text starts. Those offsets place table members missing from
 * the table text; leftover tables and the line-joining passes follow, because they change the text
 * the offsets refer to.
 */
#include "pipeline/converters/plain_text/plain_text_converter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "pipeline/converters/label_value_lines.h"
#include "pipeline/converters/plain_text/column_runs.h"
#include "pipeline/converters/plain_text/line_groups.h"
#include "pipeline/converters/plain_text/orphan_lines.h"
#include "pipeline/converters/span_tests.h"
#include "platform/unicode_props.h"
#include "structure/table_extractor.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

// A non-empty output that does not end in a blank line gets one.
void end_with_blank_line(std::string& out) {
  // "abc" gets two line feeds, "abc\n" gets one.
  if (out.empty() || out.ends_with("\n\n")) return;
  if (!out.ends_with('\n')) out.push_back('\n');
  out.push_back('\n');
}

// Per-table state of the walk; `members` collects the spans the table took, to be checked against
// `text` afterwards.
struct TableSlot {
  std::string text;
  bool emitted = false;
  std::vector<const OrderedSpan*> members;
};

// The separator between the previous element `p` and `e`.
std::string_view separator(const std::string& out, const OrderedSpan& p, const OrderedSpan& e, bool reflowed,
                           float paragraph_gap_ratio) {
  const TextSpan& a = p.span;
  const TextSpan& b = e.span;
  const float dy = std::fabs(b.bbox.y - a.bbox.y);
  const float half = half_line(e);
  // Rows built from column runs put different groups side by side, so a group change means a
  // paragraph only outside them.
  if (!reflowed && dy >= half && p.group && e.group && *p.group != *e.group) return "\n\n";
  if (dy > std::fmax(b.font_size, a.font_size) * paragraph_gap_ratio) return "\n\n";
  if (dy < half) {
    if (out.ends_with(' ') || b.text.starts_with(' ')) return "";
    if (reflowed || needs_space_between_spans(a, b) || dy > 2.0F) return " ";
    return "";
  }
  // With 12 pt text and a ratio of 1.5, a step of 6 to 18 within one group is a wrapped line and
  // becomes a space; in reflowed rows it stays a line break.
  return reflowed ? "\n" : " ";
}

}  // namespace

PdfResult<std::string> render_plain_text(std::span<const OrderedSpan> spans, std::span<const ExtractedTable> tables,
                                         float paragraph_gap_ratio, bool join_hyphens) {
  if (spans.empty() && tables.empty()) return std::string();

  std::vector<const OrderedSpan*> seq;
  seq.reserve(spans.size());
  for (const OrderedSpan& s : spans) seq.push_back(&s);
  std::stable_sort(seq.begin(), seq.end(), [](const OrderedSpan* a, const OrderedSpan* b) { return a->order < b->order; });

  std::vector<bool> reflowed(seq.size(), false);
  const std::vector<GroupRun> runs = find_group_runs(seq);
  const std::vector<RunRewrite> rewrites = find_run_rewrites(seq, runs);
  // `runs` and `rewrites` index `seq` as it stands, so nothing may reorder it before this call.
  // The marks set here make order_by_lines leave the rows alone.
  if (auto applied = apply_run_rewrites(seq, runs, rewrites, reflowed); !applied) return std::unexpected(applied.error());
  order_by_lines(seq, reflowed);

  std::vector<TableSlot> slots(tables.size());
  for (std::size_t k = 0; k < tables.size(); ++k) slots[k].text = render_table_text(tables[k]);

  const TableLookup table_lookup(tables);
  std::string out;
  std::vector<TextStart> starts;
  const OrderedSpan* prev = nullptr;
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const OrderedSpan& e = *seq[i];
    if (!tables.empty()) {
      if (const auto k = table_lookup.find(e.span)) {
        TableSlot& slot = slots[*k];
        if (!slot.emitted) {
          end_with_blank_line(out);
          out += slot.text;
          slot.emitted = true;
          // The next free span gets no separator, so a break after the table has to come from the
          // table's own text.
          prev = nullptr;
        }
        slot.members.push_back(&e);
        continue;
      }
    }
    if (prev != nullptr) out += separator(out, *prev, e, reflowed[i], paragraph_gap_ratio);
    starts.push_back({out.size(), e.span.bbox.y});
    out += e.span.text;
    prev = &e;
  }

  std::vector<const OrderedSpan*> orphans;
  for (const TableSlot& slot : slots) {
    if (!slot.emitted) continue;
    for (const OrderedSpan* m : slot.members) {
      const std::string_view t = platform::unicode::trim_white_space(m->span.text);
      // A plain substring search decides: "12" counts as present when the table text holds "3125".
      if (!t.empty() && slot.text.find(t) == std::string::npos) orphans.push_back(m);
    }
  }
  // Runs before the leftover tables are appended, so a line that belongs at the end of the text
  // lands ahead of them.
  insert_orphan_lines(out, starts, std::move(orphans));

  for (std::size_t k = 0; k < tables.size(); ++k) {
    if (slots[k].emitted || tables[k].rows.empty()) continue;
    end_with_blank_line(out);
    out += slots[k].text;
  }
  if (!out.ends_with('\n')) out.push_back('\n');
  out = join_label_value_lines(out);
  if (join_hyphens) out = join_hyphenated_lines(out, HyphenationConfig{2, true});
  return out;
}

}  // namespace pdf_kolim
