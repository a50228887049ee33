// A page's images: Do operators of the page and of the forms it draws, and
// inline images, each placed by the CTM in force.
#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/warnings.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/form_content_cache.h"
#include "pdf_kolim/extractors/image_decoding.h"
#include "pdf_kolim/extractors/image_extraction.h"
#include "pdf_kolim/extractors/image_samples.h"
#include "pdf_kolim/extractors/page_images.h"
#include "platform/log.h"
#include "platform/overloaded.h"
#include "platform/poison_mutex.h"
#include "platform/saturate.h"
#include "resolve.h"

namespace pdf_kolim {
namespace {

using document_detail::kDocumentTarget;

// Form images in form space, keyed by form and filter (listing and
// conversions keep different images), bounded in bytes.
struct FormImageCache {
  // The images stand as placed by the form's own matrix, before the CTM of any drawing of it.
  // `bytes` is their share of `total`.
  struct Entry {
    std::vector<ExtractedImage> images;
    std::uint64_t bytes = 0;
  };
  platform::PoisonMutex<std::map<std::tuple<std::uint32_t, std::uint16_t, ImageSizeFilter>, Entry>> entries;
  // Sum of `bytes` over the stored entries. Where both locks are held, this one is taken before
  // `entries`; taking them the other way round could deadlock.
  platform::PoisonMutex<std::uint64_t> total;
};

// Counts the image data only, not the records around it, so the cache limit is a limit on data.
std::uint64_t image_bytes(const std::vector<ExtractedImage>& images) {
  std::uint64_t n = 0;
  for (const ExtractedImage& im : images) {
    std::visit([&](const auto& d) { n += d.bytes.size(); }, im.data);
  }
  return n;
}

// A missing value, a failed load or a value that is not an integer gives 0. One reference is
// followed.
std::int64_t dimension(PdfDocument& doc, const Dictionary& d, std::string_view key) {
  const Object* v = d.get(key);
  if (!v) return 0;
  if (auto i = v->as_integer()) return *i;
  if (auto ref = v->as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (loaded) return loaded->as_integer().value_or(0);
  }
  return 0;
}

bool names_indexed(const Object* cs) {
  if (!cs) return false;
  if (cs->is_name("Indexed")) return true;
  const Array* arr = cs->as_array();
  return arr && !arr->empty() && (*arr)[0].is_name("Indexed");
}

// The returned pointer leads into `holder`, which the caller must keep alive and unchanged as long
// as the pointer is used. Null means that no colour space dictionary was found.
const Dictionary* color_spaces_of(PdfDocument& doc, const std::optional<Object>& resources, Object& holder) {
  if (!resources) return nullptr;
  Object res = *resources;
  // A failed load turns into a null object, which has no dictionary and so ends in the null return
  // below.
  if (auto ref = res.as_reference()) res = doc.load_object(*ref).value_or(Object());
  const Dictionary* d = res.dict();
  const Object* cs = d ? d->get("ColorSpace") : nullptr;
  if (!cs) return nullptr;
  holder = *cs;
  if (auto ref = holder.as_reference()) holder = doc.load_object(*ref).value_or(Object());
  return holder.dict();
}

}  // namespace

// Needs at least six elements and ignores further ones. A single element that is not a number
// rejects the whole matrix rather than counting as 0.
std::optional<Matrix> matrix_from_array(const Object& object) {
  const Array* arr = object.as_array();
  if (!arr || arr->size() < 6) return std::nullopt;
  float v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto n = (*arr)[i].as_number();
    if (!n) return std::nullopt;
    v[i] = static_cast<float>(*n);
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

// All four corners are mapped because rotation or skew can make any of them the extreme one. The
// unit square under 0, 2, -3, 0, 10, 20 has x from 7 to 10 and y from 20 to 22, so the result is x
// 7, y 20, width 3, height 2.
Rect transform_rect(const Rect& r, const Matrix& m) {
  const float xs[4] = {r.x, r.x + r.width, r.x, r.x + r.width};
  const float ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
  // NaN marks "nothing yet": `lo` and `hi` take the other operand, so the first corner replaces
  // it. A corner coordinate that is NaN is passed over in the same way.
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  auto lo = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
  auto hi = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
  for (int i = 0; i < 4; ++i) {
    const float x = m.a * xs[i] + m.c * ys[i] + m.e;
    const float y = m.b * xs[i] + m.d * ys[i] + m.f;
    min_x = lo(min_x, x);
    max_x = hi(max_x, x);
    min_y = lo(min_y, y);
    max_y = hi(max_y, y);
  }
  return Rect{min_x, min_y, max_x - min_x, max_y - min_y};
}

// Sets transform, box and rotation together so that they agree. An image fills the unit square of
// its own space, so its box is that square under the CTM.
void place_image(ExtractedImage& image, const Matrix& ctm) {
  image.transform = ctm;
  image.bbox = transform_rect(Rect{0, 0, 1, 1}, ctm);
  // Angle of the image's horizontal axis, converted from radians to degrees. With a = 0 and b = -1
  // it is -90, which ends as 270 below.
  const float degrees = std::atan2(ctm.b, ctm.a) * 57.29578f;
  const std::int32_t whole = platform::saturating_cast<std::int32_t>(std::round(degrees));
  std::int32_t r = whole % 360;
  if (r < 0) r += 360;
  image.rotation_degrees = r;
}

// Wraps the inline parameters and data in a stream object so that inline images pass through the
// same extraction as image XObjects. The normalised dictionary is what that path reads.
PdfResult<ExtractedImage> PdfDocument::inline_image_record(const Dictionary& params, std::string_view data,
                                                           const Matrix& ctm, const Dictionary* color_space_resources,
                                                           ImageSamples samples) {
  const Object stream(Stream{normalize_inline_image_dict(params), platform::SharedBytes(std::string(data))});
  // No reference is given, since an inline image is not an object of its own.
  auto image = extract_image_xobject(stream, this, std::nullopt, color_space_resources, samples);
  if (!image) return std::unexpected(std::move(image.error()));
  place_image(*image, ctm);
  return std::move(*image);
}

// Returns the images drawn by one Do operator, already placed by `ctm`; a form calls back into
// this method for the names it draws. An unknown name or another subtype gives an empty list.
// Errors are kept for an entry that cannot be loaded or has no dictionary. `visited` is the path
// of open forms and is back to its former state on return.
PdfResult<std::vector<ExtractedImage>> PdfDocument::extract_image_xobjects(
    std::string_view name, const Dictionary& xobjects, const std::optional<Object>& parent_resources,
    const Matrix& ctm, std::vector<ObjectRef>& visited, const ImageSizeFilter& filter) {
  std::vector<ExtractedImage> out;
  const Object* entry = xobjects.get(name);
  if (!entry) return out;
  Object object = *entry;
  const auto ref = entry->as_reference();
  if (ref) {
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    object = std::move(*loaded);
  }
  const Dictionary* dict = object.dict();
  if (!dict) return std::unexpected(PdfError::parse(0, "XObject is not a dictionary"));
  const Object* subtype = dict->get("Subtype");
  if (!subtype || !subtype->as_name()) return out;

  if (subtype->is_name("Form")) {
    // A form is identified by its reference, both in the cache key and in the cycle check, so a
    // direct one is not walked.
    if (!ref || !parent_resources) return out;
    // Only forms still open are listed, so a form may be drawn many times in a row but not from
    // within itself. The length of the list is also the nesting depth.
    if (visited.size() >= kMaxImageFormNesting || std::find(visited.begin(), visited.end(), *ref) != visited.end()) {
      return out;
    }
    auto& cache = state<FormImageCache>();
    const auto key = std::make_tuple(ref->id, ref->gen, filter);
    {
      // The copy is made under the lock because it reads the stored entry. The lock is released
      // before the walk below, which can come back here for nested forms.
      auto entries = lock_or_recover(cache.entries);
      if (auto it = entries->find(key); it != entries->end()) {
        return clone_images_placed(it->second.images, ctm);
      }
    }
    visited.push_back(*ref);
    // Each way out after the push has to call this, or the form would look open to the rest of the
    // walk and its later drawings would be skipped.
    auto leave = [&] { visited.pop_back(); };
    std::optional<Object> resources;
    if (const Object* r = dict->get("Resources")) resources = *r;
    else resources = parent_resources;
    Object resolved_resources = *resources;
    if (auto rr = resolved_resources.as_reference()) {
      auto loaded = load_object(*rr);
      // Returns before the cache is filled, so a form that failed here is tried again the next
      // time it is drawn.
      if (!loaded) {
        leave();
        return out;
      }
      resolved_resources = std::move(*loaded);
    }
    std::optional<Object> form_xobjects;
    if (const Dictionary* rd = resolved_resources.dict()) {
      if (const Object* x = rd->get("XObject")) {
        Object xo = *x;
        if (auto xr = xo.as_reference()) {
          auto loaded = load_object(*xr);
          if (!loaded) {
            leave();
            return out;
          }
          xo = std::move(*loaded);
        }
        if (xo.dict()) form_xobjects = std::move(xo);
      }
    }
    // A missing or malformed Matrix falls back to the default one and does not drop the form.
    const Matrix form_matrix = dict->get("Matrix") ? matrix_from_array(*dict->get("Matrix")).value_or(Matrix{})
                                                   : Matrix{};
    auto bytes = form_content(*this, *ref, object);
    if (!bytes) {
      LOG_WARN(kDocumentTarget, "Failed to decode Form XObject stream: {}, skipping", bytes.error().display());
      leave();
      return out;
    }
    // Declared at this level because `color_spaces` points into it and is used throughout the
    // operator loop.
    Object cs_holder;
    const Dictionary* color_spaces = color_spaces_of(*this, resources, cs_holder);
    // The stack starts from the form's matrix and not from `ctm`, so the images gathered in `out`
    // do not depend on where the form is drawn. That lets one cache entry serve every placement;
    // `ctm` is applied in the final clone.
    std::vector<Matrix> stack{form_matrix};
    const auto operations =
        collect_image_operations(**bytes);
    for (const Operator& operation : operations) {
      std::visit(platform::overloaded{
                     [&](const op::SaveState&) { stack.push_back(stack.back()); },
                     [&](const op::RestoreState&) {
                       // The bottom entry is never popped, so surplus restores do nothing and
                       // `stack.back()` stays valid.
                       if (stack.size() > 1) stack.pop_back();
                     },
                     [&](const op::ConcatMatrix& o) {
                       // The new matrix goes in front of the one in force, since order matters: a
                       // scale by 2 inside a shift by 10 takes x = 1 to 12, while the reverse
                       // order would give 22.
                       stack.back() = Matrix::multiply(Matrix{o.a, o.b, o.c, o.d, o.e, o.f}, stack.back());
                     },
                     [&](const op::PaintXObject& o) {
                       if (!form_xobjects) return;
                       // This form's resources are passed down, so a nested form without its own
                       // looks in them and not in the page's.
                       auto inner = extract_image_xobjects(o.name, *form_xobjects->dict(), resources, stack.back(),
                                                           visited, filter);
                       // A nested XObject that fails is left out; the others are kept.
                       if (inner) {
                         for (auto& im : *inner) out.push_back(std::move(im));
                       }
                     },
                     [&](const op::InlineImage& o) {
                       if (!o.image) return;
                       auto im = inline_image_record(o.image->params, o.image->data, stack.back(), color_spaces,
                                                 filter.samples);
                       if (im) out.push_back(std::move(*im));
                     },
                     [&](const auto&) {},
                 },
                 operation.variant());
    }
    leave();
    const std::uint64_t size = image_bytes(out);
    {
      auto total = lock_or_recover(cache.total);
      // Nothing is evicted: once the limit would be passed, further forms are not stored and are
      // walked again on each drawing. Both locks are held across test and insert, so concurrent
      // inserts cannot overrun the limit together.
      if (*total + size <= kFormImageCacheBytes) {
        auto entries = lock_or_recover(cache.entries);
        // emplace reports false when another walk has stored the same key in the meantime; the
        // total then stays as it is. `out` is copied because the return below still needs it.
        if (entries->emplace(key, FormImageCache::Entry{out, size}).second) *total += size;
      }
    }
    return clone_images_placed(out, ctm);
  }

  if (!subtype->is_name("Image")) return out;
  const std::int64_t width = dimension(*this, *dict, "Width");
  const std::int64_t height = dimension(*this, *dict, "Height");
  // The tests on the declared size come before decoding, so a rejected image costs no decoding.
  if (width < filter.min_width || height < filter.min_height) return out;
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > filter.max_pixels) return out;
  // An extra minimum for palette images, switched off by 0. One side below it is enough to drop
  // the image.
  if (filter.min_indexed_side > 0 && (width < filter.min_indexed_side || height < filter.min_indexed_side) &&
      names_indexed(dict->get("ColorSpace"))) {
    return out;
  }
  if (Stream* stream = object.as_stream_mut()) {
    if (const Object* cs = stream->dict.get("ColorSpace")) {
      if (auto cs_ref = cs->as_reference()) {
        // Changes the local `object` so that the extraction below finds the colour space itself in
        // place of a reference. If the load fails, the reference is left in.
        if (auto loaded = load_object(*cs_ref)) stream->dict.set("ColorSpace", std::move(*loaded));
      }
    }
  }
  Object cs_holder;
  const Dictionary* color_spaces = color_spaces_of(*this, parent_resources, cs_holder);
  auto image = extract_image_xobject(object, this, ref, color_spaces, filter.samples);
  // An image that cannot be decoded gives an empty list, not an error.
  if (!image) return out;
  place_image(*image, ctm);
  out.push_back(std::move(*image));
  return out;
}

// Walks the page's own operators as the form branch walks a form's, but keeps no result. Fails
// only when the page or its content cannot be read; without usable resources, the inline images
// are still returned.
PdfResult<std::vector<ExtractedImage>> PdfDocument::extract_page_images(std::uint64_t index,
                                                                        const ImageSizeFilter& filter) {
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  auto content = page_content_shared(index);
  if (!content) return std::unexpected(std::move(content.error()));
  std::optional<Object> resources;
  if (const Dictionary* pd = page->dict()) {
    if (const Object* r = pd->get("Resources")) resources = *r;
  }
  Object resolved = resources ? *resources : Object();
  // A failed load leaves a null object, so named XObjects are skipped while the walk goes on.
  if (auto rr = resolved.as_reference()) resolved = load_object(*rr).value_or(Object());
  std::optional<Object> xobjects;
  if (const Dictionary* rd = resolved.dict()) {
    if (const Object* x = rd->get("XObject")) {
      Object xo = *x;
      if (auto xr = xo.as_reference()) xo = load_object(*xr).value_or(Object());
      if (xo.dict()) xobjects = std::move(xo);
    }
  }
  Object cs_holder;
  const Dictionary* color_spaces = color_spaces_of(*this, resources, cs_holder);
  std::vector<ExtractedImage> out;
  std::vector<Matrix> stack{Matrix{}};
  for (const Operator& operation : collect_image_operations(**content)) {
    std::visit(platform::overloaded{
                   [&](const op::SaveState&) { stack.push_back(stack.back()); },
                   [&](const op::RestoreState&) {
                     if (stack.size() > 1) stack.pop_back();
                   },
                   [&](const op::ConcatMatrix& o) {
                     stack.back() = Matrix::multiply(Matrix{o.a, o.b, o.c, o.d, o.e, o.f}, stack.back());
                   },
                   [&](const op::PaintXObject& o) {
                     if (!xobjects) return;
                     // Starts empty for each Do, since no form is open at page level.
                     std::vector<ObjectRef> visited;
                     auto images = extract_image_xobjects(o.name, *xobjects->dict(), resources, stack.back(), visited,
                                                          filter);
                     if (images) {
                       for (auto& im : *images) out.push_back(std::move(im));
                     }
                   },
                   [&](const op::InlineImage& o) {
                     if (!o.image) return;
                     auto im = inline_image_record(o.image->params, o.image->data, stack.back(), color_spaces,
                                                 filter.samples);
                     if (im) out.push_back(std::move(*im));
                   },
                   [&](const auto&) {},
               },
               operation.variant());
  }
  return out;
}

// Gives each of the first `count` images a data URI or a saved file. Images that fail or are too
// large are left out, so a target's index is its place in `images` and not in the result.
std::vector<PageImageTarget> PdfDocument::page_image_targets(const std::vector<ExtractedImage>& images,
                                                             std::size_t count, const PageImageOptions& options,
                                                             std::uint64_t page_index) {
  std::vector<PageImageTarget> targets;
  const std::size_t n = std::min(count, images.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ExtractedImage& image = images[i];
    // Embedding takes precedence over the output directory: an image that is not embedded is not
    // saved to a file instead.
    if (options.embed_images) {
      auto uri = image_data_uri(image);
      if (!uri) {
        LOG_WARN(kDocumentTarget, "Failed to encode image {}: {}", i, uri.error().display());
        continue;
      }
      // The cap is measured on the whole URI, its prefix included.
      if (uri->size() <= kMaxInlineImageUriBytes) {
        targets.push_back({i, std::move(*uri)});
        continue;
      }
      // The decoded size is worked out from the base64 text after the comma, without its padding.
      // Four characters carry three bytes, so KB is length times 3 over 4096: 8192 characters make
      // 6 KB.
      std::string_view payload = *uri;
      if (auto comma = payload.find(','); comma != std::string_view::npos) payload.remove_prefix(comma + 1);
      while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
      // The record carries the page index from 0, while its message counts pages and images from
      // 1.
      warning_list().push(StructuredWarning{
          WarningCategory::ImageSuppressed, page_index,
          fmt::format("image {} on page {} is ~{} KB decoded ({} KB as a base64 data URI) and exceeds the {} KB "
                      "inline-image cap, so it was not embedded",
                      i + 1, page_index + 1, payload.size() * 3 / 4096, uri->size() / 1024,
                      kMaxInlineImageUriBytes / 1024),
          std::nullopt});
      continue;
    }
    if (!options.image_output_dir) continue;
    // Numbered by place in `images`, so skipped images leave gaps: the third image of page index 0
    // is page1_3.png.
    const std::string name = fmt::format("page{}_{}.png", page_index + 1, i + 1);
    const std::filesystem::path path = std::filesystem::path(*options.image_output_dir) / name;
    std::error_code ignored;
    // The error is ignored here because a directory that is missing after this makes the save
    // below fail, and that is logged.
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto saved = encode_image_png(image, path.string()); !saved) {
      LOG_WARN(kDocumentTarget, "Failed to save image {}: {}", i, saved.error().display());
      continue;
    }
    // Joined with "/" and not through the path type, so the link has the same form on every
    // platform.
    targets.push_back({i, *options.image_output_dir + "/" + name});
  }
  return targets;
}

std::string PdfDocument::write_page_images(const std::vector<ExtractedImage>& images, std::size_t count,
                                           const PageImageOptions& options, std::uint64_t page_index) {
  std::string out;
  for (const PageImageTarget& target : page_image_targets(images, count, options, page_index)) {
    // The rule is written once, before the first image, so a page without targets adds nothing at
    // all.
    if (out.empty()) out += "\n\n---\n\n";
    // Uses the image's own index, so the number in the text matches the one in the file name.
    out += fmt::format("![Image {} from page {}]({})\n\n", target.index + 1, page_index + 1, target.target);
  }
  return out;
}

}  // namespace pdf_kolim
