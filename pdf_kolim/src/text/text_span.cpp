#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

std::string_view font_weight_name(FontWeight weight) {
  switch (weight) {
    case FontWeight::Thin: return "Thin";
    case FontWeight::ExtraLight: return "ExtraLight";
    case FontWeight::Light: return "Light";
    case FontWeight::Normal: return "Normal";
    case FontWeight::Medium: return "Medium";
    case FontWeight::SemiBold: return "SemiBold";
    case FontWeight::Bold: return "Bold";
    case FontWeight::ExtraBold: return "ExtraBold";
    case FontWeight::Black: return "Black";
  }
  return {};
}

std::string_view text_provenance_name(TextProvenance provenance) {
  switch (provenance) {
    case TextProvenance::ActualText: return "actual_text";
    case TextProvenance::ToUnicode: return "to_unicode";
    case TextProvenance::Encoding: return "encoding";
    case TextProvenance::PredefinedCmap: return "predefined_cmap";
    case TextProvenance::EmbeddedCmap: return "embedded_cmap";
    case TextProvenance::Fallback: return "fallback";
  }
  return {};
}

}  // namespace pdf_kolim
