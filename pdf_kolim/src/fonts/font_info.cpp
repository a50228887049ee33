/*
 * Answers questions about a font from its descriptor flags and base name, and reads numbers out of
 * PDF objects. The name class and the weight are computed on first use and kept in the FontInfo,
 * so the fields they come from should be set before that.
 */
#include "pdf_kolim/fonts/font_info.h"

#include "pdf_kolim/document.h"

namespace pdf_kolim {

bool FontInfo::is_symbolic() const {
  // Flags decide when present, even against the name: flags of 32 give false for a font called
  // Symbol.
  if (flags) return (*flags & 4u) != 0;
  return symbol_name() != SymbolName::None;
}

SymbolName FontInfo::symbol_name() const {
  return cached_symbol_name.get_or_init([&] {
    const std::string lower = lowercase_font_name(base_font);
    if (lower.find("symbol") != std::string::npos) return SymbolName::Symbol;
    if (lower.find("zapf") != std::string::npos || lower.find("dingbat") != std::string::npos) {
      return SymbolName::Dingbats;
    }
    return SymbolName::None;
  });
}

bool is_symbolic_font(std::optional<std::uint32_t> flags, std::string_view base_font) {
  if (flags) return (*flags & 4u) != 0;
  const std::string lower = lowercase_font_name(base_font);
  return lower.find("symbol") != std::string::npos || lower.find("zapf") != std::string::npos ||
         lower.find("dingbat") != std::string::npos;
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
    // Entries that are not numbers are dropped, so [1 /A 2] gives two floats and the later one
    // moves down a place.
    if (auto n = o.as_number()) out.push_back(static_cast<float>(*n));
  }
  return out;
}

}  // namespace pdf_kolim
