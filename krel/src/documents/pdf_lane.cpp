/*
 * Builds the failure values and texts that the lane templates return, and orders page selections.
 * When a worker's body throws, run_pdf_worker sends the exception through join_pdf_worker and
 * pdf_panicked; the members then flatten a PdfError with to_lane_failure.
 */
#include "documents/pdf_lane.h"

#include <fmt/format.h>

namespace krel::documents {

std::string join_pdf_worker(const std::exception_ptr& panic) {
  // Checked first because rethrowing a null exception_ptr is undefined behaviour.
  if (!panic) return "non-string panic payload";
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    // Building a std::string from a null pointer is undefined, so a thrown null gets the fallback
    // text.
    return s ? std::string(s) : std::string("non-string panic payload");
  } catch (...) {
  }
  return "non-string panic payload";
}

PdfError pdf_wrong_password() {
  return PdfError::invalid_pdf("the password did not unlock this PDF (authenticate() returned false)");
}

PdfError pdf_encrypted() { return PdfError::EncryptedPdf{}; }

PdfError pdf_panicked(std::string_view payload) {
  return PdfError::invalid_pdf(
      fmt::format("the PDF engine panicked while reading this document ({}): refused as malformed", payload));
}

PdfError pdf_spawn_failed(int err) {
  platform::IoError e = platform::IoError::from_errno(err);
  // Only the text gains a prefix; the other fields stay as from_errno set them.
  e.text = "could not spawn the PDF parser thread: " + e.text;
  return PdfError::io(std::move(e));
}

PdfLaneFailure to_lane_failure(const PdfError& e) {
  // An I/O error stays structured; anything else is reduced to its display text.
  if (const platform::IoError* io = e.io_error()) return PdfLaneFailure::engine_io(*io);
  return {PdfLaneFailure::Kind::Engine, e.display(), {}};
}

std::string no_pages_selected_message() { return "pages= selected no pages: pass None for the whole document"; }

std::string page_out_of_range_message(std::uint64_t index, std::uint64_t count) {
  return fmt::format("page index {} is out of range for a {}-page document (pages= is 0-based)", index, count);
}

std::vector<std::uint64_t> normalise_page_selection(std::vector<std::uint64_t> pages) {
  // std::unique drops only adjacent repeats, hence the sort: {4, 1, 4} becomes {1, 4}.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace krel::documents
