/*
 * Turns parsed DrawingML chart and diagram parts into document blocks. A chart becomes an optional
 * bold title paragraph followed by a table with one row per category and one column per series; a
 * diagram becomes a flat bullet list. Text is cleaned before it enters a block, and chart title
 * and axis title share one extraction routine.
 */
#include "shared/officeart/chart_text.h"

#include "dovrel/limits.h"
#include "model/table_builder.h"
#include "platform/log.h"
#include "shared/text_clean.h"
#include "shared/white_space.h"

namespace dovrel {
namespace {

constexpr std::string_view kTarget = "dovrel::shared::officeart";
constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kDiagramNs = "http://schemas.openxmlformats.org/drawingml/2006/diagram";

// True for empty text as well as for text holding nothing but white space.
bool blank(std::string_view text) {
  bool any = false;
  for_each_white_space_piece(text, [&](std::string_view) { any = true; });
  return !any;
}

Block plain_paragraph(std::string text, bool bold = false) {
  Text t;
  t.text = std::move(text);
  t.bold = bold;
  return Paragraph{{Inline(std::move(t))}};
}

struct ChartSeries {
  std::string name;
  std::vector<std::string> categories;
  std::vector<std::string> values;
};

}  // namespace

// Paragraphs of rich text win, and blank ones add no separator: "Sales", " " and "2020" give
// "Sales 2020". Only when none has text is the first cached value used. The result is not cleaned
// here; callers do that.
std::string chart_title_text(const XmlElement& title) {
  std::string joined;
  bool kept = false;
  for (const XmlElement& p : title.descendants_named(kMainNs, "p")) {
    std::string text = p.text_content();
    if (blank(text)) continue;
    if (kept) joined += ' ';
    joined += text;
    kept = true;
  }
  if (kept) return joined;
  const XmlElement* cached = title.find_descendant(kChartNs, "v");
  return cached ? cached->text_content() : std::string();
}

// Values keep document order and blank ones stay in the list, because the table pairs categories
// with values by position.
std::vector<std::string> chart_point_values(const XmlElement& element) {
  std::vector<std::string> out;
  for (const XmlElement& v : element.descendants_named(kChartNs, "v")) out.push_back(clean_text(v.text_content()));
  return out;
}

std::vector<Block> drawingml_chart_text(const XmlElement& root) {
  std::vector<Block> out;
  if (const XmlElement* title = root.find_descendant(kChartNs, "title")) {
    std::string text = clean_text(chart_title_text(*title));
    if (!blank(text)) out.push_back(plain_paragraph(std::move(text), true));
  }

  std::vector<ChartSeries> series;
  for (const XmlElement& ser : root.descendants_named(kChartNs, "ser")) {
    ChartSeries s;
    if (const XmlElement* tx = ser.child(kChartNs, "tx"))
      if (const XmlElement* v = tx->find_descendant(kChartNs, "v")) s.name = clean_text(v->text_content());
    if (const XmlElement* cat = ser.child(kChartNs, "cat")) s.categories = chart_point_values(*cat);
    if (const XmlElement* val = ser.child(kChartNs, "val")) s.values = chart_point_values(*val);
    series.push_back(std::move(s));
  }
  // Points into `series`, so it is taken only after the last push_back, which could move the
  // elements. The first series that has categories supplies the row labels for all of them.
  const std::vector<std::string>* categories = nullptr;
  for (const ChartSeries& s : series)
    if (!s.categories.empty()) {
      categories = &s.categories;
      break;
    }
  // Without categories there are no rows to build, so at most the title is returned.
  if (series.empty() || !categories) return out;

  using Cell = std::vector<Block>;
  std::vector<std::vector<Cell>> rows;
  std::vector<Cell> header;
  std::string axis_title;
  if (const XmlElement* axis = root.find_descendant(kChartNs, "catAx"))
    if (const XmlElement* title = axis->child(kChartNs, "title")) axis_title = clean_text(chart_title_text(*title));
  // The corner cell is added even when the axis has no title, keeping the series names above their
  // own columns.
  header.push_back({plain_paragraph(std::move(axis_title))});
  for (const ChartSeries& s : series) header.push_back({plain_paragraph(s.name)});
  rows.push_back(std::move(header));
  const std::uint64_t width = series.size() + 1;
  for (std::size_t k = 0; k < categories->size(); ++k) {
    // Series times categories can be far more cells than the part has
    // nodes; the rows past the grid budget are left out.
    if ((k + 2) * width > limits::kMaxExpansion.value) {
      LOG_WARN(kTarget, "chart table cut at {} rows: more cells than {} allows", k, limits::kMaxExpansion.name);
      break;
    }
    std::vector<Cell> row;
    row.push_back({plain_paragraph((*categories)[k])});
    // A series with fewer values than categories gets blank cells, so every row has the same
    // width; values beyond the last category are not shown.
    for (const ChartSeries& s : series) row.push_back({plain_paragraph(k < s.values.size() ? s.values[k] : "")});
    rows.push_back(std::move(row));
  }
  out.emplace_back(table_from_plain_rows(std::move(rows), 1));
  return out;
}

std::vector<Block> drawingml_diagram_text(const XmlElement& root) {
  std::vector<ListItem> items;
  for (const XmlElement& pt : root.descendants_named(kDiagramNs, "pt")) {
    // Points without a text body of their own, or with a blank one, give no item. Nesting between
    // points is not read, so all items share one level in document order.
    const XmlElement* t = pt.child(kDiagramNs, "t");
    if (!t) continue;
    std::string text = clean_text(t->text_content());
    if (blank(text)) continue;
    items.push_back(ListItem{{plain_paragraph(std::move(text))}, std::nullopt});
  }
  std::vector<Block> out;
  // No list is emitted when no point has text, leaving the result empty.
  if (!items.empty()) out.emplace_back(List{std::move(items), 1, ListKind::Bullet});
  return out;
}

}  // namespace dovrel
