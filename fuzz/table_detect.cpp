// Fuzz target: bytes become a page of spans and painted paths (raw float
// bits, so NaN, infinite and negative extents occur), and the table
// detector runs over them under every strategy pair.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/table.h"
#include "pdf_kolim/text_span.h"
#include "structure/table_extractor.h"

namespace {

// Four floats take bytes 0 to 15; bytes 16 and 17 carry the choices and flags.
constexpr std::size_t kRecord = 18;
constexpr std::size_t kMaxRecords = 1024;
const char* const kTexts[] = {"12", "Name", "3", "1 $20.00", "----", "Q1", "", " ", "2 2019", "价", "7.5", "Total"};

// Copying the bytes avoids a misaligned read, since records of 18 bytes put floats at addresses
// that need not be multiples of 4.
float float_at(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

pdf_kolim::PathSegment segment(pdf_kolim::PathSegment::Kind kind, float a, float b, float c = 0, float d = 0) {
  return {kind, {a, b, c, d, 0, 0}};
}

// One path from a record: a line, a rectangle segment, a closed four-line
// box or a curve, stroked or filled.
pdf_kolim::ExtractedPath path_of(const std::uint8_t* r) {
  using Kind = pdf_kolim::PathSegment::Kind;
  const float x = float_at(r), y = float_at(r + 4), w = float_at(r + 8), h = float_at(r + 12);
  pdf_kolim::ExtractedPath p;
  // The low two bits choose the shape, while 0x10 and 0x20 add stroke and fill independently. For
  // example, 0x31 gives a rectangle with both, and 0x01 one with neither.
  switch (r[16] % 4) {
    case 0:
      p.operations = {segment(Kind::MoveTo, x, y), segment(Kind::LineTo, x + w, y + h)};
      break;
    case 1:
      p.operations = {segment(Kind::Rectangle, x, y, w, h)};
      break;
    case 2:
      p.operations = {segment(Kind::MoveTo, x, y), segment(Kind::LineTo, x + w, y), segment(Kind::LineTo, x + w, y + h),
                      segment(Kind::LineTo, x, y + h), segment(Kind::ClosePath, 0, 0)};
      break;
    default:
      p.operations = {segment(Kind::MoveTo, x, y), segment(Kind::CurveTo, x + w, y, x, y + h)};
      break;
  }
  // The box is the record's raw x, y, w and h, not computed from the operations, so a negative
  // extent stays negative.
  p.bbox = pdf_kolim::Rect{x, y, w, h};
  if (r[16] & 0x10) p.stroke_color = pdf_kolim::Rgb{0, 0, 0};
  if (r[16] & 0x20) p.fill_color = pdf_kolim::Rgb{0, 0, 0};
  // Widths run from 0 to 3.5 in steps of 0.5; a byte of 0x85 gives 5 * 0.5 = 2.5.
  p.stroke_width = static_cast<float>(r[17] % 8) * 0.5F;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  std::vector<TextSpan> spans;
  std::vector<ExtractedPath> paths;
  // Spans and paths share the record cap, and a trailing piece shorter than a record is dropped.
  for (std::size_t at = 0, n = 0; at + kRecord <= size && n < kMaxRecords; at += kRecord, ++n) {
    const std::uint8_t* r = data + at;
    // The top bit of the last byte makes the record a path, so for the spans below that byte is at
    // most 0x7F.
    if (r[17] & 0x80) {
      paths.push_back(path_of(r));
      continue;
    }
    TextSpan s;
    s.bbox = Rect{float_at(r), float_at(r + 4), float_at(r + 8), float_at(r + 12)};
    // Size and weight share this byte: 0x90 is 144, which gives size 0 and bold.
    s.font_size = static_cast<float>(r[16] % 24);
    s.font_weight = (r[16] & 0x80) ? FontWeight::Bold : FontWeight::Normal;
    s.text = kTexts[r[17] % (sizeof kTexts / sizeof kTexts[0])];
    // With 0x40 set and 0x80 clear, the ids fall between 64 and 127.
    if (r[17] & 0x40) s.mcid = r[17];
    spans.push_back(std::move(s));
  }
  // The nine strategy pairs see the same spans and paths, and each table found is also rendered.
  for (TableStrategy h : {TableStrategy::Lines, TableStrategy::Text, TableStrategy::Hybrid})
    for (TableStrategy v : {TableStrategy::Lines, TableStrategy::Text, TableStrategy::Hybrid}) {
      TableDetectionConfig config;
      config.horizontal_strategy = h;
      config.vertical_strategy = v;
      for (const ExtractedTable& t : SpatialTableDetector::detect(spans, paths, config)) (void)render_table_text(t);
    }
  return 0;
}
