// A page's classification signals read from the document: spans, words,
// images, the text rendering modes of its content, its paths, the
// catalog's tagging and the producer names.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ascii.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/extractors/page_images.h"
#include "pdf_kolim/extractors/path_extractor.h"
#include "pdf_kolim/page_classification.h"
#include "pdf_kolim/text_layer.h"
#include "pdf_kolim/text_span.h"
#include "pdf_kolim/words.h"

namespace pdf_kolim {

namespace {

// Callers must order the corners (x0 <= x1, y0 <= y1); clipped_area relies on it.
struct Box {
  float x0, y0, x1, y1;
};

// Overlap area of `r` with the page box; a NaN side contributes nothing.
double clipped_area(const Rect& r, const Box& page) {
  // The rectangle's value goes first on purpose: std::min and std::max return their first argument
  // when a comparison with NaN is false, so the NaN reaches `w` or `h` and fails the > 0 test
  // below.
  const double w = std::min<double>(r.x + r.width, page.x1) - std::max<double>(r.x, page.x0);
  const double h = std::min<double>(r.y + r.height, page.y1) - std::max<double>(r.y, page.y0);
  if (!(w > 0) || !(h > 0)) return 0;
  return w * h;
}

// Control characters count, tab and newline among them, as do U+FFFD and the private use area
// U+E000..U+F8FF. The plain space does not.
bool is_garbled(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD || (c >= 0xE000 && c <= 0xF8FF);
}

float ratio(double part, double whole) { return whole > 0 ? static_cast<float>(part / whole) : 0.0f; }

float clamp01(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Shown string bytes and those drawn invisibly (rendering mode 3).
std::pair<std::uint64_t, std::uint64_t> shown_bytes(std::string_view content) {
  // The rendering mode is part of the graphics state, so it is saved and restored with it; a
  // restore without a save leaves it as it is. "3 Tr (ab) Tj q 0 Tr (cde) Tj Q (f) Tj" gives 6
  // bytes in total, 3 of them invisible.
  std::uint64_t total = 0, invisible = 0;
  std::uint8_t mode = 0;
  std::vector<std::uint8_t> saved;
  auto count = [&](std::size_t n) {
    total += n;
    if (mode == 3) invisible += n;
  };
  for (const Operator& op : parse_content_operations(content)) {
    if (const auto* tr = op.get_if<op::SetTextRenderMode>()) {
      mode = tr->mode;
    } else if (op.get_if<op::SaveState>()) {
      saved.push_back(mode);
    } else if (op.get_if<op::RestoreState>()) {
      if (!saved.empty()) mode = saved.back(), saved.pop_back();
    } else if (const auto* tj = op.get_if<op::ShowText>()) {
      count(tj->text.size());
    } else if (const auto* arr = op.get_if<op::ShowTextArray>()) {
      for (const TextArrayElement& e : arr->elements) {
        if (const std::string* bytes = e.as_text()) count(bytes->size());
      }
    }
  }
  return {total, invisible};
}

// With `any_failure_is_locked` every setup failure is reported as EncryptedPdf, the error on which
// classify_document stops; otherwise the setup's own error is passed on.
PdfResult<void> check_access(PdfDocument& doc, bool any_failure_is_locked) {
  if (auto init = doc.init_encryption(); !init) {
    if (any_failure_is_locked) return std::unexpected(PdfError(PdfError::EncryptedPdf{}));
    return init;
  }
  if (doc.is_locked()) return std::unexpected(PdfError(PdfError::EncryptedPdf{}));
  return {};
}

}  // namespace

PdfResult<std::vector<ExtractedImage>> PdfDocument::extract_images(std::uint64_t index) {
  if (auto ok = check_access(*this, false); !ok) return std::unexpected(std::move(ok.error()));
  return extract_page_images(index, ImageSizeFilter::listing());
}

// Only the access check and the media box can fail the call. Each later source that fails leaves
// its signals at their defaults, and the verdict is made from the rest.
PdfResult<PageClassification> PdfDocument::classify_page(std::uint64_t index) {
  if (auto ok = check_access(*this, true); !ok) return std::unexpected(std::move(ok.error()));
  auto media = page_media_box(index);
  if (!media) return std::unexpected(std::move(media.error()));
  // The media box may name its corners in either order, so they are sorted before areas are
  // clipped to it.
  const Box page{std::min((*media)[0], (*media)[2]), std::min((*media)[1], (*media)[3]),
                 std::max((*media)[0], (*media)[2]), std::max((*media)[1], (*media)[3])};
  // The floor of 1 keeps a degenerate box from causing a division by zero in the area ratios.
  const double page_area = std::max(std::fabs(static_cast<double>(page.x1 - page.x0) * (page.y1 - page.y0)), 1.0);
  PageSignals s;

  std::string joined;
  double text_area = 0;
  if (auto spans = extract_spans(index)) {
    for (const TextSpan& span : *spans) {
      if (span.artifact_type || span.text.empty()) continue;
      joined += span.text;
      // The blank after each span counts as a character in the garbled ratio but not in
      // text_glyph_count: spans "a" and U+FFFD give 2 glyphs, yet a ratio of 1/4.
      joined += ' ';
      std::size_t pos = 0;
      while (pos < span.text.size()) {
        platform::utf8::next_code_point(span.text, pos);
        ++s.text_glyph_count;
      }
      text_area += clipped_area(span.bbox, page);
    }
  }
  std::uint64_t chars = 0, garbled = 0;
  for (std::size_t pos = 0; pos < joined.size();) {
    ++chars;
    garbled += is_garbled(platform::utf8::next_code_point(joined, pos));
  }
  s.garbled_ratio = ratio(static_cast<double>(garbled), static_cast<double>(std::max<std::uint64_t>(chars, 1)));

  std::string words_text;
  if (auto words = extract_words(index)) {
    for (const Word& w : words->words) {
      if (!words_text.empty()) words_text += ' ';
      words_text += w.text;
    }
  }
  std::uint64_t tokens = 0, short_tokens = 0, repeats = 0;
  // A view into words_text, which must therefore not change while the tokens are read.
  std::string_view previous;
  // "a bb bb" gives 3 tokens, 1 repeat and 3 short ones (under 3 characters), so the repeat ratio
  // is 1/3 and the fragmented ratio 1.
  for (std::size_t pos = 0; pos < words_text.size();) {
    std::size_t start = pos, end = pos, count = 0;
    // Tokens end at Unicode white space; lengths count characters.
    bool ended = false;
    while (pos < words_text.size()) {
      std::size_t at = pos;
      const char32_t c = platform::utf8::next_code_point(words_text, pos);
      if (platform::unicode::is_white_space(c)) {
        if (count == 0) {
          // White space before a token moves its start along, so the view never includes it.
          start = pos;
          continue;
        }
        end = at;
        ended = true;
        break;
      }
      ++count;
    }
    if (!ended) end = pos;
    // Only trailing white space was left.
    if (count == 0) continue;
    const std::string_view token(words_text.data() + start, end - start);
    if (tokens > 0 && token == previous) ++repeats;
    short_tokens += count < 3;
    ++tokens;
    previous = token;
  }
  s.consecutive_repeat_ratio = tokens < 2 ? 0.0f : ratio(static_cast<double>(repeats), static_cast<double>(tokens));
  // Words of one or two characters are normal in CJK text, so there their share says nothing about
  // broken words.
  s.fragmented_word_ratio = (tokens == 0 || is_mostly_cjk(words_text))
                                ? 0.0f
                                : ratio(static_cast<double>(short_tokens), static_cast<double>(tokens));

  double image_area = 0;
  std::uint64_t image_count = 0;
  // Past the access check above, which extract_images repeats; only the
  // count, boxes and codecs are read here, so the samples are skipped.
  if (auto images = extract_page_images(index, ImageSizeFilter::listing_without_samples())) {
    image_count = images->size();
    for (const ExtractedImage& image : *images) {
      // An image without a box still adds to the image count, but not to the covered area.
      if (image.bbox) image_area += clipped_area(*image.bbox, page);
      // A CCITT image overrides whatever came before it; otherwise the first image decides.
      // ImageCodec::None thus means that no image was found, which classify_signals uses to tell
      // empty pages from scanned ones.
      if (image.ccitt) {
        s.codec = ImageCodec::Ccitt;
      } else if (s.codec == ImageCodec::None) {
        s.codec = std::holds_alternative<JpegImageData>(image.data) ? ImageCodec::Dct : ImageCodec::Other;
      }
    }
  }

  if (auto content = page_content_shared(index)) {
    const auto [total, invisible] = shown_bytes(**content);
    s.invisible_text_ratio = ratio(static_cast<double>(invisible), static_cast<double>(total));
  }

  if (auto paths = extract_paths(index)) s.vector_path_count = paths->size();
  // The share of paths among all drawn items: 30 paths and 10 glyphs without images give 0.75.
  const double drawn = static_cast<double>(image_count + s.text_glyph_count + s.vector_path_count);
  s.vector_path_density = std::min(1.0f, ratio(static_cast<double>(s.vector_path_count), drawn > 0 ? drawn : 1.0));

  if (auto marks = mark_info()) s.has_reliable_structure = marks->marked && !marks->suspects;

  std::string names = info_string("Producer").value_or("");
  // The blank keeps a keyword from forming across the end of one name and the start of the other.
  names += ' ';
  names += info_string("Creator").value_or("");
  s.producer_prior = producer_prior_of(platform::ascii::lowered(names));

  const std::optional<ClassificationReason> quality = assess_text_layer(words_text);
  // Overlapping spans or images are each added in full, so the sum can exceed the page and is
  // clamped to 1.
  s.text_area_ratio = clamp01(text_area / page_area);
  s.image_area_ratio = clamp01(image_area / page_area);

  PageClassification c = classify_signals(s, quality);
  c.page = index;
  return c;
}

PdfResult<DocumentClassification> PdfDocument::classify_document() {
  // A locked document is refused before anything is read from it.
  if (auto ok = check_access(*this, true); !ok) return std::unexpected(std::move(ok.error()));
  auto count = page_count();
  if (!count) return std::unexpected(std::move(count.error()));
  DocumentClassification out;
  // The reservation is capped at 1,048,576 entries, so an absurd page count in a damaged file does
  // not claim memory up front; the vector still grows past that if needed.
  out.pages.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*count, 1u << 20)));
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto page = classify_page(i);
    if (!page) {
      if (page.error().is<PdfError::EncryptedPdf>()) {
        return std::unexpected(std::move(page.error()));
      }
      // A page that cannot be classified still takes its place, so that out.pages stays indexed by
      // page number. The summary leaves Empty pages out.
      out.pages.push_back(PageKind::Empty);
      continue;
    }
    out.pages.push_back(page->kind);
    if (page->kind == PageKind::Scanned || page->kind == PageKind::ImageText || page->kind == PageKind::Mixed) {
      out.pages_needing_ocr.push_back(i);
    }
  }
  out.summary = summarize_page_kinds(out.pages);
  return out;
}

}  // namespace pdf_kolim
