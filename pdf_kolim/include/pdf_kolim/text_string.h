#pragma once
// PDF text strings (outline titles, document information, form values,
// /ActualText, annotation contents, ...) decoded to UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim {

// PDFDocEncoding to UTF-8, byte by byte. Never fails: every byte maps to one
// character or is dropped (0x9F).
std::string decode_pdf_doc_encoding(std::string_view bytes);

// UTF-16BE after FE FF, UTF-16LE after FF FE (an odd last byte dropped),
// PDFDocEncoding otherwise. UTF-16 with an unpaired surrogate is read instead
// as the whole input in UTF-8, invalid sequences replaced. Never fails.
std::string decode_text_string(std::string_view bytes);

// As decode_text_string, except that bytes without a byte-order mark that
// are valid UTF-8 are kept as they are (/ActualText, /E).
std::string decode_pdf_text_string(std::string_view bytes);

// The bytes of a PDF text string for UTF-8 `text`: one byte per character
// when every character is at most U+00FF, otherwise FE FF and UTF-16BE. A
// one-byte text that would begin with the bytes of a byte-order mark (FE FF
// or FF FE) is written in the UTF-16 form, since every reader would take it
// for one. Escaping for string syntax is the caller's step.
std::string encode_pdf_text_string(std::string_view text);

// One byte per character, the character's code point; every character of
// `text` must be at most U+00FF.
std::string text_to_latin1_bytes(std::string_view text);

// The name without a six-capital-letter subset tag and its "+"; other
// names as given.
std::string_view strip_subset_prefix(std::string_view name);

// Lower-case ASCII letter-and-digit words of two characters or more, in
// text order; every other byte separates.
std::vector<std::string> alphanumeric_words(std::string_view text);

}  // namespace pdf_kolim
