#pragma once
// Vector paths of a page: one record per painting operator, segments in
// device space, with the box, colours and stroke style in force. Form
// XObjects are walked with the same extractor, each (form, placement) once.
#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pdf_kolim/content/graphics_state.h"
#include "pdf_kolim/error.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/operator.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

class PdfDocument;

struct PathSegment {
  enum class Kind : std::uint32_t { MoveTo = 0, LineTo = 1, CurveTo = 2, Rectangle = 3, ClosePath = 4 };
  Kind kind = Kind::MoveTo;
  std::array<float, 6> values{};
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

using Rgb = std::array<float, 3>;

struct ExtractedPath {
  std::vector<PathSegment> operations;
  std::optional<std::string> optional_content_group;
  std::optional<Rgb> stroke_color;
  std::optional<Rgb> fill_color;
  Rect bbox;
  float stroke_width = 1.0f;
  std::uint8_t line_cap = 0;
  std::uint8_t line_join = 0;

  // An axis-aligned rectangle: one rectangle segment, or a move and three
  // lines, or a move and four lines or three lines and a close, with the
  // corners lined up within 0.1.
  bool is_rectangle() const;
  // The box grown by half the stroke width when stroked; a single straight
  // segment is widened across its direction only.
  Rect rendered_bbox() const;
};

// What q saves for path extraction.
struct PathGraphicsState {
  Matrix ctm;
  Rgb stroke{0, 0, 0};
  Rgb fill{0, 0, 0};
  float line_width = 1.0f;
  std::uint8_t line_cap = 0;
  std::uint8_t line_join = 0;
};

inline constexpr std::size_t kMaxPathFormNesting = 100;

class PathExtractor {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  void curve_to(float x1, float y1, float x2, float y2, float x3, float y3);
  void curve_to_v(float x2, float y2, float x3, float y3);
  void curve_to_y(float x1, float y1, float x3, float y3);
  void close_path();
  void rect(float x, float y, float width, float height);
  void paint_path(bool stroke, bool fill);
  void close_fill_stroke();
  void discard_path();
  void begin_marked_content(std::optional<std::string> group);
  void end_marked_content();
  void truncate_marked_content(std::size_t depth);
  std::size_t marked_content_depth() const { return marked_content_.size(); }
  void save_state();
  // Pops the saved state (never the last) and makes the new top current.
  void restore_state();
  // Makes `saved` the current drawing state, line cap and join other than
  // 1 and 2 read as 0; returns the line cap now in force.
  std::uint8_t restore_state(const PathGraphicsState& saved);
  // Sets the fields and the saved top entry together.
  void concat_matrix(const Matrix& m);
  void set_stroke_color(const Rgb& c);
  void set_fill_color(const Rgb& c);
  void set_line_width(float w);
  void set_line_cap(std::uint8_t cap);
  void set_line_join(std::uint8_t join);
  // False when the form at this placement was walked already, is on the
  // stack (a cycle), or the stack is full.
  bool enter_form(ObjectRef form);
  // Pops the form and records its placement as done.
  void leave_form();
  // Pops the form without recording it: a form that failed may be tried
  // again at the same place.
  void abandon_form() {
    if (!forms_.empty()) forms_.pop_back();
  }
  // New resources start a new XObject name table.
  void set_resources(std::optional<Object> resources) {
    resources_ = std::move(resources);
    xobject_names_.reset();
  }
  // The reference behind an XObject name of the current resources (only
  // reference entries count). The name table is built on first use and
  // kept until the resources change.
  std::optional<ObjectRef> lookup_xobject(std::string_view name, PdfDocument* document);
  const std::optional<Object>& resources() const { return resources_; }
  const Matrix& ctm() const { return ctm_; }

  std::vector<ExtractedPath> into_paths() && { return std::move(paths_); }
  const std::vector<ExtractedPath>& paths() const { return paths_; }

 private:
  using FormKey = std::tuple<std::uint32_t, std::uint16_t, std::array<std::int32_t, 6>>;
  std::array<float, 2> transform(float x, float y) const;
  void add(PathSegment::Kind kind, std::initializer_list<float> values);
  FormKey form_key(ObjectRef form) const;
  PathGraphicsState& top() { return stack_.back(); }

  std::vector<ExtractedPath> paths_;
  std::vector<PathSegment> segments_;
  Matrix ctm_;
  Rgb stroke_color_{0, 0, 0};
  Rgb fill_color_{0, 0, 0};
  float line_width_ = 1.0f;
  std::uint8_t line_cap_ = 0;
  std::uint8_t line_join_ = 0;
  std::optional<std::array<float, 2>> current_;
  std::optional<std::array<float, 2>> subpath_start_;
  std::vector<std::optional<std::string>> marked_content_;
  std::vector<PathGraphicsState> stack_{PathGraphicsState{}};
  std::vector<ObjectRef> forms_;
  std::set<FormKey> walked_forms_;
  std::optional<Object> resources_;
  std::optional<std::map<std::string, ObjectRef, std::less<>>> xobject_names_;
};

// The /Name of the optional-content group that the properties operand of a
// BDC /OC names: an inline dictionary, or a name looked up in the
// resources' /Properties; an /OCMD is followed to its (first) /OCGs group.
std::optional<std::string> resolve_optional_content_name(PdfDocument* document,
                                                         const std::optional<Object>& resources,
                                                         const Object& properties);

// Follows a Do of `name`: a Form XObject is walked in place with its
// matrix and resources, once per placement. Names that resolve to nothing,
// non-form XObjects, repeats, cycles and the depth limit are silent
// successes; a failed load, a non-dictionary object or undecodable content
// is returned (the form is not recorded as done). Errors of nested forms
// are logged and passed over.
PdfResult<void> extract_form_xobject_paths(PdfDocument& document, std::string_view name, PathExtractor& extractor);

// The paths of one content stream with its resources; forms painted with
// Do are walked through the document. A form that fails is skipped with a
// warning; paths already made stay.
std::vector<ExtractedPath> extract_content_paths(std::string_view content, std::optional<Object> resources,
                                                 PdfDocument* document);

}  // namespace pdf_kolim
