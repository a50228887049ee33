#pragma once
// Character classes and small collection steps of the CJK regrouping, the
// right-to-left line reordering and the page text assembly: CJK span
// selection, right-to-left letter counts, and the folds of CJK radicals and
// Arabic presentation forms to the characters they stand for.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

// Kana, CJK ideographs (extension A, unified, compatibility) and
// half-width katakana.
bool is_cjk_span_char(char32_t c);

// Sentence punctuation of Latin, Hebrew and Arabic text: ! , . : ; ? and
// the Hebrew maqaf and sof pasuq, the Arabic comma, semicolon, question mark
// and full stop.
bool is_rtl_sentence_mark(char32_t c);

// The spans whose text holds a kana, CJK ideograph or half-width katakana
// character, in list order.
std::vector<const TextSpan*> collect_cjk_spans(std::span<const TextSpan> spans);

// Box widths greater than 0 (NaN skipped), in order.
std::vector<float> positive_span_widths(std::span<const TextSpan* const> spans);

// The texts joined with no separator.
std::string concat_span_texts(std::span<const TextSpan* const> spans);

// `start` plus the right-to-left letters (Hebrew, Arabic and their
// presentation forms) of every span text, counted by code point.
std::uint64_t count_rtl_letters(std::span<const OrderedSpan> spans, std::uint64_t start);

// The unified ideograph a Kangxi or supplement radical stands for.
std::optional<char32_t> fold_cjk_radical(char32_t c);
std::string fold_cjk_radicals(std::string_view text);

// Arabic presentation forms of U+FE70..U+FEFC replaced by their nominal
// letters, one character for one (lam-alef gives lam alone).
std::string fold_arabic_presentation_forms(std::string_view text);

}  // namespace pdf_kolim
