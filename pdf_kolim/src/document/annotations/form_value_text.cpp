#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "pdf_kolim/form_fields.h"
#include "pdf_kolim/text_helpers.h"
#include "pdf_kolim/text_string.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

namespace {

// Fixed notation keeps values such as 1e-05 readable as form input.
std::string plain_decimal(double value) {
  if (!std::isfinite(value)) return fmt::format("{}", value);
  char buffer[400];  // the longest fixed form of a double is about 330 characters
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buffer, end);
}

}  // namespace

std::optional<std::string> form_value_text(const Object* value) {
  if (!value) return std::nullopt;
  if (auto i = value->as_integer()) return fmt::format("{}", *i);
  if (auto r = value->as_real()) return plain_decimal(*r);
  if (const std::string* s = value->as_string()) return decode_text_string(*s);
  if (const std::string* n = value->as_name()) return *n;
  return std::nullopt;
}

std::optional<std::string> widget_caption(const Dictionary& mk) {
  const Object* ca = mk.get("CA");
  const std::string* bytes = ca ? ca->as_string() : nullptr;
  if (!bytes) return std::nullopt;
  return decode_text_string(*bytes);
}

std::optional<std::string> trimmed_text(std::string_view text) {
  const std::string_view t = platform::unicode::trim_white_space(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<std::string> clamped_field_text(std::string_view text, float width, float height) {
  auto t = trimmed_text(text);
  if (!t) return std::nullopt;
  return clamp_text_for_area(std::move(*t), width, height);
}

}  // namespace pdf_kolim
