// The text operators, marked content and colour of the text extractor.
#include "pdf_kolim/extractors/text_extractor.h"

#include <algorithm>
#include <cmath>

#include "pdf_kolim/cmyk_color.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/optional_content.h"
#include "pdf_kolim/extractors/span_measurements.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "platform/overloaded.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";

// Only the bytes A to Z change, so the result doesn't depend on the locale, and bytes of
// multi-byte characters pass through untouched.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Null stands for both a missing key and a value that is not a name, so callers need just one
// check.
const std::string* dict_name(const Dictionary& dict, std::string_view key) {
  const Object* o = dict.get(key);
  return o ? o->as_name() : nullptr;
}

// A reference followed once through the document; none when it fails.
std::optional<Object> follow(PdfDocument* doc, const Object& o) {
  // A direct object comes back as a copy even without a document; only a real reference needs one.
  auto ref = o.as_reference();
  if (!ref) return o;
  if (!doc) return std::nullopt;
  auto loaded = doc->load_object(*ref);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

// Debug lines of the simplified colour conversions; fill and stroke word
// them apart.
struct ColorNotes {
  std::string_view side;  // "fill" or "stroke"
  std::string_view lab, icc, separation, device_n;
};
constexpr ColorNotes kFillNotes{"fill", "Lab color space simplified to grayscale (full conversion not yet implemented)",
                                "ICCBased color space using simplified conversion (ICC profile not processed)",
                                "Separation color space simplified to grayscale",
                                "DeviceN color space using simplified conversion"};
constexpr ColorNotes kStrokeNotes{"stroke", "Lab stroke color space simplified to grayscale",
                                  "ICCBased stroke color using simplified conversion",
                                  "Separation stroke color simplified to grayscale",
                                  "DeviceN stroke color using simplified conversion"};

// The components of a colour operator in `space` as RGB, and as CMYK when
// four inks are given; `by_n` (sc/SC) leaves the simplification notes out.
void apply_color_components(const std::string& space, const std::vector<float>& c, bool by_n, const ColorNotes& notes,
                            std::array<float, 3>& rgb, std::optional<std::array<float, 4>>& cmyk_out) {
  const std::size_t n = c.size();
  auto gray = [&](float v) { rgb = {v, v, v}; };
  // Reads four components without checking, so it may only be called once n is known to be 4. It
  // is also the one path that writes cmyk_out.
  auto cmyk = [&] {
    cmyk_out = std::array<float, 4>{c[0], c[1], c[2], c[3]};
    rgb = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
  };
  // Guesses the colour model from the number of components: one is gray, three are RGB, four are
  // CMYK. With any other count the colour stays as it was.
  auto by_count = [&] {
    if (n == 1) gray(c[0]);
    else if (n == 3) rgb = {c[0], c[1], c[2]};
    else if (n == 4) cmyk();
  };
  // Each named space also demands its own component count. DeviceRGB with a single component, for
  // instance, fails its test, drops to the last branch and is applied as gray.
  if ((space == "DeviceGray" || space == "CalGray") && n == 1) gray(c[0]);
  else if ((space == "DeviceRGB" || space == "CalRGB") && n == 3) rgb = {c[0], c[1], c[2]};
  else if (space == "DeviceCMYK" && n == 4) cmyk();
  else if (space == "Lab" && n == 3) {
    if (!by_n) LOG_DEBUG(kTarget, "{}", notes.lab);
    // Lightness runs from 0 to 100, so it is scaled to the 0 to 1 range of RGB: a lightness of 50
    // gives a gray of 0.5. The two colour axes are dropped.
    gray(c[0] / 100.0f);
  } else if (space == "ICCBased") {
    if (!by_n) LOG_DEBUG(kTarget, "{}", notes.icc);
    by_count();
  } else if (space == "Separation" && n == 1) {
    if (!by_n) LOG_DEBUG(kTarget, "{}", notes.separation);
    // A tint counts ink, where 1 is full coverage, while gray counts light, so the value is
    // inverted: a tint of 0.25 becomes a gray of 0.75.
    gray(1 - c[0]);
  } else if (space == "DeviceN" && n > 0) {
    if (!by_n) LOG_DEBUG(kTarget, "{}", notes.device_n);
    // Four colorants are treated as if they were the CMYK inks; with another count the first tint
    // alone sets the gray.
    if (n == 4) cmyk();
    else gray(1 - c[0]);
  } else {
    LOG_DEBUG(kTarget, "Unknown {} color space {} with {} components; applied component-count fallback", notes.side,
              space, n);
    by_count();
  }
}

}  // namespace

