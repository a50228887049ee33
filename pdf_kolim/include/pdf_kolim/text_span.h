#pragma once
// The records in which positioned text leaves the content interpreter: the
// box of every page element, fill colour, weight class, the content stream
// a marked-content identifier belongs to, artifact kinds, where the Unicode
// of text came from, and the text span itself. Plain values: copies are deep
// and nothing points back into the document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf_kolim/char_widths.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

// Axis-aligned, in page space after the current transformation, y up.
struct Rect {
  float x = 0;       // left edge
  float y = 0;       // lower edge (a text box: the baseline origin)
  float width = 0;   // extent to the right of x
  float height = 0;  // extent upwards from y

  float center_x() const { return x + width / 2; }
  float center_y() const { return y + height / 2; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Fill colour as RGB, each component 0 to 1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// The nine weight classes; extraction makes Normal and Bold only, and
// consumers treat 600 and above as bold.
enum class FontWeight : std::uint16_t {
  Thin = 100,
  ExtraLight = 200,
  Light = 300,
  Normal = 400,
  Medium = 500,
  SemiBold = 600,
  Bold = 700,
  ExtraBold = 800,
  Black = 900,
};
// "Thin" ... "Black"; empty for a value outside the nine.
std::string_view font_weight_name(FontWeight weight);
inline bool is_bold_weight(FontWeight weight) { return static_cast<std::uint16_t>(weight) >= 600; }

// The content stream a marked-content identifier was defined in, so that
// equal identifiers of a page and of a form XObject stay apart.
struct McidScope {
  struct Page { std::uint32_t index = 0; friend bool operator==(const Page&, const Page&) = default; };
  struct Form { ObjectRef ref; friend bool operator==(const Form&, const Form&) = default; };
  struct Pattern { ObjectRef ref; friend bool operator==(const Pattern&, const Pattern&) = default; };
  std::variant<Page, Form, Pattern> value;
  friend bool operator==(const McidScope&, const McidScope&) = default;
};

// The kind of an artifact (marked content tagged Artifact); the byte values
// are fixed.
enum class ArtifactType : std::uint8_t {
  PaginationHeader = 0,
  PaginationFooter = 1,
  PaginationWatermark = 2,
  PaginationPageNumber = 3,
  PaginationOther = 4,
  Layout = 5,
  Page = 6,
  Background = 7,
};

// Where the Unicode of text came from.
enum class TextProvenance : std::uint8_t {
  ActualText = 0,      // "actual_text"
  ToUnicode = 1,       // "to_unicode"
  Encoding = 2,        // "encoding"
  PredefinedCmap = 3,  // "predefined_cmap"
  EmbeddedCmap = 4,    // "embedded_cmap"
  Fallback = 5,        // "fallback"
};
std::string_view text_provenance_name(TextProvenance provenance);

// A run of text drawn with one font, size, colour and direction. The JSON
// keys keep an order of their own. The fields most passes read of every
// span (text, box, size, rotation, rise) come first, within a line or two
// of one another: a walk over a page's spans then reads fewer lines. Spans
// start at a multiple of 16 bytes, so that no box crosses a line.
struct alignas(16) TextSpan {
  std::string text;  // logical order, also for right-to-left runs
  // (x, y) is the run's start on its baseline; width its advance times the
  // horizontal scale; height the font size.
  Rect bbox;
  float font_size = 0;
  float rotation_degrees = 0;
  float text_rise = 0;
  FontWeight font_weight = FontWeight::Normal;
  std::uint8_t wmode = 0;  // 0 horizontal, 1 vertical
  bool is_italic = false;
  std::string font_name;
  bool is_monospace = false;
  Color color;
  std::optional<std::uint32_t> mcid;
  std::optional<McidScope> mcid_scope;
  std::uint64_t sequence = 0;  // creation order on the page; may have gaps
  bool split_boundary_before = false;
  bool offset_semantic = false;  // the span stands for a space
  float char_spacing = 0;
  float word_spacing = 0;
  float horizontal_scaling = 100;
  bool primary_detected = false;
  std::optional<ArtifactType> artifact_type;
  CharWidths char_widths;
  std::vector<float> char_x_offsets;
  std::optional<std::uint8_t> heading_level;
  bool rtl_draw_logical = false;
  std::optional<TextProvenance> provenance;
  // Not written to JSON.
  std::uint32_t page_rotation_applied = 0;  // page rotation applied to the box during assembly, else 0
  bool mirrored = false;           // drawn with a negative-determinant matrix

  TextSpan clone() const { return *this; }
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// One character of character-mode extraction.
struct TextChar {
  char32_t ch = 0;
  Rect bbox;
  float font_size = 0;  // before the name, which then needs no padding
  std::string font_name;  // empty when no font
  std::optional<std::uint32_t> mcid;
  std::optional<std::array<float, 6>> matrix;  // the text rendering matrix at the glyph
  Color color;
  std::array<float, 2> origin{0, 0};
  float rotation_degrees = 0;
  float glyph_width = 0;    // without spacing, shared among the code's characters
  float advance_width = 0;  // with spacing, shared likewise
  float ascent = 0;
  float descent = 0;
  FontWeight font_weight = FontWeight::Normal;
  bool is_italic = false;
  friend bool operator==(const TextChar&, const TextChar&) = default;
};

// {"x":..,"y":..,"width":..,"height":..}.
void append_rect_json(std::string& out, const Rect& r);
// The JSON form of an artifact type ({"Pagination":"Header"}, "Layout", ...).
std::string_view artifact_type_json(ArtifactType type);
// The span as one JSON object: keys in field order, empty lists, absent
// options, zero rotation and rise, horizontal writing and false
// rtl_draw_logical left out; "mcid" and "artifact_type" always written.
std::string text_span_json(const TextSpan& span);

}  // namespace pdf_kolim
