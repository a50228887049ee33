// Times the Markdown conversion of synthetic ordered pages (prose, list
// items, headings, a footnote and one table). Prints "<spans> <seconds>"
// per page size, the best of the given number of rounds. With "dump" in
// place of the rounds it prints each page's Markdown instead, so that a
// change to the converter can be checked against the old output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"
#include "pipeline/converters/markdown_converter.h"

namespace {

using pdf_kolim::OrderedSpan;

// The width is an estimate of half the font size per byte of text, not a measured advance: "the
// results" has 11 bytes, so at size 10 its box is 55 wide. A bullet is three bytes in UTF-8 and
// gets 15.
OrderedSpan span(std::string text, float x, float y, float size, std::uint64_t order, bool bold = false) {
  pdf_kolim::TextSpan t;
  // The box has to be set before the next line moves the text away, since its width reads
  // text.size().
  t.bbox = {x, y, 0.5F * size * static_cast<float>(text.size()), size};
  t.text = std::move(text);
  t.font_size = size;
  t.font_name = "Body";
  t.font_weight = bold ? pdf_kolim::FontWeight::Bold : pdf_kolim::FontWeight::Normal;
  return pdf_kolim::make_ordered_span(std::move(t), order, pdf_kolim::OrderSource::XYCut);
}

std::vector<OrderedSpan> make_page(std::size_t count, bench::Lcg& rng) {
  static const char* words[] = {"the", "results", "of", "measured", "values", "show", "a", "steady", "rise", "over"};
  std::vector<OrderedSpan> spans;
  float y = 10000;
  std::size_t line = 0;
  // Two places are held back for the reference and footnote added after the loop. A list item adds
  // two spans at once, so a page can end one span above count, which is why main reports
  // spans.size().
  while (spans.size() + 2 < count) {
    const std::size_t o = spans.size();
    if (line % 40 == 0) {
      spans.push_back(span("Section Heading " + std::to_string(line / 40), 72, y, 18, o, true));
      y -= 30;
    } else if (line % 10 == 5) {
      spans.push_back(span("\xE2\x80\xA2", 72, y, 10, o));
      spans.push_back(span("list item text here", 80, y, 10, o + 1));
      y -= 14;
    } else {
      float x = 72;
      for (int k = 0; k < 5 && spans.size() + 2 < count; ++k) {
        std::string text = words[rng.next() % 10];
        text += ' ';
        text += words[rng.next() % 10];
        spans.push_back(span(text, x, y, 10, spans.size()));
        // This repeats the width formula of span() for size 10 and adds a gap of 3, so the two
        // have to change together. After "the results" at x 72 the next span starts at 72 + 55 + 3
        // = 130.
        x += 0.5F * 10 * static_cast<float>(text.size()) + 3;
      }
      y -= 14;
    }
    ++line;
  }
  // After a prose line y has already dropped by 14, so y + 16 sets the small "1" 2 units above
  // that line.
  spans.push_back(span("1", 400, y + 16, 6, spans.size()));  // reference after the last prose line
  spans.push_back(span("1. A footnote at the bottom of the page.", 72, -400, 8, spans.size()));
  return spans;
}

pdf_kolim::ExtractedTable make_table() {
  pdf_kolim::ExtractedTable table;
  table.col_count = 3;
  table.has_header = true;
  table.bbox = pdf_kolim::Rect{72, -300, 300, 80};
  for (int r = 0; r < 5; ++r) {
    pdf_kolim::TableRow row;
    row.is_header = r == 0;
    for (int c = 0; c < 3; ++c) {
      pdf_kolim::TableCell cell;
      // Body cells encode their position, so row 2, column 1 reads "21".
      cell.text = r == 0 ? "Column " + std::to_string(c) : std::to_string(r * 10 + c);
      cell.is_header = row.is_header;
      row.cells.push_back(cell);
    }
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dump = argc > 1 && std::string_view(argv[1]) == "dump";
  const int rounds = argc > 1 && !dump ? std::max(1, std::atoi(argv[1])) : 5;
  // One generator feeds both page sizes in turn, so a change to the draws for the 300-span page
  // also changes the words of the 5000-span page.
  bench::Lcg rng;
  const std::vector<pdf_kolim::ExtractedTable> tables{make_table()};
  const pdf_kolim::MarkdownConverter converter;
  const pdf_kolim::ConverterOptions options;
  for (const std::size_t count : {300UL, 5000UL}) {
    const auto spans = make_page(count, rng);
    if (dump) {
      const std::string markdown = *converter.convert(spans, tables, options);
      std::printf("== %zu spans\n%s\n", spans.size(), markdown.c_str());
      continue;
    }
    // The repetitions keep the work of a round similar: 200 x 300 is 60,000 spans and 10 x 5000 is
    // 50,000.
    const int reps = count <= 300 ? 200 : 10;
    double best = 1e30;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
      const double start = bench::now();
      for (int i = 0; i < reps; ++i) bytes += converter.convert(spans, tables, options)->size();
      best = std::min(best, (bench::now() - start) / reps);
    }
    // The third figure is the Markdown size of one conversion, as bytes was summed over all rounds
    // and repetitions.
    std::printf("%zu %.9f %zu\n", spans.size(), best, bytes / (static_cast<std::size_t>(rounds) * reps));
  }
  return 0;
}