// Maps the Type and Subtype of an artifact's property list to one value, ignoring ASCII case.
// Without a Type, a header, footer or watermark Subtype is enough by itself. With a Type that
// isn't recognised the result is empty, whatever the Subtype says.
std::optional<ArtifactType> parse_artifact_type(const Dictionary& properties) {
  const std::string* type = dict_name(properties, "Type");
  const std::string* subtype = dict_name(properties, "Subtype");
  const std::string sub = subtype ? lower_ascii(*subtype) : std::string();
  // `with_type` tells whether the list really said Pagination. If so, page numbers are recognised
  // and an unknown subtype still counts as PaginationOther. If not, only the three unmistakable
  // subtypes are accepted, so a lone "PageNumber" gives no type.
  auto pagination = [&](bool with_type) -> std::optional<ArtifactType> {
    if (sub == "header") return ArtifactType::PaginationHeader;
    if (sub == "footer") return ArtifactType::PaginationFooter;
    if (sub == "watermark") return ArtifactType::PaginationWatermark;
    if (with_type && (sub == "page" || sub == "pagenumber")) return ArtifactType::PaginationPageNumber;
    if (with_type) return ArtifactType::PaginationOther;
    return std::nullopt;
  };
  if (!type) return pagination(false);
  const std::string t = lower_ascii(*type);
  if (t == "pagination") return pagination(true);
  if (t == "layout") return ArtifactType::Layout;
  if (t == "page") return ArtifactType::Page;
  if (t == "background") return ArtifactType::Background;
  return std::nullopt;
}

TextExtractor::TextExtractor(const TextExtractionConfig& config) : config_(config) {
  // Only the adaptive threshold reads the offsets.
  if (config_.adaptive_tj_threshold) tj_offset_history_.reserve(1000);
}

bool TextExtractor::filters_content() const { return !hidden_ocgs_.empty() || !excluded_inks_.empty(); }

// The last index recorded belongs to the deepest open entry that has an ActualText, even if
// entries without one are nested inside it. The pointer refers into marked_content_, so don't keep
// it across a push or pop.
MarkedContentEntry* TextExtractor::innermost_actual_text() {
  if (actual_text_entries_.empty()) return nullptr;
  return &marked_content_[actual_text_entries_.back()];
}

// Leaves a run that is already open untouched, so consecutive show operators gather in the same
// buffer.
void TextExtractor::ensure_run() {
  if (!tj_span_buffer_) start_run(tj_span_buffer_.emplace());
}

// A run must be open, because the buffer is dereferenced without a check; callers go through
// ensure_run first. The string is appended before the origin moves, so it is handled at the
// position where it starts. On an error neither the run's advance nor the origin is moved here.
PdfResult<void> TextExtractor::append_string_to_span_buffer(std::string_view bytes) {
  auto total = append_string(*tj_span_buffer_, bytes);
  if (!total) return std::unexpected(std::move(total.error()));
  tj_span_buffer_->advance += *total;
  move_text_origin(*total);
  return {};
}

void TextExtractor::set_font(const std::string& name, float size) {
  GraphicsState& gs = state();
  // Selecting the same font and size again must not end the run, or a line that repeats its font
  // operator would break into pieces.
  if (gs.font_size == size && gs.font_name && *gs.font_name == name) return;
  // The buffered text belongs to the old font, so it has to be flushed before current_font_ and
  // the state change.
  flush_span_buffer();
  auto it = page_fonts_.find(name);
  // A name the page doesn't define leaves no font and horizontal writing mode, but name and size
  // are still stored in the state.
  current_font_ = it != page_fonts_.end() ? it->second : nullptr;
  gs.wmode = current_font_ && current_font_->vertical ? 1 : 0;
  gs.font_name = name;
  gs.font_size = size;
}

// Finds the font object again from the name in the graphics state. current_font_ lives outside the
// state stack, so a restore alone would leave it pointing at the font of the inner level.
void TextExtractor::lookup_current_font() {
  const auto& name = state_stack_.current().font_name;
  current_font_ = nullptr;
  if (!name) return;
  if (auto it = page_fonts_.find(*name); it != page_fonts_.end()) current_font_ = it->second;
}

