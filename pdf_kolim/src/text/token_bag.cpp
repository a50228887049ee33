#include "pdf_kolim/token_bag.h"

#include <algorithm>
#include <optional>

#include "pdf_kolim/limits.h"

namespace pdf_kolim {
namespace {

// Tokens of the bag that are non-empty prefixes of text[pos..], longest
// first, found once per position on first use. Counts are read when a
// candidate is tried, since the search takes and gives back tokens.
class Candidates {
 public:
  Candidates(TokenBag& bag, std::string_view text) : bag_(bag), text_(text), cache_(text.size()) {}

  const std::vector<TokenBag::iterator>& at(std::size_t pos) {
    auto& slot = cache_[pos];
    if (!slot) {
      slot.emplace();
      const std::string_view rest = text_.substr(pos);
      // Prefixes of `rest` sort between its first byte and `rest` itself.
      for (auto it = bag_.lower_bound(rest.substr(0, 1)); it != bag_.end() && it->first <= rest; ++it) {
        if (!it->first.empty() && rest.starts_with(it->first)) slot->push_back(it);
      }
      // Map order puts a prefix before its extensions; longest first wanted.
      std::reverse(slot->begin(), slot->end());
    }
    return *slot;
  }

 private:
  TokenBag& bag_;
  std::string_view text_;
  std::vector<std::optional<std::vector<TokenBag::iterator>>> cache_;
};

}  // namespace

bool compose_from_bag(TokenBag& bag, std::string_view text, std::vector<std::string>& used) {
  if (text.empty()) return true;
  Candidates candidates(bag, text);
  struct Frame {
    explicit Frame(std::size_t at) : pos(at) {}
    std::size_t pos;
    std::size_t next = 0;  // next candidate to try
    TokenBag::iterator taken;
    bool holds = false;  // `taken` was taken by this frame
  };
  std::vector<Frame> stack;
  stack.emplace_back(0);
  std::uint32_t tries = 0;
  auto give_back = [&](Frame& f) {
    if (!f.holds) return;
    ++f.taken->second;
    used.pop_back();
    f.holds = false;
  };
  while (!stack.empty()) {
    Frame& frame = stack.back();
    give_back(frame);
    const auto& list = candidates.at(frame.pos);
    while (frame.next < list.size() && list[frame.next]->second == 0) ++frame.next;
    if (frame.next == list.size()) {
      stack.pop_back();
      continue;
    }
    if (++tries > limits::kMaxComposeTries) {
      for (auto& f : stack) give_back(f);
      return false;
    }
    auto token = list[frame.next++];
    --token->second;
    used.push_back(token->first);
    frame.taken = token;
    frame.holds = true;
    const std::size_t after = frame.pos + token->first.size();
    if (after == text.size()) return true;
    stack.emplace_back(after);
  }
  return false;
}

bool bag_covers_words(TokenBag& bag, std::span<const WordCount> words, bool split) {
  TokenBag work = bag;
  for (const auto& word : words) {
    if (word.text.empty()) {
      // An empty word is spelt by nothing; only a stored empty token is used.
      if (auto it = work.find(std::string_view()); it != work.end()) it->second -= std::min(it->second, word.count);
      continue;
    }
    // Every pass below takes at least the word's length out of the bag's
    // text, so the loop ends well before a huge count when the bag runs dry.
    for (std::size_t n = 0; n < word.count; ++n) {
      if (auto it = work.find(word.text); it != work.end() && it->second > 0) {
        --it->second;
        continue;
      }
      if (!split) return false;
      bool cut = false;
      for (auto it = work.begin(); it != work.end(); ++it) {
        if (it->second == 0 || it->first.size() <= word.text.size()) continue;
        const std::size_t at = it->first.find(word.text);
        if (at == std::string::npos) continue;
        --it->second;
        std::string before = it->first.substr(0, at);
        std::string after = it->first.substr(at + word.text.size());
        if (!before.empty()) ++work[std::move(before)];
        if (!after.empty()) ++work[std::move(after)];
        cut = true;
        break;
      }
      if (cut) continue;
      std::vector<std::string> used;
      if (!compose_from_bag(work, word.text, used)) return false;
    }
  }
  std::erase_if(work, [](const auto& entry) { return entry.second == 0; });
  bag = std::move(work);
  return true;
}

}  // namespace pdf_kolim
