/*
 * Splits span lists in two by position or rotation, and tells from a font entry's kind and names
 * whether it is symbolic.
 */
#include "layout/list_routines.h"

namespace pdf_kolim {

std::pair<std::vector<TextSpan>, std::vector<TextSpan>> split_at_gutter(std::vector<TextSpan> spans, float split_x) {
  // With x 10 and width 20 the centre is 20, so a split_x of 20 puts the span second.
  return split_by(std::move(spans), [split_x](const TextSpan& s) { return s.bbox.x + 0.5f * s.bbox.width < split_x; });
}

std::pair<std::vector<TextSpan>, std::vector<TextSpan>> split_rotated_spans(std::vector<TextSpan> spans) {
  // NaN compares unequal to 0, so it goes with the rotated spans.
  return split_by(std::move(spans), [](const TextSpan& s) { return s.rotation_degrees != 0.0f; });
}

namespace {

bool is_symbolic_name(std::string_view name) { return name == "Symbol" || name == "ZapfDingbats"; }

}  // namespace

bool is_symbolic_standard_font(std::uint8_t kind, std::string_view name, std::optional<std::string_view> first_name) {
  if (kind != 4) return false;
  // A first name that fails settles nothing: `name` is still tried.
  if (first_name && is_symbolic_name(*first_name)) return true;
  const auto plus = name.rfind('+');
  return is_symbolic_name(plus == std::string_view::npos ? name : name.substr(plus + 1));
}

}  // namespace pdf_kolim