// Decides whether a new text matrix merely moves further along the line of the open run, in which
// case the caller doesn't flush. On success it has a side effect: the run's advance is replaced by
// the distance to the new origin, so the gap becomes part of the run.
bool TextExtractor::run_continues(const op::SetTextMatrix& m) {
  if (!continue_runs_across_tm_ || !tj_span_buffer_ || tj_span_buffer_->text.empty()) return false;
  const Matrix& s = tj_span_buffer_->start_matrix;
  // Scale, rotation and skew must match exactly; only the translation may differ between the run's
  // start and the new matrix.
  if (m.a != s.a || m.b != s.b || m.c != s.c || m.d != s.d) return false;
  const float size = state_stack_.current().font_size;
  // The origin may shift vertically by half the scaled font size, but at least 0.5: with d = 1 and
  // size 12 the limit is 6. The comparisons here are written as negated conditions so that a NaN
  // fails them and ends the run.
  if (!(std::fabs(m.f - s.f) <= std::max(std::fabs(s.d * size) * 0.5f, 0.5f))) return false;
  if (!(m.e >= s.e)) return false;
  const float advance = tj_span_buffer_->advance;
  if (state_stack_.current().wmode != 0) {
    tj_span_buffer_->advance = m.e - s.e;
    return true;
  }
  // (ux, uy) is the unit vector of the baseline. A zero length falls back to the x axis, which
  // avoids a division by zero.
  const float len = std::sqrt(s.a * s.a + s.b * s.b);
  const float ux = len > 0 ? s.a / len : 1.0f;
  const float uy = len > 0 ? s.b / len : 0.0f;
  const float dx = m.e - s.e, dy = m.f - s.f;
  // The shift is split into a part along the baseline and a part across it, so rotated lines are
  // judged like level ones. For level text ux is 1 and uy is 0, which makes `along` equal dx and
  // `across` equal dy.
  const float along = dx * ux + dy * uy;
  if (!(along >= 0)) return false;
  const float across = dy * ux - dx * uy;
  const float tolerance = std::max(0.5f * std::fabs(std::sqrt(s.c * s.c + s.d * s.d) * size), 0.5f);
  if (!(std::fabs(across) <= tolerance)) return false;
  // Limits the gap between the end of the text so far and the new origin. With len 1 and size 12
  // the limit is max(36, 30) = 36: for an advance of 50, an origin at 80 leaves a gap of 30 and
  // continues, while one at 90 leaves 40 and ends the run. A new origin before the end of the text
  // gives a negative gap and passes.
  if (!(std::max(len, 0.000001f) * std::max(3 * size, 30.0f) >= along - advance)) return false;
  tj_span_buffer_->advance = along;
  return true;
}

std::optional<Dictionary> resolve_marked_content_properties(const Object& properties,
                                                            const std::optional<Object>& resources,
                                                            PdfDocument* document) {
  // An inline property list needs neither resources nor a document. Only a name has to be looked
  // up, through the Properties dictionary of the resources.
  if (const Dictionary* d = properties.dict()) return *d;
  const std::string* name = properties.as_name();
  if (!name || !resources || !document) return std::nullopt;
  // The resources, their Properties dictionary and the entry itself may each be an indirect
  // reference, so each level is followed before it is read. A failure at any level gives no
  // properties rather than an error.
  auto resolved_resources = follow(document, *resources);
  if (!resolved_resources) return std::nullopt;
  const Dictionary* res = resolved_resources->dict();
  if (!res) return std::nullopt;
  const Object* props = res->get("Properties");
  if (!props) return std::nullopt;
  auto resolved_props = follow(document, *props);
  if (!resolved_props) return std::nullopt;
  const Dictionary* pd = resolved_props->dict();
  if (!pd) return std::nullopt;
  const Object* entry = pd->get(*name);
  if (!entry) return std::nullopt;
  auto value = follow(document, *entry);
  if (!value) return std::nullopt;
  if (const Dictionary* d = value->dict()) return *d;
  return std::nullopt;
}

// Unlike `follow`, this never reports failure: if there is no document or the load fails, the
// reference itself comes back. Callers notice because the type accessors they use next find no
// dictionary, array or name in it.
Object TextExtractor::resolve_object(const Object& object) const {
  auto ref = object.as_reference();
  if (!ref || !document_) return object;
  auto loaded = document_->load_object(*ref);
  if (!loaded) return object;
  return std::move(*loaded);
}

