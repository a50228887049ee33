#pragma once
// Whether a page reads from its own text layer or is an image only OCR
// could read: the measured signals, the verdict drawn from them, and the
// per-document summary.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pdf_kolim/classification.h"

namespace pdf_kolim {

enum class ImageCodec : std::uint8_t { None, Ccitt, Jbig2, Dct, Other };
enum class ProducerPrior : std::uint8_t { Scanner, Authoring, Unknown };
enum class ClassificationSummary : std::uint8_t { MostlyText, MostlyScanned, Mixed, Empty };

// "none", "ccitt", "jbig2", "dct", "other".
std::string_view image_codec_name(ImageCodec codec);
// "scanner", "authoring", "unknown".
std::string_view producer_prior_name(ProducerPrior prior);
// "mostly_text", "mostly_scanned", "mixed", "empty".
std::string_view classification_summary_name(ClassificationSummary summary);
// The verdict's own names: "text_layer" for a native text layer, the
// other kinds as page_kind_name gives them.
std::string_view page_kind_verdict_name(PageKind kind);

struct PageSignals {
  std::uint64_t text_glyph_count = 0;
  float text_area_ratio = 0;
  float image_area_ratio = 0;
  ImageCodec codec = ImageCodec::None;
  float invisible_text_ratio = 0;
  float garbled_ratio = 0;
  float fragmented_word_ratio = 0;
  float consecutive_repeat_ratio = 0;
  float vector_path_density = 0;
  std::uint64_t vector_path_count = 0;
  bool has_reliable_structure = false;
  ProducerPrior producer_prior = ProducerPrior::Unknown;
  bool page_is_empty = false;
};

struct PageClassification {
  std::uint64_t page = 0;
  PageKind kind = PageKind::Empty;
  float confidence = 0;
  ClassificationReason reason = ClassificationReason::Ok;
  PageSignals signals;
};

struct DocumentClassification {
  std::vector<PageKind> pages;
  std::vector<std::uint64_t> pages_needing_ocr;
  ClassificationSummary summary = ClassificationSummary::Empty;
};

// The lower-cased /Producer and /Creator joined by a space, judged by
// plain substring tests (scanner words first).
ProducerPrior producer_prior_of(std::string_view joined_lower);

// The verdict for measured signals: the first rule that applies, then a
// text-layer verdict downgraded by the quality check's reason. Sets
// `signals.page_is_empty` when the blank-page rule applied.
PageClassification classify_signals(PageSignals signals, std::optional<ClassificationReason> quality);

// Over the pages that are not empty: mostly text at 80 % text pages,
// mostly scanned at 80 % scanned pages, else mixed; no such pages: empty.
ClassificationSummary summarize_page_kinds(std::span<const PageKind> kinds);

}  // namespace pdf_kolim
