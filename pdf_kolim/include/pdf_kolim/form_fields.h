#pragma once
// Texts of form fields: a field value as display text, the caption of a
// push button, and the trimming and length cap applied to what a widget
// shows.
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

// An integer's decimal digits; a real's shortest round-trip digits without
// exponent (no fraction when integral); a text string decoded; a name's
// characters. Anything else, a reference included, gives none.
std::optional<std::string> form_value_text(const Object* value);

// The decoded /CA of an appearance-characteristics (/MK) dictionary.
std::optional<std::string> widget_caption(const Dictionary& mk);

// The text without surrounding white space; none when that is empty.
std::optional<std::string> trimmed_text(std::string_view text);

// The trimmed text cut to the length a widget of that size can show
// (clamp_text_for_area); none when the trimmed text is empty.
std::optional<std::string> clamped_field_text(std::string_view text, float width, float height);

}  // namespace pdf_kolim
