// Form XObject text: a Do followed into the form's content, interpreted by
// the same extractor under the form's matrix and resources, with
// document-wide caches of text-free forms, decoded form content and the
// spans of a form drawn again at one place in one state.
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/content/dispatch.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/text_extractor.h"
#include "pdf_kolim/page_predicates.h"
#include "pdf_kolim/warnings.h"
#include "platform/log.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {
namespace {

constexpr const char* kTarget = "pdf_kolim::extractors::text";
// Budget of each byte cache per document.
constexpr std::uint64_t kFormCacheBytes = 52'428'800;

using RefKey = std::pair<std::uint32_t, std::uint16_t>;

// Forms found to give no text, by id and generation alone: the tests that put one here read its
// resources and content, not where or how it is drawn.
struct TextFreeForms {
  platform::PoisonMutex<std::set<RefKey>> refs;
};

// Nothing is evicted. Content that no longer fits the budget is still used, but is decoded again
// the next time the form is followed.
struct FormContentCache {
  struct State {
    std::map<RefKey, platform::SharedBytes> entries;
    std::uint64_t bytes = 0;
  };
  platform::PoisonMutex<State> state;
};

struct FormSpanCache {
  struct State {
    // An entry without a vector records a form that was followed and gave no spans, so that it is
    // not followed again.
    std::map<FormPlacementKey, std::optional<std::vector<TextSpan>>> entries;
    std::uint64_t bytes = 0;
  };
  platform::PoisonMutex<State> state;
};

std::int64_t scaled(float v) {
  const double x = std::round(static_cast<double>(v) * 1000.0);
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// An estimate for the budget: the struct, its two strings' lengths and four bytes for each width
// and offset. It must give the same figure for an unchanged entry, since replacing one subtracts
// its size again.
std::uint64_t spans_bytes(const std::vector<TextSpan>& spans) {
  std::uint64_t total = 0;
  for (const TextSpan& s : spans) {
    total += sizeof(TextSpan) + s.text.size() + s.font_name.size() +
             4 * (s.char_widths.size() + s.char_x_offsets.size());
  }
  return total;
}

std::optional<float> number_of(const Object& o) {
  auto v = o.as_number();
  return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

}  // namespace

// One key serves two lookups, the placements already seen by this extractor and the spans cached
// for the document. A form drawn at another offset, fill colour or font size gets another key and
// is followed again.
FormPlacementKey TextExtractor::placement_key(ObjectRef ref) const {
  const GraphicsState& gs = state_stack_.current();
  const Matrix& m = gs.ctm;
  FormPlacementKey key;
  key.ref_id = ref.id;
  key.ref_gen = ref.gen;
  key.ctm = {scaled(m.a), scaled(m.b), scaled(m.c), scaled(m.d), scaled(m.e), scaled(m.f)};
  key.mcid = current_mcid_;
  key.artifact_type = innermost_artifact_type();
  key.fill = {scaled(gs.fill_rgb[0]), scaled(gs.fill_rgb[1]), scaled(gs.fill_rgb[2])};
  key.font_name = gs.font_name;
  key.text_state = {scaled(gs.font_size), scaled(gs.char_spacing), scaled(gs.word_spacing),
                    scaled(gs.horizontal_scaling), scaled(gs.text_rise)};
  key.render_mode = gs.render_mode;
  return key;
}

// Both the resources and their XObject entry may be references, and each is loaded first. A failed
// load leaves the map as it was and reports nothing; extract_xobject_text does the same loads
// beforehand to get the error.
void TextExtractor::fill_xobject_names() {
  // Callers check resources_ first.
  Object resources = *resources_;
  if (auto ref = resources.as_reference(); ref && document_) {
    auto loaded = document_->load_object(*ref);
    if (!loaded) return;
    resources = std::move(*loaded);
  }
  const Dictionary* dict = resources.dict();
  const Object* entry = dict ? dict->get("XObject") : nullptr;
  if (!entry) return;
  Object xobjects = *entry;
  if (auto ref = xobjects.as_reference(); ref && document_) {
    auto loaded = document_->load_object(*ref);
    if (!loaded) return;
    xobjects = std::move(*loaded);
  }
  const Dictionary* names = xobjects.dict();
  if (!names) return;
  for (const auto& [name, value] : *names) {
    auto ref = value.as_reference();
    // Direct values are recorded too, marked as no reference, so that a Do naming one finds it and
    // stops without filling the map again.
    xobject_names_[std::string(name)] = XObjectName{ref.has_value(), ref.value_or(ObjectRef{})};
  }
}

void TextExtractor::note_form_limit(std::string_view limit) {
  // One flag covers both limits, so whichever is reached first is the one reported.
  if (form_limit_warned_) return;
  form_limit_warned_ = true;
  StructuredWarning warning;
  warning.category = WarningCategory::Layout;
  // The front of the scope stack is read, not the back, because nested forms push their own scopes
  // above it.
  if (const auto* page = std::get_if<McidScope::Page>(&scope_stack_.front().value)) warning.page = page->index;
  warning.message = fmt::format("Form XObject text not followed past {}; the text of further forms is skipped", limit);
  push_thread_warning(std::move(warning));
}

// Runs the cheap exits first (limits, name, repeated placement, the two document caches), then
// loads the form and interprets its content with this same extractor, putting the outer state back
// afterwards. An error is returned only when the resources or the form object cannot be loaded; a
// form that fails to decode or parse is logged and the call succeeds.
PdfResult<void> TextExtractor::extract_xobject_text(const std::string& name) {
  if (form_depth_ >= kMaxFormDepth) {
    note_form_limit("10 nested levels");
    return {};
  }
  if (forms_followed_ >= kMaxFormsFollowed) {
    note_form_limit("500 forms in one extraction");
    return {};
  }
  auto found = xobject_names_.find(name);
  if (found == xobject_names_.end()) {
    if (!resources_) return {};
    if (auto ref = resources_->as_reference(); ref && document_) {
      if (auto loaded = document_->load_object(*ref); !loaded) return std::unexpected(std::move(loaded.error()));
    }
    if (const Dictionary* d = resources_->dict(); d && d->get("XObject") && document_) {
      if (auto ref = d->get("XObject")->as_reference()) {
        if (auto loaded = document_->load_object(*ref); !loaded) return std::unexpected(std::move(loaded.error()));
      }
    }
    fill_xobject_names();
    found = xobject_names_.find(name);
    if (found == xobject_names_.end()) return {};
  }
  if (!found->second.is_reference) return {};
  const ObjectRef ref = found->second.target;
  const RefKey ref_key{ref.id, ref.gen};
  const FormPlacementKey key = placement_key(ref);
  // The placement is marked before the form is followed, so a form drawing itself in an unchanged
  // state ends here. One whose matrix moves it at each level gets new keys and is ended by the
  // depth limit.
  if (!seen_form_placements_.insert(key).second) return {};
  if (!document_) return {};
  PdfDocument& doc = *document_;
  if (lock_or_recover(doc.state<TextFreeForms>().refs)->contains(ref_key)) return {};
  if (!doc.is_form_xobject(ref)) return {};

  // The key holds neither the hidden_ocgs_ nor the excluded_inks_ set, and the cache stores spans
  // only, so it is used just when both sets are empty and spans are being made.
  const bool cacheable = hidden_ocgs_.empty() && excluded_inks_.empty() && span_mode_;
  if (cacheable) {
    // Outer empty means not cached, inner empty means known to give no spans. The entry is copied
    // out in a block of its own, so the lock is released before the spans are appended.
    std::optional<std::optional<std::vector<TextSpan>>> hit;
    {
      auto cache = lock_or_recover(doc.state<FormSpanCache>().state);
      if (auto it = cache->entries.find(key); it != cache->entries.end()) hit = it->second;
    }
    if (hit) {
      if (*hit) {
        for (TextSpan& s : **hit) {
          // Cached spans carry the numbers of the extraction that made them; new ones put them in
          // order at this point of the content.
          s.sequence = span_sequence_++;
          spans_.push_back(std::move(s));
        }
      }
      return {};
    }
  }

  auto object = doc.load_object(ref);
  if (!object) return std::unexpected(std::move(object.error()));
  const Dictionary* form = object->dict();
  if (!form) {
    LOG_DEBUG(kTarget, "XObject '{}' is not a dictionary", name);
    return {};
  }
  const Object* subtype = form->get("Subtype");
  const std::string* subtype_name = subtype ? subtype->as_name() : nullptr;
  if (subtype_name && *subtype_name == "Image") {
    LOG_DEBUG(kTarget, "Skipping Image XObject: {}", name);
    return {};
  }
  if (!subtype_name || *subtype_name != "Form") {
    LOG_DEBUG(kTarget, "Unknown XObject subtype for '{}': {}", name,
              subtype_name ? fmt::format("Some(\"{}\")", *subtype_name) : std::string("None"));
    return {};
  }
  LOG_DEBUG(kTarget, "Processing Form XObject: {}", name);

  const Object* own_resources = form->get("Resources");
  std::optional<Object> form_resources;
  if (own_resources) {
    Object r = *own_resources;
    bool loaded_ok = true;
    if (auto rref = r.as_reference()) {
      auto loaded = doc.load_object(*rref);
      if (loaded) r = std::move(*loaded);
      else loaded_ok = false;
    }
    // This shortcut needs a dictionary that was really read. A form without a Resources entry goes
    // on with the fonts and names of the content drawing it.
    if (loaded_ok && r.dict() && !r.dict()->get("Font") && !r.dict()->get("XObject")) {
      LOG_DEBUG(kTarget, "Skipping Form XObject '{}': no Font/XObject in Resources", name);
      lock_or_recover(doc.state<TextFreeForms>().refs)->insert(ref_key);
      return {};
    }
    // If the load failed, the bare reference is kept, so the form still counts as having resources
    // of its own.
    form_resources = loaded_ok ? std::move(r) : *own_resources;
  }
  // Counted only from here, so repeats, cache hits and the skips above do not use up the limit.
  ++forms_followed_;

  platform::SharedBytes content;
  {
    auto cache = lock_or_recover(doc.state<FormContentCache>().state);
    if (auto it = cache->entries.find(ref_key); it != cache->entries.end()) content = it->second;
  }
  if (content.empty()) {
    auto decoded = doc.decode_stream(*object, ref.id, ref.gen);
    if (!decoded) {
      LOG_WARN(kTarget, "Failed to decode Form XObject '{}' stream: {}, skipping", name, decoded.error().display());
      return {};
    }
    content = platform::SharedBytes(std::string(decoded->begin(), decoded->end()));
    auto cache = lock_or_recover(doc.state<FormContentCache>().state);
    // The lock is not held while decoding, so an entry may have appeared meanwhile; without this
    // test its size would be counted twice.
    if (!cache->entries.contains(ref_key) && cache->bytes + content.size() <= kFormCacheBytes) {
      cache->bytes += content.size();
      cache->entries.emplace(ref_key, content);
    }
  }
  if (!content_has_do_operator(content.view())) {
    LOG_DEBUG(kTarget, "Skipping text-free Form XObject '{}' ({} bytes)", name, content.size());
    lock_or_recover(doc.state<TextFreeForms>().refs)->insert(ref_key);
    return {};
  }

  Matrix form_matrix;
  if (const Object* m = form->get("Matrix")) {
    if (const Array* a = m->as_array(); a && a->size() > 0) {
      // Entries that are missing or not numbers keep the identity's value: [2 0 0 2] gives 2, 0,
      // 0, 2, 0, 0.
      float v[6] = {1, 0, 0, 1, 0, 0};
      for (std::size_t i = 0; i < 6 && i < a->size(); ++i) {
        if (auto n = number_of((*a)[i])) v[i] = *n;
      }
      form_matrix = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  }
  std::optional<std::array<float, 4>> box;
  if (const Object* b = form->get("BBox")) {
    if (const Array* a = b->as_array(); a && a->size() >= 4) {
      std::array<float, 4> v{};
      bool ok = true;
      // A corner value that is no finite number drops the whole box, and the form's output is then
      // not clipped. The corners may come in either order: [100 200 0 0] becomes 0, 0, 100, 200.
      for (std::size_t i = 0; i < 4 && ok; ++i) {
        auto n = number_of((*a)[i]);
        ok = n && std::isfinite(*n);
        if (ok) v[i] = *n;
      }
      if (ok) box = std::array<float, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                                         std::max(v[1], v[3])};
    }
  }

  std::optional<PageFontMap> saved_fonts;
  std::optional<std::optional<Object>> saved_resources;
  std::map<std::string, XObjectName, std::less<>> saved_names;
  if (form_resources) {
    // The fonts are copied, not moved, so the current ones stay available if the form's fail to
    // load. The name map is moved away and cleared, since an outer name may stand for another
    // object inside the form.
    saved_fonts = page_fonts_;
    saved_resources = resources_;
    saved_names = std::move(xobject_names_);
    xobject_names_.clear();
    if (auto r = doc.load_resource_fonts_into(*form_resources, *this); !r) {
      LOG_DEBUG(kTarget, "Failed to load fonts for Form XObject '{}': {}, using page fonts", name, r.error().display());
    }
    resources_ = *form_resources;
  }
  // Records from these positions on belong to this form and the forms nested in it; clipping and
  // caching rely on that.
  const std::size_t spans_before = spans_.size();
  const std::size_t chars_before = chars_.size();
  const std::size_t placed_before = placed_chars_.size();
  state_stack_.save();
  const Matrix product = Matrix::multiply(form_matrix, state_stack_.current().ctm);
  state_stack_.current_mut().ctm = product;
  scope_stack_.push_back(McidScope{McidScope::Form{ref}});
  ++form_depth_;
  auto parsed = parse_and_dispatch_content(*this, content.view());
  // Text still in the buffer has to become spans while the form's scope is in place, and before
  // the clip and the cache read the list.
  flush_span_buffer();
  --form_depth_;
  scope_stack_.pop_back();
  if (!parsed) {
    LOG_DEBUG(kTarget, "Error parsing Form XObject '{}' content stream: {}, partial text may be extracted", name,
              parsed.error().display());
  }
  // Clipping comes before caching, so replayed spans are already clipped.
  if (box) clip_form_output(spans_before, chars_before, placed_before, product, *box);
  // A form without resources of its own is shown with those of its caller, which the key does not
  // hold, so its spans are not stored.
  if (cacheable && form_resources) {
    std::optional<std::vector<TextSpan>> made;
    if (spans_.size() > spans_before) made.emplace(spans_.begin() + static_cast<std::ptrdiff_t>(spans_before), spans_.end());
    const std::uint64_t size = made ? spans_bytes(*made) : 0;
    auto cache = lock_or_recover(doc.state<FormSpanCache>().state);
    auto it = cache->entries.find(key);
    // The size of an entry being replaced is taken off first: with 1000 bytes held, an old entry
    // of 300 and a new one of 500, the total becomes 1200.
    const std::uint64_t old = it != cache->entries.end() && it->second ? spans_bytes(*it->second) : 0;
    if (cache->bytes - old + size <= kFormCacheBytes) {
      cache->bytes = cache->bytes - old + size;
      cache->entries[key] = std::move(made);
    }
  }
  state_stack_.restore();
  if (saved_fonts) {
    page_fonts_ = std::move(*saved_fonts);
    resources_ = std::move(*saved_resources);
    xobject_names_ = std::move(saved_names);
  }
  // The current font may be one of the form's. It is looked up again only now, when both the
  // graphics state and the font map are the outer ones.
  lookup_current_font();
  // The form may have changed the fill's colour space, so the exclusion is worked out again from
  // the restored one.
  if (!excluded_inks_.empty()) set_fill_excluded(set_color_space(state_stack_.current().fill_color_space));
  return {};
}

// Drops the form's records whose centre falls outside its box as mapped by `m`. Records are kept
// or removed whole, never cut, and a box without a positive width and height clips nothing.
void TextExtractor::clip_form_output(std::size_t spans_before, std::size_t chars_before, std::size_t placed_before,
                                     const Matrix& m, const std::array<float, 4>& box) {
  if (!(box[2] - box[0] > 0 && box[3] - box[1] > 0)) return;
  if (spans_.size() == spans_before && chars_.size() == chars_before && placed_chars_.size() == placed_before) return;
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  // All four corners are mapped because a rotation swaps the extremes: a quarter turn (0, 1, -1,
  // 0, 0, 0) takes the box 0, 0, 100, 50 to x from -50 to 0 and y from 0 to 100. Under a slant the
  // result is the upright box around the shape.
  for (auto [x, y] : {std::pair{box[0], box[1]}, std::pair{box[2], box[1]}, std::pair{box[0], box[3]},
                      std::pair{box[2], box[3]}}) {
    const float px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
    min_y = std::min(min_y, py);
    max_y = std::max(max_y, py);
  }
  if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) || !std::isfinite(max_y)) return;
  auto inside = [&](const Rect& r) {
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // With max_x at 100, a record 20 wide starting at 90 has its centre at 100 and stays; starting
    // at 95 its centre is 105, past the margin of 1, and it goes.
    return cx >= min_x - 1 && cx <= max_x + 1 && cy >= min_y - 1 && cy <= max_y + 1;
  };
  const bool spans_out = std::any_of(spans_.begin() + static_cast<std::ptrdiff_t>(spans_before), spans_.end(),
                                     [&](const TextSpan& s) { return !inside(s.bbox); });
  const bool chars_out = std::any_of(chars_.begin() + static_cast<std::ptrdiff_t>(chars_before), chars_.end(),
                                     [&](const TextChar& c) { return !inside(c.bbox); });
  const bool placed_out = std::any_of(placed_chars_.begin() + static_cast<std::ptrdiff_t>(placed_before),
                                      placed_chars_.end(), [&](const PlacedChar& c) { return !inside(c.bbox); });
  if (!spans_out && !chars_out && !placed_out) return;
  if (document_) {
    std::uint64_t page = 0;
    if (const auto* p = std::get_if<McidScope::Page>(&scope_stack_.front().value)) page = p->index;
    if (auto media = document_->page_media_box(page)) {
      const float area = ((*media)[2] - (*media)[0]) * ((*media)[3] - (*media)[1]);
      // A box covering at least 60% of the page's media box is not clipped at all: on a page of
      // 600 by 800 that starts at an area of 288,000. A media box of zero area does not exempt
      // anything.
      if (area != 0 && (max_x - min_x) * (max_y - min_y) >= 0.6f * std::fabs(area)) return;
    }
  }
  if (spans_out) {
    // Starting at the form's first span leaves earlier text alone, and remove_if keeps the
    // remaining spans in order.
    auto first = spans_.begin() + static_cast<std::ptrdiff_t>(spans_before);
    spans_.erase(std::remove_if(first, spans_.end(), [&](const TextSpan& s) { return !inside(s.bbox); }), spans_.end());
  }
  if (chars_out) {
    auto first = chars_.begin() + static_cast<std::ptrdiff_t>(chars_before);
    chars_.erase(std::remove_if(first, chars_.end(), [&](const TextChar& c) { return !inside(c.bbox); }), chars_.end());
  }
  if (placed_out) {
    auto first = placed_chars_.begin() + static_cast<std::ptrdiff_t>(placed_before);
    placed_chars_.erase(std::remove_if(first, placed_chars_.end(), [&](const PlacedChar& c) { return !inside(c.bbox); }),
                        placed_chars_.end());
  }
}

}  // namespace pdf_kolim