// Besides the stack itself, this keeps counters and lists of indices, so the innermost entry with
// a given property is found without walking the stack. Whatever is recorded here must be undone in
// pop_marked_content. The entry is moved last, since its fields are read first.
void TextExtractor::push_marked_content(MarkedContentEntry entry) {
  const std::size_t index = marked_content_.size();
  if (entry.hidden) ++hidden_entries_;
  if (entry.placed_pdf) ++placed_entries_;
  if (entry.mcid) mcid_entries_.push_back(index);
  if (entry.actual_text) actual_text_entries_.push_back(index);
  if (entry.artifact_type) artifact_type_entries_.push_back(index);
  marked_content_.push_back(std::move(entry));
}

void TextExtractor::pop_marked_content() {
  // An end operator without a matching begin is ignored.
  if (marked_content_.empty()) return;
  const std::size_t index = marked_content_.size() - 1;
  const MarkedContentEntry& e = marked_content_.back();
  if (e.hidden) --hidden_entries_;
  if (e.placed_pdf) --placed_entries_;
  // An index list ends with this entry's index only if the entry itself was recorded there, so
  // entries without the property leave the list alone.
  if (!mcid_entries_.empty() && mcid_entries_.back() == index) mcid_entries_.pop_back();
  if (!actual_text_entries_.empty() && actual_text_entries_.back() == index) actual_text_entries_.pop_back();
  if (!artifact_type_entries_.empty() && artifact_type_entries_.back() == index) artifact_type_entries_.pop_back();
  marked_content_.pop_back();
  const auto old = current_mcid_;
  // The MCID of the nearest entry still open takes over again. With MCID 7 nested in MCID 3,
  // closing the inner one restores 3; closing an entry that had no MCID changes nothing.
  current_mcid_ = mcid_entries_.empty() ? std::nullopt : marked_content_[mcid_entries_.back()].mcid;
  if (old) {
    LOG_DEBUG(kTarget, "Exited marked content with MCID: {} -> restoring to {}", *old,
              current_mcid_ ? fmt::format("Some({})", *current_mcid_) : std::string("None"));
  }
}

// Changes no state: it answers whether the named colour space of the page resources paints with an
// excluded ink, and callers hand the answer to set_fill_excluded. A name that can't be resolved to
// a suitable array, such as a plain device space not listed in the resources, gives false.
bool TextExtractor::set_color_space(const std::string& name) const {
  if (excluded_inks_.empty() || !resources_) return false;
  // A failed load leaves the reference, which is no dictionary.
  const Object resources = resolve_object(*resources_);
  const Dictionary* res = resources.dict();
  const Object* spaces = res ? res->get("ColorSpace") : nullptr;
  if (!spaces) return false;
  // Every resolved object is held in a local, because the pointers taken from it below are only
  // usable while it exists.
  const Object space_dict = resolve_object(*spaces);
  const Dictionary* dict = space_dict.dict();
  const Object* cs = dict ? dict->get(name) : nullptr;
  if (!cs) return false;
  const Object value = resolve_object(*cs);
  const Array* arr = value.as_array();
  // The array has to hold at least the family name and the colorants, which are read by position
  // next.
  if (!arr || arr->size() < 2) return false;
  const std::string* family = (*arr)[0].as_name();
  if (!family) return false;
  // In a Separation space this is a single ink name, in a DeviceN space an array of names.
  const Object colorants = resolve_object((*arr)[1]);
  if (*family == "Separation") {
    const std::string* ink = colorants.as_name();
    return ink && excluded_inks_.contains(*ink);
  }
  if (*family == "DeviceN") {
    const Array* inks = colorants.as_array();
    return inks && any_colorant_excluded(inks->items(), *this);
  }
  return false;
}

void TextExtractor::set_fill_excluded(bool excluded) {
  // A run must not straddle the change, or text of an excluded ink would
  // be kept (or visible text dropped) with the rest of the run.
  if (excluded != fill_is_excluded_ink_) flush_span_buffer();
  fill_is_excluded_ink_ = excluded;
}

// How the components are read depends on the colour space last stored in the state, so the space
// has to be selected before its components arrive.
void TextExtractor::set_fill_components(const std::vector<float>& c, bool by_n) {
  GraphicsState& gs = state();
  apply_color_components(gs.fill_color_space, c, by_n, kFillNotes, gs.fill_rgb, gs.fill_cmyk);
}

void TextExtractor::set_stroke_components(const std::vector<float>& c, bool by_n) {
  GraphicsState& gs = state();
  apply_color_components(gs.stroke_color_space, c, by_n, kStrokeNotes, gs.stroke_rgb, gs.stroke_cmyk);
}

