#include "document/page_markdown/running_header_removal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/passes/rotated_run_lines.h"
#include "document/spans/span_filters.h"
#include "pdf_kolim/text_helpers.h"

namespace pdf_kolim {

namespace {

constexpr float kDefaultPageHeight = 792.0F;
// Keys this short ("1", "iii") say nothing about a running text.
constexpr std::size_t kMinKeyBytes = 4;

struct MarginLine {
  std::string key;
  Rect box;
};

// Every page's margin lines (none for a page whose lines fail) and the
// keys that repeat often enough; one survey per document.
struct MarginSurvey {
  std::vector<std::optional<std::vector<MarginLine>>> pages;
  std::unordered_set<std::string> repeated;
};

struct MarginSurveyCache {
  platform::PoisonMutex<std::shared_ptr<const MarginSurvey>> survey;
};

float page_height(PdfDocument& doc, std::uint64_t page) {
  auto box = doc.page_media_box(page);
  return box ? (*box)[3] - (*box)[1] : kDefaultPageHeight;
}

std::optional<std::vector<MarginLine>> margin_lines(PdfDocument& doc, std::uint64_t page) {
  auto lines = rotated_run_line_texts(doc, page);
  if (!lines) return std::nullopt;
  const float h = page_height(doc, page);
  std::vector<MarginLine> out;
  for (const RunLineText& line : *lines) {
    const Rect& b = line.bbox;
    if (!(b.y > 0.85F * h || b.y + b.height < 0.15F * h)) continue;
    out.push_back(MarginLine{normalize_header_footer_text(line.text), b});
  }
  return out;
}

std::shared_ptr<const MarginSurvey> survey_document(PdfDocument& doc, std::uint64_t pages) {
  auto survey = std::make_shared<MarginSurvey>();
  // A claimed page count is not trusted with memory up front.
  survey->pages.reserve(std::min<std::uint64_t>(pages, 1024));
  std::unordered_map<std::string, std::uint64_t> counts;
  for (std::uint64_t i = 0; i < pages; ++i) {
    survey->pages.push_back(margin_lines(doc, i));
    if (!survey->pages.back()) continue;
    std::unordered_set<std::string> seen;  // a text counts once per page
    for (const MarginLine& line : *survey->pages.back())
      if (line.key.size() >= kMinKeyBytes && seen.insert(line.key).second) ++counts[line.key];
  }
  const std::uint64_t threshold = running_header_threshold(pages);
  for (auto& [key, count] : counts)
    if (count >= threshold) survey->repeated.insert(key);
  return survey;
}

}  // namespace

std::uint64_t running_header_threshold(std::uint64_t pages) {
  const auto t = static_cast<std::uint64_t>(std::ceil(0.6F * static_cast<float>(pages)));
  return t < 3 ? 2 : t;
}

void remove_running_headers(PdfDocument& doc, std::uint64_t page, std::vector<TextSpan>& spans) {
  auto count = doc.page_count();
  if (!count || *count <= 2) return;
  auto& cache = doc.state<MarginSurveyCache>();
  std::shared_ptr<const MarginSurvey> survey = *lock_or_recover(cache.survey);
  if (!survey || survey->pages.size() != *count) {
    // Built outside the lock; a racing thread's equal survey may replace it.
    survey = survey_document(doc, *count);
    *lock_or_recover(cache.survey) = survey;
  }
  if (survey->repeated.empty() || page >= survey->pages.size() || !survey->pages[page]) return;
  std::vector<Rect> rects;
  for (const MarginLine& line : *survey->pages[page])
    if (survey->repeated.contains(line.key)) rects.push_back(line.box);
  if (!rects.empty()) remove_spans_in_rects(spans, rects);
}

}  // namespace pdf_kolim
