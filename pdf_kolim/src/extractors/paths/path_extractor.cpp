/*
 * Walks a PDF content stream and collects each painted path with its bounds, colors, line style
 * and optional content group. Operations are dispatched to a PathExtractor, which transforms
 * coordinates as segments are added and turns the pending segments into a record when a paint
 * operation arrives. Painting a form XObject re-enters the same walk with the same extractor, so
 * graphics state, resources, marked content and the pending path must be set aside before the form
 * and put back after it.
 */
#include "pdf_kolim/extractors/path_extractor.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "pdf_kolim/cmyk_color.h"
#include "content/path_operations.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/form_content_cache.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "platform/saturate.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::paths";

// Saturating matters because a matrix entry from the document may exceed the int32 range, where a
// plain cast is undefined.
std::int32_t rounded(float v, float scale) { return platform::saturating_cast<std::int32_t>(std::round(v * scale)); }

}  // namespace

// Applied when a segment is added, so a later matrix change leaves the points already stored
// alone.
std::array<float, 2> PathExtractor::transform(float x, float y) const {
  const Matrix& m = ctm_;
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// values must have room for the longest list passed, the six floats of a curve. Shorter kinds
// leave the rest at their initial values.
void PathExtractor::add(PathSegment::Kind kind, std::initializer_list<float> values) {
  PathSegment s;
  s.kind = kind;
  std::size_t i = 0;
  for (float v : values) s.values[i++] = v;
  segments_.push_back(s);
}

void PathExtractor::move_to(float x, float y) {
  const auto p = transform(x, y);
  add(PathSegment::Kind::MoveTo, {p[0], p[1]});
  current_ = subpath_start_ = p;
}

void PathExtractor::line_to(float x, float y) {
  const auto p = transform(x, y);
  add(PathSegment::Kind::LineTo, {p[0], p[1]});
  current_ = p;
}

void PathExtractor::curve_to(float x1, float y1, float x2, float y2, float x3, float y3) {
  const auto a = transform(x1, y1), b = transform(x2, y2), c = transform(x3, y3);
  add(PathSegment::Kind::CurveTo, {a[0], a[1], b[0], b[1], c[0], c[1]});
  current_ = c;
}

void PathExtractor::curve_to_v(float x2, float y2, float x3, float y3) {
  // The first control point is the current point, which is already transformed and must not go
  // through transform() again. Without a current point the origin is used.
  const std::array<float, 2> a = current_.value_or(std::array<float, 2>{0, 0});
  const auto b = transform(x2, y2), c = transform(x3, y3);
  add(PathSegment::Kind::CurveTo, {a[0], a[1], b[0], b[1], c[0], c[1]});
  current_ = c;
}

void PathExtractor::curve_to_y(float x1, float y1, float x3, float y3) {
  const auto a = transform(x1, y1), c = transform(x3, y3);
  // The end point also serves as the second control point, so c is stored twice.
  add(PathSegment::Kind::CurveTo, {a[0], a[1], c[0], c[1], c[0], c[1]});
  current_ = c;
}

void PathExtractor::close_path() {
  add(PathSegment::Kind::ClosePath, {});
  // After a close the current point returns to the start of the subpath, which a following
  // curve_to_v relies on.
  if (subpath_start_) current_ = subpath_start_;
}

void PathExtractor::rect(float x, float y, float width, float height) {
  const auto p1 = transform(x, y), p2 = transform(x + width, y + height);
  // Width and height are differences of transformed corners, so they turn negative when the matrix
  // flips an axis. paint_path allows for that.
  add(PathSegment::Kind::Rectangle, {p1[0], p1[1], p2[0] - p1[0], p2[1] - p1[1]});
  current_ = subpath_start_ = p1;
}

void PathExtractor::paint_path(bool stroke, bool fill) {
  if (segments_.empty()) return;
  constexpr float kMax = std::numeric_limits<float>::max();
  // Starting at the opposite extremes lets the first finite coordinate replace them. NaN is
  // ignored, so one bad point does not spoil the box.
  float min_x = kMax, min_y = kMax, max_x = -kMax, max_y = -kMax;
  auto take_min = [](float& acc, float v) {
    if (!std::isnan(v) && v < acc) acc = v;
  };
  auto take_max = [](float& acc, float v) {
    if (!std::isnan(v) && v > acc) acc = v;
  };
  auto point = [&](float x, float y) {
    take_min(min_x, x);
    take_min(min_y, y);
    take_max(max_x, x);
    take_max(max_y, y);
  };
  for (const PathSegment& s : segments_) {
    const auto& v = s.values;
    switch (s.kind) {
      case PathSegment::Kind::MoveTo:
      case PathSegment::Kind::LineTo: point(v[0], v[1]); break;
      case PathSegment::Kind::CurveTo:
        point(v[0], v[1]);
        point(v[2], v[3]);
        point(v[4], v[5]);
        break;
      case PathSegment::Kind::Rectangle:
        take_min(min_x, v[0]);
        take_min(min_y, v[1]);
        take_max(max_x, v[0] + v[2]);
        take_max(max_y, v[1] + v[3]);
        break;
      case PathSegment::Kind::ClosePath: break;
    }
  }
  ExtractedPath path;
  // min_x is unchanged when no segment gave a usable x, for example with close operations alone;
  // the path is then recorded without a box.
  if (min_x != kMax) {
    Rect b{min_x, min_y, max_x - min_x, max_y - min_y};
    // A flipped rectangle arrives with its corners swapped. From y 700 and height -50 the scan
    // gets minimum 700 and maximum 650, which becomes y 650 and height 50.
    if (b.width < 0) {
      b.x += b.width;
      b.width = -b.width;
    }
    if (b.height < 0) {
      b.y += b.height;
      b.height = -b.height;
    }
    path.bbox = b;
  }
  if (stroke) {
    path.stroke_color = stroke_color_;
    // The square root of the determinant is the mean scale of the matrix. Scales 2 and 8 give 4,
    // so a width of 1.5 is stored as 6.
    path.stroke_width = line_width_ * std::sqrt(std::fabs(ctm_.a * ctm_.d - ctm_.b * ctm_.c));
    path.line_cap = line_cap_;
    path.line_join = line_join_;
  }
  if (fill) path.fill_color = fill_color_;
  if (!marked_content_.empty()) path.optional_content_group = marked_content_.back();
  // Copied out at its size: the working list keeps its room for the next
  // path instead of growing from nothing again.
  path.operations.assign(segments_.begin(), segments_.end());
  segments_.clear();
  current_.reset();
  subpath_start_.reset();
  paths_.push_back(std::move(path));
}

void PathExtractor::close_fill_stroke() {
  close_path();
  paint_path(true, true);
}

void PathExtractor::discard_path() {
  segments_.clear();
  current_.reset();
  subpath_start_.reset();
}

void PathExtractor::begin_marked_content(std::optional<std::string> group) {
  // An unnamed section takes over the enclosing group, so paint_path need only look at the last
  // entry. It is pushed even when empty, so that each end has its own entry to pop.
  if (!group && !marked_content_.empty()) group = marked_content_.back();
  marked_content_.push_back(std::move(group));
}

void PathExtractor::end_marked_content() {
  if (!marked_content_.empty()) marked_content_.pop_back();
}

void PathExtractor::truncate_marked_content(std::size_t depth) {
  if (marked_content_.size() > depth) marked_content_.resize(depth);
}

void PathExtractor::save_state() { stack_.push_back(stack_.back()); }

void PathExtractor::restore_state() {
  // The bottom entry stays, since save_state and this method read back() without a test. The
  // setters update the stack entry along with the working member, so a surplus restore reapplies
  // the current values.
  if (stack_.size() > 1) stack_.pop_back();
  restore_state(stack_.back());
}

std::uint8_t PathExtractor::restore_state(const PathGraphicsState& saved) {
  // Cap and join styles other than 1 and 2 become 0, the same rule as in their setters.
  auto style = [](std::uint8_t v) -> std::uint8_t { return v == 1 || v == 2 ? v : 0; };
  ctm_ = saved.ctm;
  stroke_color_ = saved.stroke;
  fill_color_ = saved.fill;
  line_width_ = saved.line_width;
  line_cap_ = style(saved.line_cap);
  line_join_ = style(saved.line_join);
  return line_cap_;
}

void PathExtractor::concat_matrix(const Matrix& m) {
  // m stands on the left because PDF puts a new matrix before the current one, and matrix products
  // do not commute.
  top().ctm = Matrix::multiply(m, top().ctm);
  ctm_ = top().ctm;
}

void PathExtractor::set_stroke_color(const Rgb& c) { stroke_color_ = top().stroke = c; }
void PathExtractor::set_fill_color(const Rgb& c) { fill_color_ = top().fill = c; }
void PathExtractor::set_line_width(float w) { line_width_ = top().line_width = w; }
void PathExtractor::set_line_cap(std::uint8_t cap) { line_cap_ = top().line_cap = cap == 1 || cap == 2 ? cap : 0; }
void PathExtractor::set_line_join(std::uint8_t join) {
  line_join_ = top().line_join = join == 1 || join == 2 ? join : 0;
}

PathExtractor::FormKey PathExtractor::form_key(ObjectRef form) const {
  // Placements that differ by less than the rounding step can share a key: offsets 12.33 and 12.34
  // both become 123. Scale and skew entries keep two decimals, offsets one.
  return {form.id, form.gen,
          {rounded(ctm_.a, 100), rounded(ctm_.b, 100), rounded(ctm_.c, 100), rounded(ctm_.d, 100),
           rounded(ctm_.e, 10), rounded(ctm_.f, 10)}};
}

// Refuses a form already walked at this placement, one that is still open, which would recurse
// without end, and any beyond the nesting limit. After true, the caller must close the form with
// leave_form or abandon_form.
bool PathExtractor::enter_form(ObjectRef form) {
  if (walked_forms_.contains(form_key(form))) return false;
  for (const ObjectRef& open : forms_) {
    if (open == form) return false;
  }
  if (forms_.size() >= kMaxPathFormNesting) return false;
  forms_.push_back(form);
  return true;
}

void PathExtractor::leave_form() {
  if (forms_.empty()) return;
  // The key uses the matrix in force now, so the caller's state has to be restored first.
  walked_forms_.insert(form_key(forms_.back()));
  forms_.pop_back();
}

namespace {

// Follows one reference. A failed load yields an empty Object, so callers see a missing value and
// no error; without a document the reference itself is returned.
Object resolved(const Object& o, PdfDocument* doc) {
  auto ref = o.as_reference();
  if (!ref || !doc) return o;
  auto loaded = doc->load_object(*ref);
  return loaded ? std::move(*loaded) : Object();
}

// The first six numbers of a /Matrix array; none when it is not one.
std::optional<Matrix> form_matrix(const Object* m) {
  const Array* a = m ? m->as_array() : nullptr;
  if (!a || a->size() < 6) return std::nullopt;
  float v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto n = (*a)[i].as_number();
    if (!n) return std::nullopt;
    v[i] = static_cast<float>(*n);
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// A form that fails is logged and the walk goes on, keeping the paths found so far. nested changes
// only the wording.
void paint_xobject(PathExtractor& ex, const std::string& name, PdfDocument* doc, bool nested) {
  if (!doc) return;
  auto done = extract_form_xobject_paths(*doc, name, ex);
  if (done) return;
  if (nested) LOG_WARN(kTarget, "Failed to process nested XObject '{}': {}", name, done.error().display());
  else LOG_WARN(kTarget, "Failed to process XObject '{}' in path extraction: {}", name, done.error().display());
}

// What each operation does to the extractor; the rest do nothing.
struct PathOperations {
  PathExtractor& ex;
  PdfDocument* doc;
  bool nested;

  void operator()(const op::MoveTo& o) const { ex.move_to(o.x, o.y); }
  void operator()(const op::LineTo& o) const { ex.line_to(o.x, o.y); }
  void operator()(const op::CurveTo& o) const { ex.curve_to(o.x1, o.y1, o.x2, o.y2, o.x3, o.y3); }
  void operator()(const op::CurveToV& o) const { ex.curve_to_v(o.x2, o.y2, o.x3, o.y3); }
  void operator()(const op::CurveToY& o) const { ex.curve_to_y(o.x1, o.y1, o.x3, o.y3); }
  void operator()(const op::ClosePath&) const { ex.close_path(); }
  void operator()(const op::Rectangle& o) const { ex.rect(o.x, o.y, o.width, o.height); }
  void operator()(const op::Stroke&) const { ex.paint_path(true, false); }
  void operator()(const op::CloseStroke&) const {
    ex.close_path();
    ex.paint_path(true, false);
  }
  void operator()(const op::Fill&) const { ex.paint_path(false, true); }
  // The fill rule is not recorded: even-odd and nonzero fills give the same result.
  void operator()(const op::FillEvenOdd&) const { ex.paint_path(false, true); }
  void operator()(const op::FillStroke&) const { ex.paint_path(true, true); }
  void operator()(const op::FillStrokeEvenOdd&) const { ex.paint_path(true, true); }
  void operator()(const op::CloseFillStroke&) const { ex.close_fill_stroke(); }
  void operator()(const op::CloseFillStrokeEvenOdd&) const { ex.close_fill_stroke(); }
  void operator()(const op::EndPath&) const { ex.discard_path(); }
  void operator()(const op::SaveState&) const { ex.save_state(); }
  void operator()(const op::RestoreState&) const { ex.restore_state(); }
  void operator()(const op::ConcatMatrix& o) const { ex.concat_matrix(Matrix{o.a, o.b, o.c, o.d, o.e, o.f}); }
  void operator()(const op::SetStrokeRgb& o) const { ex.set_stroke_color({o.r, o.g, o.b}); }
  void operator()(const op::SetFillRgb& o) const { ex.set_fill_color({o.r, o.g, o.b}); }
  void operator()(const op::SetStrokeGray& o) const { ex.set_stroke_color({o.gray, o.gray, o.gray}); }
  void operator()(const op::SetFillGray& o) const { ex.set_fill_color({o.gray, o.gray, o.gray}); }
  void operator()(const op::SetStrokeCmyk& o) const { ex.set_stroke_color(cmyk_to_rgb(o.c, o.m, o.y, o.k)); }
  void operator()(const op::SetFillCmyk& o) const { ex.set_fill_color(cmyk_to_rgb(o.c, o.m, o.y, o.k)); }
  void operator()(const op::SetLineWidth& o) const { ex.set_line_width(o.width); }
  void operator()(const op::SetLineCap& o) const { ex.set_line_cap(o.cap); }
  void operator()(const op::SetLineJoin& o) const { ex.set_line_join(o.join); }
  void operator()(const op::BeginMarkedContent&) const { ex.begin_marked_content(std::nullopt); }
  void operator()(const op::BeginMarkedContentProps& o) const {
    std::optional<std::string> group;
    // Only the tag OC names a group. Other tags still push an entry, which inherits the enclosing
    // group.
    if (o.tag == "OC" && o.properties) group = resolve_optional_content_name(doc, ex.resources(), *o.properties);
    ex.begin_marked_content(std::move(group));
  }
  void operator()(const op::EndMarkedContent&) const { ex.end_marked_content(); }
  void operator()(const op::PaintXObject& o) const { paint_xobject(ex, o.name, doc, nested); }
  // An exact non-template overload wins over this one, so it catches just the remaining types.
  // std::visit needs it, as the visitor must accept every alternative.
  template <typename Other>
  void operator()(const Other&) const {}

  // A general record is visited; the scanner's typed ones go straight in.
  void operator()(const Operator& operation) const { std::visit(*this, operation.variant()); }
};

// Every operation of the stream in order. A stream too short to reach the
// operator cap is walked as it is read; a longer one is read whole first,
// so that the cap's warning still comes before those of the forms it paints.
void walk(PathExtractor& ex, std::string_view content, PdfDocument* doc, bool nested) {
  if (content.size() < max_ops_per_stream() / 2) {
    content_detail::scan_path_operations(content, PathOperations{ex, doc, nested});
    return;
  }
  const PathOperations apply{ex, doc, nested};
  for (const Operator& operation : parse_content_stream(content)) apply(operation);
}

}  // namespace

std::optional<ObjectRef> PathExtractor::lookup_xobject(std::string_view name, PdfDocument* document) {
  // The name table is built on first use and kept even if empty, so missing resources are not
  // resolved again for each lookup. Entries that are not references are left out, since forms are
  // tracked by reference.
  if (!xobject_names_) {
    xobject_names_.emplace();
    const Object res = resources_ ? resolved(*resources_, document) : Object();
    const Dictionary* dict = res.dict();
    const Object xobjects = dict && dict->get("XObject") ? resolved(*dict->get("XObject"), document) : Object();
    if (const Dictionary* table = xobjects.dict())
      for (const auto& [key, value] : *table)
        if (auto ref = value.as_reference()) xobject_names_->emplace(key, *ref);
  }
  const auto it = xobject_names_->find(name);
  if (it == xobject_names_->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> resolve_optional_content_name(PdfDocument* document,
                                                         const std::optional<Object>& resources,
                                                         const Object& properties) {
  auto props = resolve_marked_content_properties(properties, resources, document);
  if (!props) return std::nullopt;
  std::optional<Dictionary> group = std::move(props);
  // A membership dictionary stands for several groups; its first one supplies the name. OCGs may
  // be a single group or an array, and either may be a reference.
  if (const Object* type = group->get("Type"); type && type->is_name("OCMD")) {
    const Object* ocgs = group->get("OCGs");
    if (!ocgs) return std::nullopt;
    Object first = resolved(*ocgs, document);
    if (const Array* list = first.as_array()) {
      if (list->empty()) return std::nullopt;
      first = resolved((*list)[0], document);
    }
    if (!first.dict()) return std::nullopt;
    // Copied because first ends with this block. Type is then read again, so the chosen group must
    // pass the OCG test too.
    group = *first.dict();
  }
  const Object* type = group->get("Type");
  // A missing Type is tolerated; a different one is not.
  if (type && !type->is_name("OCG")) return std::nullopt;
  const Object* name = group->get("Name");
  if (!name) return std::nullopt;
  const Object value = resolved(*name, document);
  if (const std::string* s = value.as_string()) return decode_pdf_text_string(*s);
  if (const std::string* n = value.as_name()) return *n;
  return std::nullopt;
}

PdfResult<void> extract_form_xobject_paths(PdfDocument& document, std::string_view name, PathExtractor& ex) {
  const auto ref = ex.lookup_xobject(name, &document);
  // An unknown name or a refused form counts as success with nothing to add; errors are kept for
  // forms that cannot be loaded or read.
  if (!ref) return {};
  if (!ex.enter_form(*ref)) return {};
  auto form = document.load_object(*ref);
  if (!form) {
    // Failures avoid leave_form, which would record the form as walked and make later paints at
    // this placement return without the error.
    ex.abandon_form();
    return std::unexpected(std::move(form.error()));
  }
  const Dictionary* dict = form->dict();
  if (!dict) {
    ex.abandon_form();
    return std::unexpected(PdfError::parse(0, "XObject is not a dictionary"));
  }
  const Object* subtype = dict->get("Subtype");
  if (!subtype || !subtype->is_name("Form") || !form->as_stream()) {
    // An XObject of another kind, such as an image, is recorded as walked, so painting it again at
    // this placement ends at enter_form without a load.
    ex.leave_form();
    return {};
  }
  auto content = form_content(document, *ref, *form);
  if (!content) {
    ex.abandon_form();
    return std::unexpected(std::move(content.error()));
  }
  // A copy, because set_resources replaces the extractor's own value before this one is put back.
  // A form without Resources keeps using its caller's.
  const std::optional<Object> outer = ex.resources();
  const bool own_resources = dict->get("Resources") != nullptr;
  const std::size_t depth = ex.marked_content_depth();
  ex.save_state();
  // Segments pending in the caller must not become part of the form's first path. The second
  // discard does the same for segments the form leaves unpainted.
  ex.discard_path();
  if (auto m = form_matrix(dict->get("Matrix"))) ex.concat_matrix(*m);
  if (own_resources) ex.set_resources(resolved(*dict->get("Resources"), &document));
  walk(ex, **content, &document, true);
  ex.discard_path();
  // Drops sections the form opened but did not close; their group would otherwise be attached to
  // the caller's later paths.
  ex.truncate_marked_content(depth);
  if (own_resources) ex.set_resources(outer);
  // Must come before leave_form: with the form's Matrix still applied, the recorded key would
  // differ from the one enter_form checks at the next paint.
  ex.restore_state();
  ex.leave_form();
  return {};
}

// document may be null: form XObjects are then skipped, and references in the resources stay
// unresolved.
std::vector<ExtractedPath> extract_content_paths(std::string_view content, std::optional<Object> resources,
                                                 PdfDocument* document) {
  PathExtractor ex;
  ex.set_resources(std::move(resources));
  walk(ex, content, document, false);
  return std::move(ex).into_paths();
}

}  // namespace pdf_kolim