// Moves past the elements of an array whose text has been replaced, without producing any text, so
// that what follows keeps its place on the page.
void TextExtractor::advance_only(const std::vector<TextArrayElement>& elements) {
  for (const TextArrayElement& el : elements) {
    if (const float* n = el.as_adjustment()) {
      GraphicsState& gs = state();
      // Adjustments are thousandths of the font size and are subtracted: -250 at size 12 moves
      // forward by 3, and a positive number moves back. Horizontal scaling applies in horizontal
      // writing only; at 50 percent the same adjustment gives 1.5.
      float d = (-*n / 1000.0f) * gs.font_size;
      if (gs.wmode == 0) d *= gs.horizontal_scaling / 100.0f;
      move_text_origin(d);
    } else if (const std::string* s = el.as_text()) {
      const float w = text_advance_width(state_stack_, current_font_.get(), *s);
      if (tj_span_buffer_) tj_span_buffer_->advance += w;
    }
  }
}

PdfResult<void> TextExtractor::show_text(std::string_view bytes) {
  // Inside an ActualText scope the replacement stands for everything shown there. The first show
  // operator emits it, and later ones add only their width, so a replacement spread over three
  // strings appears once.
  if (MarkedContentEntry* entry = innermost_actual_text()) {
    if (!entry->actual_text_emitted) {
      LOG_DEBUG(kTarget, "Tj operator: emitting MC-scope ActualText '{}'", *entry->actual_text);
      entry->actual_text_emitted = true;
      if (span_mode_) {
        ensure_run();
        tj_span_buffer_->text += *entry->actual_text;
      } else {
        const std::string actual = *entry->actual_text;
        show_text_chars(actual);
      }
    }
    // The width comes from the original bytes, not from the replacement, because the glyphs on the
    // page decide where the next text starts.
    const float w = text_advance_width(state_stack_, current_font_.get(), bytes);
    if (tj_span_buffer_) tj_span_buffer_->advance += w;
    return {};
  }
  if (!span_mode_) {
    show_text_chars(bytes);
    return {};
  }
  ensure_run();
  return append_string_to_span_buffer(bytes);
}

PdfResult<void> TextExtractor::show_text_array(const std::vector<TextArrayElement>& elements) {
  if (MarkedContentEntry* entry = innermost_actual_text()) {
    if (!entry->actual_text_emitted) {
      LOG_DEBUG(kTarget, "TJ operator: emitting MC-scope ActualText '{}' (replacing {} elements)", *entry->actual_text,
                elements.size());
      entry->actual_text_emitted = true;
      if (span_mode_) {
        // Here the replacement gets a run of its own that is finished at once, while show_text
        // adds it to the open run. It is created before advance_only moves the origin, so it takes
        // its position from the start of the array.
        TjSpanBuffer run = TjSpanBuffer::create(state_stack_.current(), current_mcid_, current_font_);
        run.text = *entry->actual_text;
        finish_span_buffer(std::move(run));
      } else {
        const std::string actual = *entry->actual_text;
        show_text_chars(actual);
      }
    }
    advance_only(elements);
    return {};
  }
  if (span_mode_) return config_.word_boundary_mode ? show_tj_words(elements) : insert_tj_space_spans(elements);
  show_text_array_chars(elements);
  return {};
}

