#pragma once
// A bag of text tokens with counts, and the matcher plain-text extraction
// uses to tell whether words were already emitted (so text is not written
// twice).
#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim {

// Token text to count. Ordered, so "the first token" is well defined.
using TokenBag = std::map<std::string, std::size_t, std::less<>>;

// A word and how many times it occurs.
struct WordCount {
  std::string text;
  std::size_t count = 1;
};

// Whether the bag holds every word as often as it occurs. Each occurrence
// uses a token equal to the word; with `split`, otherwise the first longer
// token containing the word (the pieces before and after it go back into
// the bag), otherwise tokens that spell the word (compose_from_bag). On
// success the bag loses what was used (tokens left at zero are dropped); on
// failure it is unchanged.
bool bag_covers_words(TokenBag& bag, std::span<const WordCount> words, bool split);

// Whether `text` can be spelt from tokens of the bag, longest candidates
// tried first; on success the tokens are taken from the bag and appended to
// `used` in order. Gives up (false, nothing changed) after
// limits::kMaxComposeTries candidates.
bool compose_from_bag(TokenBag& bag, std::string_view text, std::vector<std::string>& used);

}  // namespace pdf_kolim
