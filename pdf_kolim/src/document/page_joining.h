#pragma once
// Pages joined into one document text: the room reserved up front, the
// join that stops at the first failing page, and the join that logs a
// failing page and leaves its place empty.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf_kolim/error.h"

namespace pdf_kolim {

// Room reserved per page, for at most kMaxReservedPages pages: a crafted
// page count must not reserve gigabytes.
inline constexpr std::size_t kReservedBytesPerPage = 4096;
inline constexpr std::uint64_t kMaxReservedPages = 1024;

inline std::size_t reserved_document_bytes(std::uint64_t pages) {
  return kReservedBytesPerPage * static_cast<std::size_t>(std::min(pages, kMaxReservedPages));
}

// `separator` before every page but the first; the first page whose text
// fails is the failure of the whole join.
template <typename PageText>
PdfResult<std::string> join_pages_or_fail(std::uint64_t pages, std::string_view separator, PageText&& page_text) {
  std::string out;
  out.reserve(reserved_document_bytes(pages));
  for (std::uint64_t page = 0; page < pages; ++page) {
    if (page > 0) out += separator;
    PdfResult<std::string> text = page_text(page);
    if (!text) return std::unexpected(std::move(text.error()));
    out += *text;
  }
  return out;
}

// The same, but a failing page is handed to `on_failure` and contributes
// nothing: page k still follows the k-th separator.
template <typename PageText, typename OnFailure>
std::string join_pages_skipping_failures(std::uint64_t pages, std::string_view separator, PageText&& page_text,
                                         OnFailure&& on_failure) {
  std::string out;
  out.reserve(reserved_document_bytes(pages));
  for (std::uint64_t page = 0; page < pages; ++page) {
    if (page > 0) out += separator;
    PdfResult<std::string> text = page_text(page);
    if (text)
      out += *text;
    else
      on_failure(page, text.error());
  }
  return out;
}

}  // namespace pdf_kolim