// Dispatches one operator to its handler. Operators that move the text position, change the
// coordinate system or alter the marked content nesting flush the open run first, since its text
// belongs to the earlier state. The handlers spell out their return type because std::visit needs
// the same one from all of them. Operators without a handler succeed with no effect.
PdfResult<void> TextExtractor::handle_text_operator(const Operator& operation) {
  return std::visit(
      platform::overloaded{
          [&](const op::MoveText& o) -> PdfResult<void> {
            flush_span_buffer();
            GraphicsState& gs = state();
            // The offset is measured from the start of the current line, not from where the last
            // string ended, and in the units of the line matrix. With a scale of 10 and a line
            // start at (100, 700), an offset of (2, -1) leads to (120, 690).
            gs.text_line_matrix = Matrix::multiply(Matrix{1, 0, 0, 1, o.tx, o.ty}, gs.text_line_matrix);
            gs.text_matrix = gs.text_line_matrix;
            return {};
          },
          [&](const op::MoveTextSetLeading& o) -> PdfResult<void> {
            flush_span_buffer();
            GraphicsState& gs = state();
            // The leading is the distance downwards, hence the sign: an offset of -14 sets it to
            // 14, and each following next-line operator moves down by 14.
            gs.leading = -o.ty;
            gs.text_line_matrix = Matrix::multiply(Matrix{1, 0, 0, 1, o.tx, o.ty}, gs.text_line_matrix);
            gs.text_matrix = gs.text_line_matrix;
            return {};
          },
          [&](const op::SetTextMatrix& o) -> PdfResult<void> {
            // If the run continues, run_continues has already stretched its advance up to the new
            // origin, so the following strings can simply be appended.
            if (!run_continues(o)) flush_span_buffer();
            GraphicsState& gs = state();
            gs.text_matrix = gs.text_line_matrix = Matrix{o.a, o.b, o.c, o.d, o.e, o.f};
            return {};
          },
          [&](const op::NextLine&) -> PdfResult<void> {
            flush_span_buffer();
            GraphicsState& gs = state();
            gs.text_line_matrix = Matrix::multiply(Matrix{1, 0, 0, 1, 0, -gs.leading}, gs.text_line_matrix);
            gs.text_matrix = gs.text_line_matrix;
            return {};
          },
          [&](const op::ShowText& o) -> PdfResult<void> { return show_text(o.text); },
          [&](const op::ShowTextArray& o) -> PdfResult<void> { return show_text_array(o.elements); },
          [&](const op::NextLineShowText& o) -> PdfResult<void> {
            // The line move flushes the old run, so ensure_run below opens a new one at the start
            // of the new line.
            if (auto r = handle_text_operator(Operator(op::NextLine{})); !r) return r;
            if (!span_mode_) {
              show_text_chars(o.text);
              return {};
            }
            ensure_run();
            return append_string_to_span_buffer(o.text);
          },
          [&](const op::NextLineShowTextSpaced& o) -> PdfResult<void> {
            // The finished line has to be flushed before the spacing values change. Both values
            // stay in the state for later strings.
            flush_span_buffer();
            state().word_spacing = o.word_spacing;
            state().char_spacing = o.char_spacing;
            if (auto r = handle_text_operator(Operator(op::NextLine{})); !r) return r;
            if (!span_mode_) {
              show_text_chars(o.text);
              return {};
            }
            ensure_run();
            return append_string_to_span_buffer(o.text);
          },
          [&](const op::SetCharSpacing& o) -> PdfResult<void> { state().char_spacing = o.value; return {}; },
          [&](const op::SetWordSpacing& o) -> PdfResult<void> { state().word_spacing = o.value; return {}; },
          [&](const op::SetHorizontalScaling& o) -> PdfResult<void> { state().horizontal_scaling = o.value; return {}; },
          [&](const op::SetLeading& o) -> PdfResult<void> { state().leading = o.value; return {}; },
          [&](const op::SetTextRise& o) -> PdfResult<void> { state().text_rise = o.value; return {}; },
          [&](const op::SetTextRenderMode& o) -> PdfResult<void> { state().render_mode = o.mode; return {}; },
          [&](const op::SetFont& o) -> PdfResult<void> { set_font(o.font, o.size); return {}; },
          [&](const op::SaveState&) -> PdfResult<void> {
            flush_span_buffer();
            state_stack_.save();
            return {};
          },
          [&](const op::RestoreState&) -> PdfResult<void> {
            flush_span_buffer();
            state_stack_.restore();
            // The font object and the excluded-ink flag are members outside the state stack, so
            // both are derived again from the font name and fill colour space just restored.
            lookup_current_font();
            if (!excluded_inks_.empty()) set_fill_excluded(set_color_space(state_stack_.current().fill_color_space));
            return {};
          },
          [&](const op::ConcatMatrix& o) -> PdfResult<void> {
            flush_span_buffer();
            GraphicsState& gs = state();
            // The new matrix goes on the left, so it applies to coordinates before the
            // transformations already in force.
            gs.ctm = Matrix::multiply(Matrix{o.a, o.b, o.c, o.d, o.e, o.f}, gs.ctm);
            return {};
          },
          [&](const op::SetFillRgb& o) -> PdfResult<void> {
            state().fill_rgb = {o.r, o.g, o.b};
            // A device colour names no special ink, so text becomes visible again after it.
            set_fill_excluded(false);
            return {};
          },
          [&](const op::SetStrokeRgb& o) -> PdfResult<void> { state().stroke_rgb = {o.r, o.g, o.b}; return {}; },
          [&](const op::SetFillGray& o) -> PdfResult<void> {
            state().fill_rgb = {o.gray, o.gray, o.gray};
            set_fill_excluded(false);
            return {};
          },
          [&](const op::SetStrokeGray& o) -> PdfResult<void> { state().stroke_rgb = {o.gray, o.gray, o.gray}; return {}; },
          [&](const op::SetFillCmyk& o) -> PdfResult<void> {
            state().fill_cmyk = std::array<float, 4>{o.c, o.m, o.y, o.k};
            state().fill_rgb = cmyk_to_rgb(o.c, o.m, o.y, o.k);
            set_fill_excluded(false);
            return {};
          },
          [&](const op::SetStrokeCmyk& o) -> PdfResult<void> {
            state().stroke_cmyk = std::array<float, 4>{o.c, o.m, o.y, o.k};
            state().stroke_rgb = cmyk_to_rgb(o.c, o.m, o.y, o.k);
            return {};
          },
          [&](const op::SetFillColorSpace& o) -> PdfResult<void> {
            // Done before the colour is reset, so a run ended by the change is flushed while the
            // state still holds its old colour.
            set_fill_excluded(set_color_space(o.name));
            if (fill_is_excluded_ink_) LOG_DEBUG(kTarget, "Fill color space {} matches excluded ink, suppressing text", o.name);
            GraphicsState& gs = state();
            gs.fill_color_space = o.name;
            // Choosing a space also resets the colour to black and drops the CMYK value of the
            // previous space, until new components arrive.
            gs.fill_rgb = {0, 0, 0};
            gs.fill_cmyk.reset();
            return {};
          },
          [&](const op::SetStrokeColorSpace& o) -> PdfResult<void> {
            GraphicsState& gs = state();
            // There is no ink check here, as the excluded-ink flag follows the fill colour alone.
            gs.stroke_color_space = o.name;
            gs.stroke_rgb = {0, 0, 0};
            gs.stroke_cmyk.reset();
            return {};
          },
          [&](const op::SetFillColor& o) -> PdfResult<void> { set_fill_components(o.components, false); return {}; },
          [&](const op::SetStrokeColor& o) -> PdfResult<void> { set_stroke_components(o.components, false); return {}; },
          [&](const op::SetFillColorN& o) -> PdfResult<void> {
            // A pattern leaves the previous fill colour in place.
            if (o.pattern) LOG_DEBUG(kTarget, "Pattern fill color not yet supported: {}", *o.pattern);
            else set_fill_components(o.components, true);
            return {};
          },
          [&](const op::SetStrokeColorN& o) -> PdfResult<void> {
            if (o.pattern) LOG_DEBUG(kTarget, "Pattern stroke color not yet supported: {}", *o.pattern);
            else set_stroke_components(o.components, true);
            return {};
          },
          [&](const op::BeginText&) -> PdfResult<void> {
            GraphicsState& gs = state();
            // Both matrices start afresh, so no position carries over from an earlier text object.
            gs.text_matrix = gs.text_line_matrix = Matrix::identity();
            return {};
          },
          [&](const op::EndText&) -> PdfResult<void> { flush_span_buffer(); return {}; },
          [&](const op::PaintXObject& o) -> PdfResult<void> {
            // Flushing first keeps the text before the XObject ahead of the text inside it and
            // stops the two from sharing a run.
            flush_span_buffer();
            return extract_xobject_text(o.name);
          },
          [&](const op::SetLineCap& o) -> PdfResult<void> { state().line_cap = o.cap; return {}; },
          [&](const op::SetLineJoin& o) -> PdfResult<void> { state().line_join = o.join; return {}; },
          [&](const op::SetMiterLimit& o) -> PdfResult<void> { state().miter_limit = o.limit; return {}; },
          [&](const op::SetFlatness& o) -> PdfResult<void> { state().flatness = o.tolerance; return {}; },
          [&](const op::SetRenderingIntent& o) -> PdfResult<void> { state().rendering_intent = o.intent; return {}; },
          [&](const op::SetExtGState& o) -> PdfResult<void> {
            LOG_DEBUG(kTarget, "ExtGState '{}' referenced (transparency/blend modes not yet fully supported)", o.name);
            return {};
          },
          [&](const op::PaintShading& o) -> PdfResult<void> {
            LOG_DEBUG(kTarget, "Shading pattern '{}' referenced (gradients not rendered in text extraction)", o.name);
            return {};
          },
          [&](const op::InlineImage& o) -> PdfResult<void> {
            if (o.image) {
              auto dim = [&](std::string_view key) -> std::int64_t {
                const Object* v = o.image->params.get(key);
                auto i = v ? v->as_integer() : std::nullopt;
                // A missing or non-integer dimension is logged as 0.
                return i.value_or(0);
              };
              LOG_DEBUG(kTarget, "Inline image encountered: {}x{} pixels, {} bytes of data (not rendered in text extraction)",
                        dim("W"), dim("H"), o.image->data.size());
            }
            return {};
          },
          [&](const op::BeginMarkedContent& o) -> PdfResult<void> {
            flush_span_buffer();
            MarkedContentEntry entry;
            entry.tag = o.tag;
            entry.is_artifact = o.tag == "Artifact";
            entry.placed_pdf = o.tag == "PlacedPDF";
            if (o.tag == "ReversedChars") reversed_chars_ = true;
            // Read before the push, because the entry is moved from there.
            const bool artifact = entry.is_artifact;
            push_marked_content(std::move(entry));
            if (artifact) LOG_DEBUG(kTarget, "Entered /Artifact marked content (BMC, no subtype)");
            return {};
          },
          [&](const op::BeginMarkedContentProps& o) -> PdfResult<void> {
            // The pending run must be finished before current_mcid_ changes below, or it could be
            // attributed to the new content.
            flush_span_buffer();
            MarkedContentEntry entry;
            entry.tag = o.tag;
            entry.is_artifact = o.tag == "Artifact";
            entry.placed_pdf = o.tag == "PlacedPDF";
            // Missing or unresolvable properties only leave the optional fields empty. The entry
            // is pushed all the same, because the matching end operator will pop one.
            if (o.properties) {
              if (auto props = resolve_marked_content_properties(*o.properties, resources_, document_)) {
                if (const Object* mcid = props->get("MCID")) {
                  // Only values that fit 32 unsigned bits are accepted: -1 and 4294967296 are
                  // ignored, and the MCID of the enclosing content then stays current.
                  if (auto v = mcid->as_integer(); v && *v >= 0 && *v <= 0xFFFFFFFFll) {
                    entry.mcid = static_cast<std::uint32_t>(*v);
                    current_mcid_ = entry.mcid;
                    seen_mcids_.insert(*entry.mcid);
                    LOG_DEBUG(kTarget, "Entered marked content with MCID: {}", *v);
                  }
                }
                if (const Object* at = props->get("ActualText")) {
                  if (const std::string* s = at->as_string()) {
                    entry.actual_text = decode_pdf_text_string(*s);
                    LOG_DEBUG(kTarget, "Marked content has ActualText: {}", *entry.actual_text);
                    // This may be the entry's own MCID or one inherited from enclosing content,
                    // which is why MCID is read before ActualText. A replacement without an MCID
                    // inside content 5 is recorded under 5.
                    if (current_mcid_) actual_text_mcids_.insert(*current_mcid_);
                  }
                }
                if (const Object* e = props->get("E")) {
                  if (const std::string* s = e->as_string()) {
                    entry.expansion = decode_pdf_text_string(*s);
                    LOG_DEBUG(kTarget, "Marked content has expansion /E: {}", *entry.expansion);
                  }
                }
                // Visibility is worked out only when some optional content group is hidden;
                // otherwise the entry keeps its default.
                if (o.tag == "OC" && !hidden_ocgs_.empty() && document_) {
                  entry.hidden = is_marked_content_hidden(*props, document_, hidden_ocgs_);
                } else if (entry.is_artifact) {
                  entry.artifact_type = parse_artifact_type(*props);
                }
              }
            }
            const bool artifact = entry.is_artifact;
            const bool typed = entry.artifact_type.has_value();
            push_marked_content(std::move(entry));
            if (artifact) {
              // The dereference relies on the push just above, which recorded this entry as the
              // innermost one with an artifact type.
              if (typed) LOG_DEBUG(kTarget, "Entered /Artifact marked content: {}", static_cast<int>(*innermost_artifact_type()));
              else LOG_DEBUG(kTarget, "Entered /Artifact marked content (no type specified)");
            }
            return {};
          },
          [&](const op::EndMarkedContent&) -> PdfResult<void> {
            // The run has to be flushed while its entry is still open, since popping changes the
            // current MCID and the hidden and ActualText bookkeeping.
            flush_span_buffer();
            pop_marked_content();
            return {};
          },
          [&](const auto&) -> PdfResult<void> { return {}; },
      },
      operation.variant());
}

}  // namespace pdf_kolim
