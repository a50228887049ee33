#pragma once
// Hand-made painted paths for the drawn-table tests: stroked lines, filled
// and stroked rectangles, and ruled lattices.
#include <algorithm>
#include <string>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim::testing {

// A stroked straight line (one move, one line).
inline ExtractedPath line_path(float x0, float y0, float x1, float y1, float stroke = 1.0F) {
  ExtractedPath p;
  p.operations = {{PathSegment::Kind::MoveTo, {x0, y0, 0, 0, 0, 0}}, {PathSegment::Kind::LineTo, {x1, y1, 0, 0, 0, 0}}};
  p.bbox = {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
  p.stroke_color = Rgb{0, 0, 0};
  p.stroke_width = stroke;
  return p;
}

inline ExtractedPath hline(float y, float x0, float x1) { return line_path(x0, y, x1, y); }
inline ExtractedPath vline(float x, float y0, float y1) { return line_path(x, y0, x, y1); }

// A filled rectangle (one re segment), or a stroked one.
inline ExtractedPath box_path(float x, float y, float w, float h, bool stroked = false) {
  ExtractedPath p;
  p.operations = {{PathSegment::Kind::Rectangle, {x, y, w, h, 0, 0}}};
  p.bbox = {x, y, w, h};
  if (stroked)
    p.stroke_color = Rgb{0, 0, 0};
  else
    p.fill_color = Rgb{0, 0, 0};
  return p;
}

// Lines at every x (from ys.front() to ys.back()) and every y.
inline std::vector<ExtractedPath> lattice(const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<ExtractedPath> out;
  for (float y : ys) out.push_back(hline(y, xs.front(), xs.back()));
  for (float x : xs) out.push_back(vline(x, ys.front(), ys.back()));
  return out;
}

// A span of `text` centred at (cx, cy), 6 pt per character wide, 10 high.
inline TextSpan centred(std::string text, float cx, float cy) {
  TextSpan s;
  const float w = 6.0F * static_cast<float>(std::max<std::size_t>(1, text.size()));
  s.text = std::move(text);
  s.bbox = {cx - w / 2, cy - 5, w, 10};
  s.font_size = 10;
  return s;
}

// One word per cell of the lattice, centred, named r{row}c{col} (rows from
// the top).
inline std::vector<TextSpan> words_in(const std::vector<float>& xs, const std::vector<float>& ys) {
  std::vector<TextSpan> out;
  for (std::size_t r = 0; r + 1 < ys.size(); ++r)
    for (std::size_t c = 0; c + 1 < xs.size(); ++c)
      out.push_back(centred("r" + std::to_string(r) + "c" + std::to_string(c), (xs[c] + xs[c + 1]) / 2,
                            (ys[ys.size() - 1 - r] + ys[ys.size() - 2 - r]) / 2));
  return out;
}

inline std::vector<std::vector<std::string>> texts_of(const ExtractedTable& t) {
  std::vector<std::vector<std::string>> out;
  for (const TableRow& row : t.rows) {
    out.emplace_back();
    for (const TableCell& c : row.cells) out.back().push_back(c.text);
  }
  return out;
}

}  // namespace pdf_kolim::testing
