#pragma once
// Tests the converters make on short texts before deciding how to render
// them: sentence fragments, upper-case counts, link targets, right-to-left
// or neutral texts.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace pdf_kolim {

// English function words a heading does not end with (matched lower-cased).
inline constexpr std::array<std::string_view, 32> STOP_WORDS = {
    "a",     "an",    "of",    "in",    "on",   "at",   "to",     "by",     "or",      "the",     "for",
    "and",   "but",   "nor",   "with",  "from", "into", "onto",   "upon",   "over",    "than",    "that",
    "under", "among", "about", "which", "during", "within", "between", "through", "against", "without",
};

// Ends with '.' after a lower-case first letter, or has three or more words
// and ends with a stop word.
bool is_sentence_fragment(std::string_view text);

// Characters that are A-Z, or from U+00C0 upper case.
std::size_t count_uppercase(std::span<const char32_t> chars);

// Starts (leading white space and ASCII case aside) with an http, https,
// ftp, ftps, mailto or tel scheme.
bool looks_like_url(std::string_view text);

// Holds a Hebrew or Arabic character, or is at most two characters with no
// letter or digit (empty included).
bool is_rtl_or_neutral_text(std::string_view text);

}  // namespace pdf_kolim
