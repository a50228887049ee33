/*
 * Hands the characters of one page to C callers as an opaque list handle and reads them back field
 * by field. Extraction builds a list the caller owns, and the accessors check handle and index
 * before they touch an element. The handle stays usable until pdf_kolim_char_list_free, which must
 * be called once per list.
 */
#include "pdf_kolim/ffi/char_list.h"

#include <vector>

#include "ffi/frame.h"
#include "ffi/result_list.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim::ffi {
namespace {

using CharList = ResultList<TextChar>;

// The handle is the list's own address under another type, so only pointers made by
// pdf_document_extract_chars may come in here.
const CharList* list_of(const PdfKolimCharList* handle) { return reinterpret_cast<const CharList*>(handle); }

// A standard accessor: the field of the element, or `failure` with code 1
// or 6.
template <typename R, typename Field>
R read_field(const PdfKolimCharList* handle, int index, int* error, R failure, Field&& field) {
  return guarded<R>(error, failure, [&]() -> R {
    const TextChar* c = nullptr;
    if (int code = locate(list_of(handle), index, c); code != kOk) return set_code(error, code), failure;
    // Set before the field is read: if copying a string then runs out of memory, guarded replaces
    // the code with 5.
    set_code(error, kOk);
    return field(*c);
  });
}

}  // namespace
}  // namespace pdf_kolim::ffi

using namespace pdf_kolim::ffi;

extern "C" PdfKolimCharList* pdf_document_extract_chars(PdfKolimDocument* document, int page, int* error) {
  return guarded<PdfKolimCharList*>(error, nullptr, [&]() -> PdfKolimCharList* {
    if (!document) return set_code(error, kInvalidArgument), nullptr;
    auto shared = document_of(document)->extract_chars(widen_page(page));
    if (!shared) return set_code(error, error_code_of(shared.error())), nullptr;
    // The cached list is shared by every caller of the page; the handle gets
    // its own copy, which outlives the document.
    auto* list = new CharList(std::vector<pdf_kolim::TextChar>(**shared));
    set_code(error, kOk);
    return reinterpret_cast<PdfKolimCharList*>(list);
  });
}

// Has no error argument; a null list simply counts as 0.
extern "C" int pdf_kolim_char_count(const PdfKolimCharList* list) {
  return list_count(static_cast<const ListHeader*>(list_of(list)));
}

extern "C" uint32_t pdf_kolim_char_get_char(const PdfKolimCharList* list, int index, int* error) {
  return read_field<uint32_t>(list, index, error, 0u, [](const pdf_kolim::TextChar& c) {
    return static_cast<uint32_t>(c.ch);
  });
}

// Each call returns a new copy that the caller releases with free_string; it stays valid after the
// list is freed.
extern "C" char* pdf_kolim_char_get_font_name(const PdfKolimCharList* list, int index, int* error) {
  return read_field<char*>(list, index, error, nullptr, [](const pdf_kolim::TextChar& c) {
    return to_c_string(c.font_name);
  });
}

extern "C" float pdf_kolim_char_get_font_size(const PdfKolimCharList* list, int index, int* error) {
  return read_field<float>(list, index, error, 0.0f, [](const pdf_kolim::TextChar& c) { return c.font_size; });
}

extern "C" void pdf_kolim_char_get_bbox(const PdfKolimCharList* list, int index, float* x, float* y, float* width,
                                        float* height, int* error) {
  guarded_void(error, [&] {
    const pdf_kolim::TextChar* c = nullptr;
    // Only x is required, and it is checked before the index; the other outputs may be null. On
    // failure no output is written.
    if (!x) return set_code(error, kInvalidArgument);
    if (int code = locate(list_of(list), index, c); code != kOk) return set_code(error, code);
    *x = c->bbox.x;
    if (y) *y = c->bbox.y;
    if (width) *width = c->bbox.width;
    if (height) *height = c->bbox.height;
    set_code(error, kOk);
  });
}

// Null is accepted, since deleting a null pointer does nothing.
extern "C" void pdf_kolim_char_list_free(PdfKolimCharList* list) { delete list_of(list); }
