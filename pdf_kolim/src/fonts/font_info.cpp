#include "pdf_kolim/fonts/font_info.h"

#include "pdf_kolim/document.h"

namespace pdf_kolim {

bool FontInfo::is_symbolic() const { return is_symbolic_font(flags, base_font); }

bool is_symbolic_font(std::optional<std::uint32_t> flags, std::string_view base_font) {
  if (flags) return (*flags & 4u) != 0;
  return font_name_contains(base_font, "symbol") || font_name_contains(base_font, "zapf") ||
         font_name_contains(base_font, "dingbat");
}

std::uint16_t FontInfo::weight_class() const {
  return cached_weight_class.get_or_init([&] { return weight_class_of(base_font, font_weight, flags, stem_v); });
}

std::optional<float> read_number(const Object& object, PdfDocument& doc) {
  if (auto ref = object.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return std::nullopt;
    if (auto n = loaded->as_number()) return static_cast<float>(*n);
    return std::nullopt;
  }
  if (auto n = object.as_number()) return static_cast<float>(*n);
  return std::nullopt;
}

std::vector<float> collect_numbers(std::span<const Object> objects) {
  std::vector<float> out;
  out.reserve(objects.size());
  for (const Object& o : objects) {
    if (auto n = o.as_number()) out.push_back(static_cast<float>(*n));
  }
  return out;
}

}  // namespace pdf_kolim
