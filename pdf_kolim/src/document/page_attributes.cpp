// Page lookups every page operation stands on: a page's reference, its
// rotation, media and crop boxes, text entries of /Info, and one level of
// indirection.
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "document/page_ref_walk.h"
#include "document/resolve.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/text_string.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "platform/unicode_props.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

using Visited = std::unordered_set<ObjectRef, ObjectRefHash>;
using Box = std::array<float, 4>;

// Minimum and maximum that take the other operand when one is NaN.
float min_of(float a, float b) {
  // NaN compares false with everything, so std::min alone would hand back a NaN that came first.
  // Two NaNs still give NaN.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}
float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// Walks one node of the tree by /Type, appending its pages in order. Errors
// of kids are dropped (their branch adds nothing); the node's own error is
// returned. A branch deeper than the page-tree limit fails like a bad kid.
PdfResult<void> enumerate_node(PdfDocument& doc, ObjectRef node, std::vector<ObjectRef>& pages, Visited& visited,
                               std::uint32_t depth) {
  // The root is walked at depth 0, so a node exactly at the limit is still read. The test stands
  // before the load, so a branch that is too deep costs no further object reads.
  if (depth > limits::kMaxPageTreeDepth)
    return std::unexpected(
        PdfError::invalid_pdf(fmt::format("Page tree nested deeper than {} levels", limits::kMaxPageTreeDepth)));
  // Nodes are never taken out of `visited`, so it covers the whole walk and not just the current
  // path. This ends loops, and it also means a page listed under two parents, or twice in one Kids
  // array, is counted at its first place only.
  if (!visited.insert(node).second) return std::unexpected(PdfError::CircularReference{node});
  auto loaded = doc.load_object(node);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Dictionary* d = loaded->dict();
  if (!d) {
    LOG_WARN(kDocumentTarget, "Page tree node {} is {} (expected Dictionary), skipping", node.id,
             loaded->type_name());
    return std::unexpected(PdfError::invalid_pdf(fmt::format("Page tree node {} is not a dictionary", node.id)));
  }
  const Object* type_value = d->get("Type");
  const std::string* type = type_value ? type_value->as_name() : nullptr;
  if (!type) return std::unexpected(PdfError::invalid_pdf("Node missing Type"));
  if (*type == "Page") {
    pages.push_back(node);
    return {};
  }
  if (*type != "Pages") return std::unexpected(PdfError::invalid_pdf(fmt::format("Unknown node type: {}", *type)));
  const Object* kids_value = d->get("Kids");
  const Array* kids = kids_value ? kids_value->as_array() : nullptr;
  if (!kids) return std::unexpected(PdfError::invalid_pdf("Pages node missing Kids"));
  // A kid that is not a reference, or whose walk fails, leaves no gap in the numbering. With Kids
  // A, B, C and B unreadable, A is index 0 and C is index 1.
  for (const Object& kid : *kids) {
    auto ref = kid.as_reference();
    if (ref) (void)enumerate_node(doc, *ref, pages, visited, depth + 1);
  }
  // Success even when no kid gave a page, so an error seen by page_ref comes from the root node
  // itself.
  return {};
}

// The page dictionary of `index`, which must be a dictionary or stream.
PdfResult<Object> page_dictionary(PdfDocument& doc, std::uint64_t index) {
  auto page = doc.get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  if (!page->dict()) return std::unexpected(PdfError::invalid_pdf("Page is not a dictionary"));
  return page;
}

// A value that is neither integer nor real reads as 0, so a media box of null, 0, 612, 792 still
// yields a box. page_crop_box tests is_number first and so does not lean on this fallback.
float box_number(const Object& value) {
  if (auto i = value.as_integer(); i && value.is_integer()) return static_cast<float>(*i);
  if (value.is_real()) return static_cast<float>(*value.as_real());
  return 0.0f;
}

// The two corners may come in either order: 612, 792, 0, 0 becomes 0, 0, 612, 792. Callers can
// then rely on left, bottom, right, top.
Box normalised(float x1, float y1, float x2, float y2) {
  return {min_of(x1, x2), min_of(y1, y2), max_of(x1, x2), max_of(y1, y2)};
}

}  // namespace

// Follows one reference only, so the result may itself be a reference. When the load fails the
// reference comes back unchanged; callers then find the wrong type and take their own fallback or
// error.
Object PdfDocument::resolve_shallow(const Object& value) {
  auto ref = value.as_reference();
  if (!ref) return value;
  auto loaded = load_object(*ref);
  if (loaded) return std::move(*loaded);
  LOG_WARN(kDocumentTarget, "Failed to resolve indirect reference {}: {}", ref->debug(), loaded.error().display());
  return value;
}

// The catalog and its /Pages reference are checked on each call, while the tree below is walked
// once and its page list is kept in the document's state.
PdfResult<ObjectRef> PdfDocument::page_ref(std::uint64_t index) {
  auto root = catalog();
  if (!root) return std::unexpected(std::move(root.error()));
  const Dictionary* d = root->dict();
  if (!d) return std::unexpected(PdfError::invalid_type("Dictionary", root->type_name()));
  const Object* pages_value = d->get("Pages");
  if (!pages_value) return std::unexpected(PdfError::invalid_pdf("Catalog missing /Pages entry"));
  auto pages_ref = pages_value->as_reference();
  if (!pages_ref) return std::unexpected(PdfError::invalid_pdf("/Pages is not a reference"));

  auto& walk = state<document_detail::PageRefWalk>();
  // The stored result is copied out and the lock ends with this statement, so the walk below,
  // which loads objects, runs without holding it.
  std::optional<document_detail::PageRefWalk::Result> result = *lock_or_recover(walk.result);
  if (!result) {
    // Computed outside the lock; a concurrent walk stores the same answer.
    document_detail::PageRefWalk::Result made;
    Visited visited;
    if (auto walked = enumerate_node(*this, *pages_ref, made.pages, visited, 0); !walked) {
      // The root's error is stored like a page list, so later calls report it again without
      // another walk.
      made.root_error = std::move(walked.error());
      made.pages.clear();
    }
    *lock_or_recover(walk.result) = made;
    result = std::move(made);
  }
  if (result->root_error) {
    // A single page at the root counts for index 0 only.
    return std::unexpected(*result->root_error);
  }
  // The comparison is made in 64 bits before the cast, so a huge index cannot wrap into a valid
  // one.
  if (index < result->pages.size()) return result->pages[static_cast<std::size_t>(index)];
  return std::unexpected(PdfError::invalid_pdf(fmt::format("Page {} not found", index)));
}

