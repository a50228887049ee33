// The page-space rectangle of a span drawn at an angle: its box turned by
// the text direction about the corner that the page rotation keeps fixed.
#include <cmath>

#include "pdf_kolim/structured_page.h"

namespace pdf_kolim {

Rect element_page_rect(const TextSpan& span) {
  const Rect& b = span.bbox;
  // A NaN direction is not 0, so it takes the turned path.
  if (span.rotation_degrees == 0) return b;
  std::int64_t p = static_cast<std::int64_t>(static_cast<std::int32_t>(span.page_rotation_applied)) % 360;
  if (p < 0) p += 360;
  float a = span.rotation_degrees;
  if (span.mirrored) a -= 2.0f * static_cast<float>(p);
  a *= 0.017453292f;
  const float s = std::sin(a), c = std::cos(a);
  float px = b.x, py = b.y;
  if (p == 90) py = b.y + b.height;
  else if (p == 180) px = b.x + b.width, py = b.y + b.height;
  else if (p == 270) px = b.x + b.width;
  const float dxs[2] = {b.x - px, b.x + b.width - px};
  const float dys[2] = {b.y - py, b.y + b.height - py};
  float x0 = NAN, x1 = NAN, y0 = NAN, y1 = NAN;
  for (float dx : dxs)
    for (float dy : dys) {
      const float cx = span.mirrored ? px + dx * c + dy * s : px + dx * c - dy * s;
      const float cy = span.mirrored ? py + dx * s - dy * c : py + dx * s + dy * c;
      // fmin/fmax skip a NaN side.
      x0 = std::fmin(x0, cx);
      x1 = std::fmax(x1, cx);
      y0 = std::fmin(y0, cy);
      y1 = std::fmax(y1, cy);
    }
  return {x0, y0, std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

}  // namespace pdf_kolim
