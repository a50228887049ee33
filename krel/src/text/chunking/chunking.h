#pragma once
// The chunkers: by characters, by segments (lines, words, sentences,
// paragraphs), hierarchical, by token budget, and content-defined. Spans are
// code-point offsets (byte offsets for the content-defined chunker), end
// exclusive. Preconditions that the bindings check first are re-checked
// here and reported as std::logic_error (internal faults).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/unicode/graphemes.h"
#include "text/unicode/segment.h"

namespace krel {

using SpanList = std::vector<CodepointSpan>;

// ---- Character chunking ----------------------------------------------------
// Chunks of at most max_chars code points cut at word (or sentence) ends,
// grapheme-safe; without overlap a contiguous partition of the text.
SpanList chunk_text_spans(std::string_view text, std::uint64_t max_chars, std::uint64_t overlap,
                          ChunkBoundary boundary);

// ---- Segment chunking ------------------------------------------------------
SpanList chunk_by_lines_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap);
SpanList chunk_by_words_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap);
SpanList chunk_by_sentences_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap);
// Paragraphs: separated by runs of two or more newline units.
SpanList paragraph_spans(std::string_view text);
// One span per window of per_chunk units, windows per_chunk - overlap apart.
SpanList group_unit_windows(const SpanList& units, std::uint64_t per_chunk, std::uint64_t overlap);
inline SpanList chunk_by_paragraphs_spans(std::string_view text, std::uint64_t per_chunk, std::uint64_t overlap) {
  return group_unit_windows(paragraph_spans(text), per_chunk, overlap);
}

// ---- Hierarchical chunking -------------------------------------------------
// Separator entries: a literal string, or nullopt to splice in the default
// levels (heading, paragraph, sentence, word). No list: the default levels.
using SeparatorList = std::vector<std::optional<std::string>>;
SpanList chunk_hierarchical_spans(std::string_view text, std::uint64_t max_chars,
                                  const std::optional<SeparatorList>& separators, std::uint64_t overlap,
                                  bool word_snap);

// ---- Token-budget chunking -------------------------------------------------
// Why a measurement or the packing stopped.
struct BudgetFailure {
  enum class Kind { CounterRaised, Value, Type } kind;
  std::string message;
};
// Measures one candidate chunk's UTF-8 text.
using TokenMeasure = std::function<std::expected<std::uint64_t, BudgetFailure>(std::string_view)>;

std::expected<SpanList, BudgetFailure> pack_token_budget(std::string_view text, std::uint64_t max_tokens,
                                                          std::uint64_t overlap, const TokenMeasure& measure);
// Tokens are sorted, non-overlapping code-point spans inside the text.
SpanList pack_token_offsets(std::string_view text, const SpanList& tokens, std::uint64_t max_tokens,
                            std::uint64_t overlap);

// ---- Content-defined chunking ----------------------------------------------
// Checks the sizes (the ValueError message on failure), then the FastCDC
// byte spans partitioning `data`.
std::expected<SpanList, std::string> cdc_parameters(std::string_view data, std::int64_t min_size,
                                                     std::int64_t avg_size, std::int64_t max_size);

}  // namespace krel
