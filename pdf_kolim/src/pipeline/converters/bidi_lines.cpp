/*
 * Reorders one UTF-8 line for display by taking it to UTF-16, letting ICU lay it out at the given
 * paragraph level and taking the result back to UTF-8. Each failing step returns a copy of the
 * input, so a caller cannot tell a failed line from one that needed no reordering.
 */
#include "pipeline/converters/bidi_lines.h"

#include <unicode/ubidi.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

#include "pdf_kolim/bidi.h"

namespace pdf_kolim {
namespace {

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

bool to_utf16(std::string_view text, std::vector<UChar>& out) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) return false;
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  // UTF-16 needs no more units than UTF-8 has bytes; the extra one leaves room for the terminator.
  out.resize(text.size() + 1);
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return false;
  out.resize(static_cast<std::size_t>(len));
  return true;
}

}  // namespace

std::uint8_t bidi_paragraph_level(std::string_view line) { return is_rtl_paragraph(line) ? 1 : 0; }

std::string bidi_reorder_line(std::string_view line, std::uint8_t level) {
  std::vector<UChar> logical;
  if (line.empty() || !to_utf16(line, logical) || logical.empty()) return std::string(line);
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_open());
  if (!bidi) return std::string(line);
  UErrorCode err = U_ZERO_ERROR;
  const auto n = static_cast<int32_t>(logical.size());
  // ICU keeps a pointer to this text, so logical must outlive bidi; it is declared first and so
  // destroyed last. The mask leaves only the direction, 0 or 1.
  ubidi_setPara(bidi.get(), logical.data(), n, static_cast<UBiDiLevel>(level & 1), nullptr, &err);
  if (U_FAILURE(err)) return std::string(line);
  std::vector<UChar> visual(logical.size());
  // No UBIDI_DO_MIRRORING: brackets keep the code points they were drawn with.
  const int32_t written = ubidi_writeReordered(bidi.get(), visual.data(), n, 0, &err);
  if (U_FAILURE(err)) return std::string(line);
  std::string out(static_cast<std::size_t>(written) * 3 + 1, '\0');
  int32_t out_len = 0;
  // A completely filled visual buffer leaves a "not terminated" warning in err, which is no
  // failure; clear it before the next call.
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &out_len, visual.data(), written, 0xFFFD,
                     nullptr, &err);
  if (U_FAILURE(err)) return std::string(line);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
}

}  // namespace pdf_kolim
