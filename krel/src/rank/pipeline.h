#pragma once
// The text normalisation pipeline: accent stripping, Snowball stemming and
// lemma substitution, composed over whole texts (`apply_pipeline`) or per
// token for the lexical scorers.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/lemma_map.h"
#include "text/text_result.h"

struct sb_stemmer;

namespace krel {

enum class StemmerLanguage : std::uint8_t {
  Arabic, Danish, Dutch, English, Finnish, French, German, Greek, Hungarian,
  Italian, Norwegian, Portuguese, Romanian, Russian, Spanish, Swedish, Tamil, Turkish,
};

// The name lowercased and matched against the 18 languages; otherwise the
// ValueError text naming the valid choices.
std::expected<StemmerLanguage, std::string> parse_stemmer_language(std::string_view name);

// One Snowball stemmer ("english" is Porter2). Not thread-safe: one per call.
class Stemmer {
 public:
  explicit Stemmer(StemmerLanguage language);
  // The stem of `word` (valid UTF-8); valid until the next call.
  std::string_view stem(std::string_view word);

 private:
  struct Free {
    void operator()(sb_stemmer* s) const noexcept;
  };
  std::unique_ptr<sb_stemmer, Free> s_;
};

// NFD, then every General_Category Mark character removed.
// The text without its combining marks (general categories Mn, Mc, Me).
std::string strip_combining_marks(std::string_view text);
TextResult strip_accents_text(std::string_view text);

struct PipelineOptions {
  bool nfd = false;
  bool lowercase = false;
  bool strip_accents = false;
  Stemmer* stemmer = nullptr;
  const LemmaMap* lemmas = nullptr;
  bool collapse_whitespace = false;
};

TextResult apply_pipeline_text(std::string_view text, const PipelineOptions& options);

// The per-token form: lowercase (final sigma), strip accents, stem, lemma;
// nothing when the result is empty.
std::optional<std::string> apply_token_pipeline(std::string_view token, bool strip_accents, Stemmer* stemmer,
                                                const LemmaMap* lemmas);

}  // namespace krel
