// The verdict on a page's measured signals and the document summary.
#include <array>
#include <string_view>

#include "pdf_kolim/page_classification.h"

namespace pdf_kolim {

namespace {

// Matched as substrings of lower-case text, so a short entry also hits inside longer words: "scan"
// alone already covers "scansnap" and "camscanner".
constexpr std::array<std::string_view, 9> kScannerKeywords{"scan", "abbyy",      "tesseract", "scansnap", "finereader",
                                                           "ocr",  "lens",       "camscanner", "kofax"};
constexpr std::array<std::string_view, 15> kAuthoringKeywords{
    "word",  "libreoffice", "latex",     "pdftex", "chromium",  "skia",       "quartz", "wkhtmltopdf",
    "pdf_kolim", "reportlab", "prince", "weasyprint", "powerpoint", "excel", "indesign"};

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

PageClassification verdict(PageKind kind, ClassificationReason reason, float confidence) {
  PageClassification c;
  c.kind = kind;
  c.reason = reason;
  c.confidence = confidence;
  return c;
}

}  // namespace

std::string_view image_codec_name(ImageCodec codec) {
  // Indexed by the enumerator's value, so the order must follow the enum; a value past the end
  // falls back to "none". The two tables below work alike.
  static constexpr std::array<std::string_view, 5> kNames{"none", "ccitt", "jbig2", "dct", "other"};
  const auto i = static_cast<std::size_t>(codec);
  return i < kNames.size() ? kNames[i] : "none";
}

std::string_view producer_prior_name(ProducerPrior prior) {
  static constexpr std::array<std::string_view, 3> kNames{"scanner", "authoring", "unknown"};
  const auto i = static_cast<std::size_t>(prior);
  return i < kNames.size() ? kNames[i] : "unknown";
}

std::string_view classification_summary_name(ClassificationSummary summary) {
  static constexpr std::array<std::string_view, 4> kNames{"mostly_text", "mostly_scanned", "mixed", "empty"};
  const auto i = static_cast<std::size_t>(summary);
  return i < kNames.size() ? kNames[i] : "empty";
}

std::string_view page_kind_verdict_name(PageKind kind) {
  return kind == PageKind::Text ? std::string_view("text_layer") : page_kind_name(kind);
}

// Scanner names are tried first, so a producer and creator pair that matches both lists counts as
// a scanner. The text must already be lower case.
ProducerPrior producer_prior_of(std::string_view joined_lower) {
  if (contains_any(joined_lower, kScannerKeywords)) return ProducerPrior::Scanner;
  if (contains_any(joined_lower, kAuthoringKeywords)) return ProducerPrior::Authoring;
  return ProducerPrior::Unknown;
}

// The first matching branch wins, so their order is part of the rule. `s` is taken by value
// because page_is_empty may be set before it is returned with the verdict.
PageClassification classify_signals(PageSignals s, std::optional<ClassificationReason> quality) {
  using R = ClassificationReason;
  const std::uint64_t g = s.text_glyph_count, p = s.vector_path_count;
  const float t = s.text_area_ratio, i = s.image_area_ratio, inv = s.invisible_text_ratio, ga = s.garbled_ratio,
              f = s.fragmented_word_ratio, v = s.vector_path_density;
  const bool good = g >= 24 && f <= 0.8f && ga <= 0.2f;
  const float native = s.has_reliable_structure ? 0.9f : 0.8f;
  PageClassification c;
  if (i < 0.01f && g == 0 && p == 0) {
    s.page_is_empty = true;
    c = verdict(PageKind::Empty, R::Empty, 0.99f);
  } else if (!good && v > 0.6f && p >= 24 && i < 0.2f) {
    c = verdict(PageKind::Scanned, R::NoTextLayerPresent, 0.8f);
  } else if (i >= 0.8f && good && inv >= 0.5f) {
    c = verdict(PageKind::Text, R::NativeTextHighConfidence, 0.85f);
  } else if (i >= 0.8f && good && t >= 0.1f) {
    c = verdict(PageKind::Text, R::NativeTextHighConfidence, native);
  } else if (i >= 0.8f) {
    const bool fax = s.codec == ImageCodec::Ccitt || s.codec == ImageCodec::Jbig2;
    c = verdict(PageKind::Scanned, good ? R::TextLayerBelowThreshold : R::NoTextLayerPresent, fax ? 0.95f : 0.85f);
  } else if (good && i > 0.05f && i < 0.8f) {
    c = verdict(PageKind::ImageText, R::Ok, 0.75f);
  } else if (good) {
    c = verdict(PageKind::Text, R::NativeTextHighConfidence, native);
  } else if (g > 0 && ga <= 0.2f && f <= 0.8f && i < 0.05f) {
    c = verdict(PageKind::Text, R::NativeTextHighConfidence, 0.6f);
  } else if (g > 0) {
    c = verdict(PageKind::Scanned, R::GlyphMappingMissing, 0.8f);
  } else if (s.codec == ImageCodec::None && i <= 0.0f) {
    c = verdict(PageKind::Empty, R::Empty, 0.8f);
  } else {
    c = verdict(PageKind::Scanned, R::NoTextLayerPresent,
                s.producer_prior == ProducerPrior::Scanner ? 0.85f : 0.7f);
  }
  // A quality complaint overturns only a Text verdict; ImageText keeps its kind. Confidence is
  // capped, not raised: 0.9 becomes 0.8, while 0.6 stays.
  if (c.kind == PageKind::Text && quality) {
    c.kind = PageKind::Scanned;
    c.reason = *quality;
    c.confidence = std::min(c.confidence, 0.8f);
  }
  c.signals = s;
  return c;
}

// Shares are taken over non-empty pages in whole numbers, so the 80% limit is exact: 8 text pages
// of 10 give MostlyText, 7 of 10 with 3 scanned give Mixed.
ClassificationSummary summarize_page_kinds(std::span<const PageKind> kinds) {
  std::uint64_t counted = 0, text = 0, scanned = 0;
  for (PageKind k : kinds) {
    if (k == PageKind::Empty) continue;
    ++counted;
    text += k == PageKind::Text;
    scanned += k == PageKind::Scanned;
  }
  if (counted == 0) return ClassificationSummary::Empty;
  if (100 * text >= 80 * counted) return ClassificationSummary::MostlyText;
  if (100 * scanned >= 80 * counted) return ClassificationSummary::MostlyScanned;
  return ClassificationSummary::Mixed;
}

}  // namespace pdf_kolim
