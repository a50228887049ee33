#pragma once
// The PDF lane: every call runs on a worker thread of its own with a large
// stack; the document is audited, parsed, unlocked (or refused) there, and
// only then does the member's body run.
//
// The bodies are written against an engine adapter `E` with these static
// members, so the lane's rules do not depend on how the engine spells them:
//   using Document;
//   PdfResult<std::unique_ptr<Document>> from_bytes(std::string bytes);
//   bool is_encrypted(Document&);
//   PdfResult<bool> authenticate(Document&, std::string_view password);
//   bool is_unlocked(Document&);
//   PdfResult<std::uint64_t> page_count(Document&);
//   std::uint64_t page_count_or_zero(Document&);
//   PdfResult<std::string> to_markdown(Document&, std::uint64_t page);   // default options
//   PdfResult<std::string> to_markdown_all(Document&);                   // default options
//   PdfResult<std::string> extract_text(Document&, std::uint64_t page);
//   PdfResult<LaneClassification> classify_document(Document&);
//   PdfResult<std::vector<LaneAnnotation>> annotations(Document&, std::uint64_t page);
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "documents/errors.h"
#include "documents/lanes.h"
#include "documents/pdf_audit.h"
#include "pdf_kolim/error.h"
#include "platform/thread.h"

namespace krel::documents {

using pdf_kolim::PdfError;
using pdf_kolim::PdfResult;

inline constexpr std::size_t PDF_WORKER_STACK_SIZE = 268'435'456;
// Between the pages of a selection, as the engine joins a whole document.
inline constexpr std::string_view PDF_PAGE_SEPARATOR = "\n---\n\n";

// The text of a worker's escaping exception (its panic payload).
std::string join_pdf_worker(const std::exception_ptr& panic);

// What the lane reads of the engine's document classification.
struct LaneClassification {
  std::vector<std::uint8_t> page_kinds;  // one PageKind per page
  std::vector<std::uint64_t> pages_needing_ocr;
};
// What the lane reads of one annotation of a page.
struct LaneAnnotation {
  bool is_link = false;
  std::optional<std::string> uri;  // set for a URI action only
};

// The lane's own failures.
PdfError pdf_wrong_password();
PdfError pdf_encrypted();
PdfError pdf_panicked(std::string_view payload);
PdfError pdf_spawn_failed(int err);

// A PDF engine failure as the front reads it: its I/O error, or its text.
PdfLaneFailure to_lane_failure(const PdfError& e);

// The failure of a page selection, or of the engine.
using PdfConvertFailure = std::variant<PdfError, std::string>;
std::string no_pages_selected_message();
std::string page_out_of_range_message(std::uint64_t index, std::uint64_t count);
// Sorted, without repeats.
std::vector<std::uint64_t> normalise_page_selection(std::vector<std::uint64_t> pages);

// Runs `body` on a worker with the lane's stack and waits for it. An escaping
// exception becomes the panic refusal, except a failed allocation, which is
// thrown again on the calling thread (the binding layer raises MemoryError).
template <typename F>
auto run_pdf_worker(F&& body) -> std::invoke_result_t<F&> {
  auto r = platform::run_with_stack(PDF_WORKER_STACK_SIZE, body);
  if (r) return std::move(*r);
  const platform::WorkerFailure& f = r.error();
  if (f.spawn_failed()) return std::unexpected(pdf_spawn_failed(f.spawn_errno));
  try {
    std::rethrow_exception(f.panic);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
  return std::unexpected(pdf_panicked(join_pdf_worker(f.panic)));
}

// Audit, parse, then unlock or refuse by the encryption state.
template <typename E>
PdfResult<std::unique_ptr<typename E::Document>> open_pdf_for_lane(std::string bytes, const Password& password) {
  if (auto audit = audit_pdf_bytes(bytes, true); !audit) return std::unexpected(PdfError::invalid_pdf(audit.error()));
  auto doc = E::from_bytes(std::move(bytes));
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (password) {
    auto ok = E::authenticate(**doc, password->view());
    if (!ok) return std::unexpected(std::move(ok.error()));
    if (!*ok) return std::unexpected(pdf_wrong_password());
    return doc;
  }
  if (!E::is_encrypted(**doc) || E::is_unlocked(**doc)) return doc;
  // An encrypted document is never converted into empty output.
  return std::unexpected(pdf_encrypted());
}

template <typename E>
PdfResult<std::uint64_t> pdf_page_count_lane(std::string bytes, const Password& password) {
  auto doc = open_pdf_for_lane<E>(std::move(bytes), password);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return E::page_count(**doc);
}

template <typename E>
std::expected<std::string, PdfConvertFailure> pdf_convert_lane(std::string bytes, const PageSelection& pages,
                                                               const Password& password) {
  auto doc = open_pdf_for_lane<E>(std::move(bytes), password);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (!pages) {
    auto all = E::to_markdown_all(**doc);
    if (!all) return std::unexpected(std::move(all.error()));
    return std::move(*all);
  }
  std::vector<std::uint64_t> selection = normalise_page_selection(*pages);
  if (selection.empty()) return std::unexpected(no_pages_selected_message());
  auto count = E::page_count(**doc);
  if (!count) return std::unexpected(std::move(count.error()));
  // Checked before any page converts: a bad index wastes no work.
  for (std::uint64_t index : selection)
    if (index >= *count) return std::unexpected(page_out_of_range_message(index, *count));
  std::string out;
  for (std::size_t i = 0; i < selection.size(); ++i) {
    if (i > 0) out += PDF_PAGE_SEPARATOR;
    auto page = E::to_markdown(**doc, selection[i]);
    if (!page) return std::unexpected(std::move(page.error()));
    out += *page;
  }
  return out;
}

template <typename E>
PdfResult<PdfExtractResult> pdf_extract_lane(std::string bytes, const Password& password) {
  auto doc = open_pdf_for_lane<E>(std::move(bytes), password);
  if (!doc) return std::unexpected(std::move(doc.error()));
  PdfExtractResult result;
  const std::uint64_t count = E::page_count_or_zero(**doc);
  for (std::uint64_t page = 0; page < count; ++page) {
    auto text = E::extract_text(**doc, page);
    if (!text) return std::unexpected(std::move(text.error()));
    result.page_texts.push_back(std::move(*text));
  }
  auto markdown = E::to_markdown_all(**doc);
  if (!markdown) return std::unexpected(std::move(markdown.error()));
  result.markdown = std::move(*markdown);
  return result;
}

template <typename E>
PdfResult<PdfClassifyResult> pdf_classify_lane(std::string bytes, const Password& password) {
  auto doc = open_pdf_for_lane<E>(std::move(bytes), password);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto count = E::page_count(**doc);
  if (!count) return std::unexpected(std::move(count.error()));
  auto classified = E::classify_document(**doc);
  if (!classified) return std::unexpected(std::move(classified.error()));
  return PdfClassifyResult{std::move(classified->page_kinds), std::move(classified->pages_needing_ocr), *count};
}

template <typename E>
PdfResult<std::vector<std::vector<std::string>>> pdf_link_uris_lane(std::string bytes, const Password& password) {
  auto doc = open_pdf_for_lane<E>(std::move(bytes), password);
  if (!doc) return std::unexpected(std::move(doc.error()));
  auto count = E::page_count(**doc);
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<std::vector<std::string>> pages;
  const std::uint64_t walk = E::page_count_or_zero(**doc);
  for (std::uint64_t page = 0; page < walk; ++page) {
    auto annotations = E::annotations(**doc, page);
    if (!annotations) return std::unexpected(std::move(annotations.error()));
    // Kept as written: no deduplication, no canonical form.
    std::vector<std::string> uris;
    for (auto& a : *annotations)
      if (a.is_link && a.uri) uris.push_back(std::move(*a.uri));
    pages.push_back(std::move(uris));
  }
  return pages;
}

// The members: the body on the worker, its failure read by the front.
template <typename E>
std::expected<std::uint64_t, PdfLaneFailure> pdf_page_count_member(std::string bytes, const Password& password) {
  auto r = run_pdf_worker([owned = std::move(bytes), pw = password]() mutable {
    return pdf_page_count_lane<E>(std::move(owned), pw);
  });
  if (!r) return std::unexpected(to_lane_failure(r.error()));
  return *r;
}

template <typename E>
std::expected<std::string, PdfLaneFailure> convert_pdf_member(std::string bytes, const PageSelection& pages,
                                                              const Password& password) {
  auto r = run_pdf_worker([owned = std::move(bytes), sel = pages, pw = password]() mutable
                          -> std::expected<std::string, PdfConvertFailure> {
    return pdf_convert_lane<E>(std::move(owned), sel, pw);
  });
  if (r) return std::move(*r);
  // The worker's own refusals (panic, spawn) arrive as PdfError.
  return std::unexpected(std::visit(
      [](auto& f) -> PdfLaneFailure {
        if constexpr (std::is_same_v<std::decay_t<decltype(f)>, std::string>)
          return {PdfLaneFailure::Kind::PageSelection, std::move(f), {}};
        else
          return to_lane_failure(f);
      },
      r.error()));
}

template <typename E>
std::expected<PdfExtractResult, PdfLaneFailure> pdf_extract_member(std::string bytes, const Password& password) {
  auto r = run_pdf_worker([owned = std::move(bytes), pw = password]() mutable {
    return pdf_extract_lane<E>(std::move(owned), pw);
  });
  if (!r) return std::unexpected(to_lane_failure(r.error()));
  return std::move(*r);
}

template <typename E>
std::expected<PdfClassifyResult, PdfLaneFailure> pdf_classify_member(std::string bytes, const Password& password) {
  auto r = run_pdf_worker([owned = std::move(bytes), pw = password]() mutable {
    return pdf_classify_lane<E>(std::move(owned), pw);
  });
  if (!r) return std::unexpected(to_lane_failure(r.error()));
  return std::move(*r);
}

template <typename E>
std::expected<std::vector<std::vector<std::string>>, PdfLaneFailure> pdf_link_uris_member(std::string bytes,
                                                                                        const Password& password) {
  auto r = run_pdf_worker([owned = std::move(bytes), pw = password]() mutable {
    return pdf_link_uris_lane<E>(std::move(owned), pw);
  });
  if (!r) return std::unexpected(to_lane_failure(r.error()));
  return std::move(*r);
}

}  // namespace krel::documents