// Returns 0, 90, 180 or 270. A missing or non-numeric /Rotate and an angle that is not a multiple
// of 90 give 0; only a page that cannot be read is an error. So 450 gives 90, and 45 gives 0.
PdfResult<std::int32_t> PdfDocument::page_rotation(std::uint64_t index) {
  auto page = page_dictionary(*this, index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Object* rotate = page->dict()->get("Rotate");
  if (!rotate) return 0;
  const Object value = resolve_shallow(*rotate);
  std::int32_t degrees = 0;
  if (value.is_integer()) {
    // Keeps the low 32 bits of the integer, so 4294967386 reads as 90. Reals go through the
    // saturating cast instead.
    degrees = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value.as_integer()));
  } else if (value.is_real()) {
    degrees = platform::saturating_cast<std::int32_t>(*value.as_real());
  }
  degrees %= 360;
  // The remainder has the sign of the dividend: -90 stays -90 after the modulo and becomes 270
  // here.
  if (degrees < 0) degrees += 360;
  return degrees % 90 == 0 ? degrees : 0;
}

PdfResult<std::array<float, 4>> PdfDocument::page_media_box(std::uint64_t index) {
  auto page = page_dictionary(*this, index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Object* box = page->dict()->get("MediaBox");
  // A missing entry becomes a null object, so it ends in the same error as one that is not an
  // array.
  const Object value = box ? resolve_shallow(*box) : Object();
  const Array* a = value.as_array();
  if (!a) return std::unexpected(PdfError::invalid_pdf("MediaBox not found or not an array"));
  if (a->size() < 4) return std::unexpected(PdfError::invalid_pdf("MediaBox must have at least 4 elements"));
  std::array<float, 4> v{};
  // Each number may be a reference of its own. Elements past the fourth are ignored.
  for (std::size_t i = 0; i < 4; ++i) v[i] = box_number(resolve_shallow((*a)[i]));
  return normalised(v[0], v[1], v[2], v[3]);
}

// Fails only when the media box or the page cannot be read. A crop box that is absent, malformed
// or outside the media box gives way to the media box.
PdfResult<std::array<float, 4>> PdfDocument::page_crop_box(std::uint64_t index) {
  auto media = page_media_box(index);
  if (!media) return media;
  auto page = get_page(index);
  if (!page) return std::unexpected(std::move(page.error()));
  const Dictionary* d = page->dict();
  const Object* crop = d ? d->get("CropBox") : nullptr;
  if (!crop) return media;
  const Object value = resolve_shallow(*crop);
  const Array* a = value.as_array();
  if (!a || a->size() < 4) return media;
  std::array<float, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Object element = resolve_shallow((*a)[i]);
    // Stricter than the media box: one element that is not a number discards the whole crop box
    // rather than counting as 0.
    if (!element.is_number()) return media;
    v[i] = box_number(element);
  }
  const Box c = normalised(v[0], v[1], v[2], v[3]);
  const Box& m = *media;
  // Intersection of the two boxes. A media box 0, 0, 612, 792 with a crop box -10, 20, 700, 780
  // gives 0, 20, 612, 780.
  const Box clipped{max_of(c[0], m[0]), max_of(c[1], m[1]), min_of(c[2], m[2]), min_of(c[3], m[3])};
  // Boxes that do not overlap, or only touch along an edge, leave no area.
  if (clipped[0] >= clipped[2] || clipped[3] <= clipped[1]) return media;
  return clipped;
}

// Every way of having no usable text gives none: no trailer, no /Info, no such entry, a value that
// is not a string, or one that is blank after trimming.
std::optional<std::string> PdfDocument::info_string(std::string_view name) {
  const Dictionary* trailer = trailer_dict();
  if (!trailer || trailer->empty()) return std::nullopt;
  const Object* info_value = trailer->get("Info");
  if (!info_value) return std::nullopt;
  const Object info = resolve_shallow(*info_value);
  const Dictionary* d = info.dict();
  if (!d || d->empty()) return std::nullopt;
  const Object* entry = d->get(name);
  if (!entry) return std::nullopt;
  const Object value = resolve_shallow(*entry);
  const std::string* bytes = value.as_string();
  if (!bytes) return std::nullopt;
  const std::string text = decode_text_string(*bytes);
  const std::string_view trimmed = platform::unicode::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view is copied into a string of its own because `text` ends with this call.
  return std::string(trimmed);
}

std::vector<StructuredWarning> PdfDocument::structured_warnings() {
  // Warnings still pending for the thread are moved into the document's list first, so the
  // snapshot includes them.
  if (auto pending = take_thread_warnings(); !pending.empty()) structured_warnings_.extend(std::move(pending));
  return structured_warnings_.snapshot();
}

}  // namespace pdf_kolim
