/*
 * Serializes a text span to a JSON object by appending to one string in a fixed key order. Names
 * of enum values come from small switch functions, numbers of type float go through one shared
 * writer, and text and font names are escaped. Some keys are present in every object, with null
 * where there is no value, while others appear only when they hold something other than their
 * default.
 */
#include "pdf_kolim/text_span.h"

#include <cmath>
#include <span>

#include <fmt/format.h>

#include "platform/float_json.h"
#include "platform/json_text.h"

namespace pdf_kolim {

// A value outside the enumerators falls through to an empty name, which the span writer would put
// out as an empty JSON string.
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

// Appends to `out` without clearing it, so that a caller can write the key first and nest the
// rectangle as its value.
void append_rect_json(std::string& out, const Rect& r) {
  out += "{\"x\":";
  platform::append_f32_json(out, r.x);
  out += ",\"y\":";
  platform::append_f32_json(out, r.y);
  out += ",\"width\":";
  platform::append_f32_json(out, r.width);
  out += ",\"height\":";
  platform::append_f32_json(out, r.height);
  out += '}';
}

namespace {

void put_floats(std::string& out, std::span<const float> values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    platform::append_f32_json(out, values[i]);
  }
  out += ']';
}

// The doubled braces are the format library's escape for literal ones: id 12 and gen 0 give
// {"id":12,"gen":0}.
void put_ref(std::string& out, const ObjectRef& ref) { out += fmt::format("{{\"id\":{},\"gen\":{}}}", ref.id, ref.gen); }

}  // namespace

// The result is finished JSON, quotes and braces included, so it must be appended as it stands;
// escaping or quoting it again would break it. The pagination kinds are objects with one key, the
// others plain strings, and an unlisted value becomes null.
std::string_view artifact_type_json(ArtifactType type) {
  switch (type) {
    case ArtifactType::PaginationHeader: return R"({"Pagination":"Header"})";
    case ArtifactType::PaginationFooter: return R"({"Pagination":"Footer"})";
    case ArtifactType::PaginationWatermark: return R"({"Pagination":"Watermark"})";
    case ArtifactType::PaginationPageNumber: return R"({"Pagination":"PageNumber"})";
    case ArtifactType::PaginationOther: return R"({"Pagination":"Other"})";
    case ArtifactType::Layout: return R"("Layout")";
    case ArtifactType::Page: return R"("Page")";
    case ArtifactType::Background: return R"("Background")";
  }
  return "null";
}

// The keys from "text" to "artifact_type" are written for every span, apart from "mcid_scope"; the
// later ones depend on their values. Commas lead each later key, so a key can be left out without
// leaving a stray separator.
std::string text_span_json(const TextSpan& span) {
  std::string out = "{\"text\":";
  platform::json::append_string(out, span.text);
  out += ",\"bbox\":";
  append_rect_json(out, span.bbox);
  out += ",\"font_name\":";
  platform::json::append_string(out, span.font_name);
  out += ",\"font_size\":";
  platform::append_f32_json(out, span.font_size);
  // The quote opened here is closed by the first character of the "is_italic" text below; the
  // weight name between them is not escaped, which holds as long as the names are plain words.
  out += ",\"font_weight\":\"";
  out += font_weight_name(span.font_weight);
  out += span.is_italic ? "\",\"is_italic\":true" : "\",\"is_italic\":false";
  out += span.is_monospace ? ",\"is_monospace\":true" : ",\"is_monospace\":false";
  out += ",\"color\":{\"r\":";
  platform::append_f32_json(out, span.color.r);
  out += ",\"g\":";
  platform::append_f32_json(out, span.color.g);
  out += ",\"b\":";
  platform::append_f32_json(out, span.color.b);
  out += "},\"mcid\":";
  // An absent mcid is still written, as null, whereas an absent scope below leaves out its key.
  out += span.mcid ? std::to_string(*span.mcid) : std::string("null");
  if (span.mcid_scope) {
    out += ",\"mcid_scope\":";
    // The scope is a variant written as an object whose single key names the alternative held:
    // page index 3 gives {"Page":3}, while a form or a pattern carries an object reference. A new
    // alternative needs its own branch, or the key above would be left without a value.
    const auto& v = span.mcid_scope->value;
    if (const auto* page = std::get_if<McidScope::Page>(&v)) {
      out += fmt::format("{{\"Page\":{}}}", page->index);
    } else if (const auto* form = std::get_if<McidScope::Form>(&v)) {
      out += "{\"Form\":";
      put_ref(out, form->ref);
      out += '}';
    } else if (const auto* pattern = std::get_if<McidScope::Pattern>(&v)) {
      out += "{\"Pattern\":";
      put_ref(out, pattern->ref);
      out += '}';
    }
  }
  out += fmt::format(",\"sequence\":{}", span.sequence);
  out += span.split_boundary_before ? ",\"split_boundary_before\":true" : ",\"split_boundary_before\":false";
  out += span.offset_semantic ? ",\"offset_semantic\":true" : ",\"offset_semantic\":false";
  out += ",\"char_spacing\":";
  platform::append_f32_json(out, span.char_spacing);
  out += ",\"word_spacing\":";
  platform::append_f32_json(out, span.word_spacing);
  out += ",\"horizontal_scaling\":";
  platform::append_f32_json(out, span.horizontal_scaling);
  out += span.primary_detected ? ",\"primary_detected\":true" : ",\"primary_detected\":false";
  out += ",\"artifact_type\":";
  // Both arms must have the same type, hence the string view around the literal null.
  out += span.artifact_type ? artifact_type_json(*span.artifact_type) : std::string_view("null");
  // Empty lists are omitted rather than written as [], so a reader has to take a missing key as no
  // per-character data.
  if (!span.char_widths.empty()) {
    out += ",\"char_widths\":";
    put_floats(out, span.char_widths);
  }
  if (!span.char_x_offsets.empty()) {
    out += ",\"char_x_offsets\":";
    put_floats(out, span.char_x_offsets);
  }
  if (span.heading_level) out += fmt::format(",\"heading_level\":{}", *span.heading_level);
  // Zero is the default and is left out, negative zero included since it compares equal to 0. A
  // NaN still gets its key, so it is not mistaken for an unrotated span.
  if (span.rotation_degrees != 0 || std::isnan(span.rotation_degrees)) {
    out += ",\"rotation_degrees\":";
    platform::append_f32_json(out, span.rotation_degrees);
  }
  if (span.wmode != 0) out += fmt::format(",\"wmode\":{}", span.wmode);
  // Follows the same rule as the rotation: only a zero rise is omitted.
  if (span.text_rise != 0 || std::isnan(span.text_rise)) {
    out += ",\"text_rise\":";
    platform::append_f32_json(out, span.text_rise);
  }
  if (span.rtl_draw_logical) out += ",\"rtl_draw_logical\":true";
  if (span.provenance) {
    out += ",\"provenance\":\"";
    out += text_provenance_name(*span.provenance);
    out += '"';
  }
  out += '}';
  return out;
}

}  // namespace pdf_kolim
