#pragma once
// The OCR recognition languages and the model files an OCR engine would
// use for each: the vocabulary of the model manifest. The system holds no
// OCR engine and never fetches these files; it only describes them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace pdf_kolim {

enum class OcrLanguage : std::uint8_t {
  English = 0,
  Chinese = 1,
  ChineseTraditional = 2,
  Japan = 3,
  Korean = 4,
  Arabic = 5,
  Cyrillic = 6,
  Latin = 7,
  Devanagari = 8,
  Tamil = 9,
  Telugu = 10,
  Kannada = 11,
};
inline constexpr std::size_t kOcrLanguageCount = 12;

// The language of a code 0..11; none for any other code.
std::optional<OcrLanguage> ocr_language_from_code(std::uint32_t code);

struct OcrLanguageModel {
  std::string_view name;  // as the manifest shows it: "english" ... "ka"
  std::string rec_file;
  std::string dict_file;
  std::string rec_url;
  std::string dict_url;
};

OcrLanguageModel ocr_language_model(OcrLanguage language);

// Where the shared text detection model would come from.
std::string_view ocr_detector_file();
std::string ocr_detector_url();

// Appends one object per language, in order: "language", "rec_file",
// "dict_file", "rec_url", "dict_url".
void model_manifest_language_entries(std::span<const OcrLanguage> languages, platform::json::JsonArray& out);

}  // namespace pdf_kolim
