#pragma once
// Leftmost-longest Aho-Corasick over bytes: many literal patterns found in
// one pass, non-overlapping; at each position the earliest-starting match
// wins, and among patterns starting there the longest, whatever their order.
//
// The trie's failure links follow the leftmost construction: once a match
// state is reached, no failure link leads to a match that starts later, so
// the scan either extends the current match or stops at the dead state and
// reports it. Small sets run on a dense table over byte classes; sets whose
// table would exceed kMaxDfaEntries run on the sparse trie itself.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Build limit: the summed bytes of all patterns. It bounds the trie (one
// state per pattern byte at most) and is checked before anything is
// allocated.
inline constexpr std::size_t kMaxPatternBytes = std::size_t{1} << 24;
// Largest dense table (entries of 4 bytes); larger sets scan the sparse trie.
inline constexpr std::size_t kMaxDfaEntries = std::size_t{1} << 23;

class LeftmostLongest {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  // Fails with a message when a pattern is empty or the patterns hold more
  // than `max_pattern_bytes` bytes. The limits are parameters so that tests
  // can lower them.
  static std::expected<LeftmostLongest, std::string> build(std::span<const std::string_view> patterns,
                                                           std::size_t max_pattern_bytes = kMaxPatternBytes,
                                                           std::size_t max_dfa_entries = kMaxDfaEntries);

  std::size_t pattern_count() const { return pattern_len_.size(); }
  std::size_t pattern_len(std::uint32_t id) const { return pattern_len_[id]; }
  // For each pattern index, the lowest index whose pattern is identical.
  std::span<const std::uint32_t> duplicate_remap() const { return remap_; }
  // The lowest index whose pattern equals `key`, if any.
  std::optional<std::uint32_t> find_pattern(std::string_view key) const;
  bool uses_dense_table() const { return !dfa_.empty(); }

  // Calls on_match(start, end, id) for every match in increasing start
  // order; `id` is the lowest index among identical patterns.
  template <typename F>
  void for_each_match(std::string_view text, F&& on_match) const;
  std::size_t count(std::string_view text) const {
    std::size_t n = 0;
    for_each_match(text, [&](std::size_t, std::size_t, std::uint32_t) { ++n; });
    return n;
  }

 private:
  static constexpr std::uint32_t kDead = 0;
  static constexpr std::uint32_t kRoot = 1;

  // One step of the sparse trie with failure links (state numbers).
  std::uint32_t next_sparse(std::uint32_t s, unsigned char b) const;
  std::uint32_t goto_sparse(std::uint32_t s, unsigned char b) const;

  std::vector<std::uint32_t> pattern_len_;
  std::vector<std::uint32_t> remap_;

  // Sparse trie (state numbers; kDead and kRoot fixed). Transitions of state
  // s are trans_[first_[s] .. first_[s + 1]), sorted by byte.
  std::vector<std::uint32_t> first_;
  std::vector<unsigned char> trans_byte_;
  std::vector<std::uint32_t> trans_next_;
  std::uint32_t root_dense_[256] = {};  // kNone where the root has no child
  std::vector<std::uint32_t> fail_;
  std::vector<std::uint32_t> own_;     // the pattern ending exactly here, or kNone
  std::vector<std::uint32_t> report_;  // the match reported on entering, or kNone

  // Dense table: state ids premultiplied by the class count; 0 is dead,
  // match states come first, so `id < special_limit_` flags dead or match.
  std::vector<std::uint32_t> dfa_;
  std::vector<std::uint32_t> dfa_report_;  // by id / classes
  unsigned char class_of_[256] = {};
  std::uint32_t classes_ = 0;
  std::uint32_t dfa_root_ = 0;
  std::uint32_t special_limit_ = 0;
};

template <typename F>
void LeftmostLongest::for_each_match(std::string_view text, F&& on_match) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (pattern_len_.empty()) return;
  std::size_t pos = 0;
  while (pos < n) {
    std::uint32_t found = kNone;
    std::size_t found_end = 0;
    std::size_t at = pos;
    if (!dfa_.empty()) {
      const std::uint32_t* table = dfa_.data();
      std::uint32_t s = dfa_root_;
      while (at < n) {
        s = table[s + class_of_[p[at]]];
        ++at;
        if (s < special_limit_) {
          if (s == 0) break;
          found = dfa_report_[s / classes_];
          found_end = at;
        }
      }
    } else {
      std::uint32_t s = kRoot;
      while (at < n) {
        s = next_sparse(s, p[at]);
        ++at;
        if (s == kDead) break;
        if (report_[s] != kNone) {
          found = report_[s];
          found_end = at;
        }
      }
    }
    if (found == kNone) {
      // The dead state is reached only after a match; without one the scan
      // ran to the end of the text.
      if (at >= n) return;
      pos += 1;
      continue;
    }
    on_match(found_end - pattern_len_[found], found_end, found);
    pos = found_end;
  }
}

}  // namespace platform
