#pragma once
// PDF text strings (outline titles, document information, form values,
// /ActualText, annotation contents, ...) decoded to UTF-8.
#include <string>
#include <string_view>

namespace pdf_kolim {

// PDFDocEncoding to UTF-8, byte by byte. Never fails: every byte maps to one
// character or is dropped (0x9F).
std::string decode_pdf_doc_encoding(std::string_view bytes);

// UTF-16BE after FE FF, UTF-16LE after FF FE (an odd last byte dropped),
// PDFDocEncoding otherwise. UTF-16 with an unpaired surrogate is read instead
// as the whole input in UTF-8, invalid sequences replaced. Never fails.
std::string decode_text_string(std::string_view bytes);

}  // namespace pdf_kolim
