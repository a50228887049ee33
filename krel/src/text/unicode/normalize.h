#pragma once
// Unicode normalisation forms, the whitespace clean-up of `normalize`,
// `finalize` (clean-up plus SHA-256 in one pass) and control stripping.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "text/text_result.h"

namespace krel {

class Sha256Stream;

enum class NormalForm { NFC, NFD, NFKC, NFKD };

// Unchanged when `text` (valid UTF-8) is already in the form.
TextResult normalize_form(std::string_view text, NormalForm form);
inline TextResult nfc_core(std::string_view t) { return normalize_form(t, NormalForm::NFC); }
inline TextResult nfd_core(std::string_view t) { return normalize_form(t, NormalForm::NFD); }
inline TextResult nfkc_core(std::string_view t) { return normalize_form(t, NormalForm::NFKC); }
inline TextResult nfkd_core(std::string_view t) { return normalize_form(t, NormalForm::NFKD); }

// Python's str.isspace.
bool is_interpreter_whitespace(char32_t c) noexcept;

// NFC, line breaks to line feeds, blanks before line breaks dropped, runs of
// blank lines reduced to one, the edges stripped. When `digest` is given it
// receives exactly the bytes of the result.
TextResult normalize_text_core(std::string_view text, Sha256Stream* digest = nullptr);

// The cleaned text and the SHA-256 of its UTF-8 bytes as 64 lowercase hex digits.
std::pair<TextResult, std::string> finalize_text(std::string_view text);

// Each maximal run of U+0000..U+001F and U+007F becomes one space.
TextResult strip_controls_core(std::string_view text);

}  // namespace krel
