/*
 * Normalises text for matching, either a whole text at once or one token at a time. Both forms
 * lowercase, strip accents, stem and then substitute lemmas in that order, so each step sees the
 * output of the one before. The whole-text form can also decompose first and collapse whitespace
 * last, and it passes along an optional string in which an empty value means the input is
 * unchanged. The stemmer is shared state whose result lasts only until its next call, so each stem
 * is copied before another word goes in.
 */
#include "rank/pipeline.h"

#include <libstemmer.h>
#include <unicode/uchar.h>

#include <array>
#include <stdexcept>

#include "platform/debug_text.h"
#include "platform/utf8.h"
#include "rank/tokens.h"
#include "text/unicode/normalize.h"
#include "text/unicode/segment.h"

namespace krel {

namespace {

// Same order as StemmerLanguage: the parser casts an index into this array to the enum, and the
// Stemmer constructor indexes it with the enum. A language added to one must go at the same place
// in the other.
constexpr std::array<const char*, 18> kStemmerNames = {
    "arabic", "danish", "dutch", "english", "finnish", "french", "german", "greek", "hungarian",
    "italian", "norwegian", "portuguese", "romanian", "russian", "spanish", "swedish", "tamil", "turkish",
};

bool is_mark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

}  // namespace

std::expected<StemmerLanguage, std::string> parse_stemmer_language(std::string_view name) {
  std::string lowered;
  append_lowercase(lowered, name);
  for (std::size_t i = 0; i < kStemmerNames.size(); ++i)
    if (lowered == kStemmerNames[i]) return static_cast<StemmerLanguage>(i);
  std::string msg = "unrecognized stemmer language " + platform::debug_quoted(name) + "; valid choices are: ";
  for (std::size_t i = 0; i < kStemmerNames.size(); ++i) {
    if (i) msg += ", ";
    msg += kStemmerNames[i];
  }
  return std::unexpected(std::move(msg));
}

// Defined here because the header only forward-declares sb_stemmer.
void Stemmer::Free::operator()(sb_stemmer* s) const noexcept { sb_stemmer_delete(s); }

Stemmer::Stemmer(StemmerLanguage language)
    : s_(sb_stemmer_new(kStemmerNames[static_cast<std::size_t>(language)], "UTF_8")) {
  if (!s_) throw std::runtime_error("Snowball stemmer unavailable");
}

std::string_view Stemmer::stem(std::string_view word) {
  // The library takes the length as an int, so a longer word comes back unstemmed, as a view of
  // the caller's own bytes.
  if (word.size() > static_cast<std::size_t>(INT32_MAX)) return word;
  const sb_symbol* out =
      sb_stemmer_stem(s_.get(), reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
  if (!out) throw std::bad_alloc();
  return {reinterpret_cast<const char*>(out), static_cast<std::size_t>(sb_stemmer_length(s_.get()))};
}

// Removes marks only where they stand as separate code points; a precomposed accented letter stays
// whole unless the text was decomposed first.
std::string strip_combining_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      out.push_back(text[pos++]);
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (!is_mark(c)) out.append(text.substr(at, pos - at));
  }
  return out;
}

TextResult strip_accents_text(std::string_view text) {
  TextResult d = nfd_core(text);
  const std::string_view dv = result_text(d, text);
  std::size_t pos = 0;
  bool any_mark = false;
  while (pos < dv.size()) {
    if (static_cast<unsigned char>(dv[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (is_mark(platform::utf8::next_code_point(dv, pos))) {
      any_mark = true;
      break;
    }
  }
  // The decomposed text can differ from the input even without a mark: a Hangul syllable splits
  // into jamo, which are letters, and is returned split.
  if (!any_mark) return d;
  return unless_equal(strip_combining_marks(dv), text);
}

namespace {

// Step 4: every word segment through the stemmer and the lemma map;
// White_Space segments copied.
std::string stem_and_lemmatise(std::string_view text, Stemmer* stemmer, const LemmaMap* lemmas) {
  std::string out;
  out.reserve(text.size());
  WordSegmenter seg(text);
  std::size_t start = 0;
  const bool use_lemmas = lemmas && !lemmas->empty();
  for_each_segment_end(seg, [&](const SegmentEnd& e) {
    const std::string_view s = text.substr(start, e.byte - start);
    // Advanced before the early returns below, so the next segment starts in the right place
    // whichever way this one ends.
    start = e.byte;
    if (all_white_space(s)) {
      out.append(s);
      return;
    }
    const std::string_view w = stemmer ? stemmer->stem(s) : s;
    if (use_lemmas) {
      // Looked up by the stem when there is a stemmer, so a map keyed by unstemmed words can miss.
      if (const std::string* lemma = find_lemma(*lemmas, w)) {
        out.append(*lemma);
        return;
      }
    }
    out.append(w);
  });
  return out;
}

// Each run becomes one space, even a lone tab or a run at either end; nothing is trimmed.
std::string collapse_interpreter_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  bool in_run = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = static_cast<unsigned char>(text[pos]) < 0x80 ? static_cast<unsigned char>(text[pos++])
                                                                     : platform::utf8::next_code_point(text, pos);
    if (is_interpreter_whitespace(c)) {
      if (!in_run) out.push_back(' ');
      in_run = true;
    } else {
      in_run = false;
      out.append(text.substr(at, pos - at));
    }
  }
  return out;
}

}  // namespace

TextResult apply_pipeline_text(std::string_view text, const PipelineOptions& o) {
  TextResult cur;  // nullopt: the input as it is
  auto step = [&](TextResult next) {
    // An empty result leaves cur alone. The argument is fully built before the assignment, so a
    // step may read through a view of cur and then replace it.
    if (next) cur = std::move(next);
  };
  auto view = [&]() { return result_text(cur, text); };
  if (o.nfd) step(nfd_core(view()));
  if (o.lowercase) {
    std::string lowered;
    lowered.reserve(view().size());
    append_lowercase(lowered, view());
    step(unless_equal(std::move(lowered), view()));
  }
  if (o.strip_accents) step(strip_accents_text(view()));
  if (o.stemmer || o.lemmas) step(unless_equal(stem_and_lemmatise(view(), o.stemmer, o.lemmas), view()));
  if (o.collapse_whitespace) step(unless_equal(collapse_interpreter_whitespace(view()), view()));
  // Steps can cancel out, as when a lemma restores the capital that lowercasing removed, so the
  // final text is compared with the input once more.
  if (cur && *cur == text) return std::nullopt;
  return cur;
}

std::optional<std::string> apply_token_pipeline(std::string_view token, bool strip_accents, Stemmer* stemmer,
                                                const LemmaMap* lemmas) {
  std::string t;
  t.reserve(token.size());
  append_lowercase(t, token);
  if (strip_accents) {
    if (TextResult s = strip_accents_text(t)) t = std::move(*s);
  }
  if (stemmer) {
    const std::string_view st = stemmer->stem(t);
    // For an overlong word st is a view of t itself; it then compares equal, and t is not assigned
    // from its own bytes.
    if (st != t) t.assign(st);
  }
  if (lemmas && !lemmas->empty()) {
    if (const std::string* lemma = find_lemma(*lemmas, t)) t = *lemma;
  }
  // Happens, for instance, when a token is made up of combining marks alone and accents are
  // stripped.
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace krel
