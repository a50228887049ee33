#include "platform/aho_corasick.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace platform {

std::expected<LeftmostLongest, std::string> LeftmostLongest::build(std::span<const std::string_view> patterns,
                                                                   std::size_t max_pattern_bytes,
                                                                   std::size_t max_dfa_entries) {
  std::size_t total = 0;
  for (std::string_view p : patterns) {
    if (p.empty()) return std::unexpected(std::string("empty pattern"));
    total += p.size();  // cannot wrap: each view lies in memory
    if (total > max_pattern_bytes) {
      std::size_t all = 0;
      for (std::string_view q : patterns) all += q.size();
      return std::unexpected(fmt::format(
          "pattern automaton build limit: the patterns hold {} bytes, above the {}-byte limit (kMaxPatternBytes); "
          "use fewer or shorter patterns",
          all, max_pattern_bytes));
    }
  }

  LeftmostLongest m;
  const std::size_t max_states = total + 2;
  m.pattern_len_.reserve(patterns.size());
  m.remap_.reserve(patterns.size());

  // Trie under construction: each state is the child of one parent, so a
  // byte and a next-sibling link per state describe every transition.
  std::vector<std::uint32_t> child_head(2, kNone), sibling(2, kNone);
  std::vector<unsigned char> byte_of(2, 0);
  child_head.reserve(max_states);
  sibling.reserve(max_states);
  byte_of.reserve(max_states);
  m.own_.assign(2, kNone);
  m.own_.reserve(max_states);
  std::fill(std::begin(m.root_dense_), std::end(m.root_dense_), kNone);
  bool used[256] = {};

  for (std::size_t i = 0; i < patterns.size(); ++i) {
    std::string_view pat = patterns[i];
    std::uint32_t s = kRoot;
    for (std::size_t k = 0; k < pat.size(); ++k) {
      const auto b = static_cast<unsigned char>(pat[k]);
      used[b] = true;
      std::uint32_t t = kNone;
      if (s == kRoot) {
        t = m.root_dense_[b];
      } else {
        for (std::uint32_t c = child_head[s]; c != kNone; c = sibling[c])
          if (byte_of[c] == b) {
            t = c;
            break;
          }
      }
      if (t == kNone) {
        t = static_cast<std::uint32_t>(m.own_.size());
        m.own_.push_back(kNone);
        byte_of.push_back(b);
        sibling.push_back(child_head[s]);
        child_head.push_back(kNone);
        child_head[s] = t;
        if (s == kRoot) m.root_dense_[b] = t;
      }
      s = t;
    }
    if (m.own_[s] == kNone) m.own_[s] = static_cast<std::uint32_t>(i);
    m.remap_.push_back(m.own_[s]);
    m.pattern_len_.push_back(static_cast<std::uint32_t>(pat.size()));
  }

  // Compact the transitions, sorted by byte per state.
  const std::size_t states = m.own_.size();
  m.first_.assign(states + 1, 0);
  {
    std::vector<std::uint32_t> counts(states, 0);
    for (std::size_t s = 0; s < states; ++s)
      for (std::uint32_t c = child_head[s]; c != kNone; c = sibling[c]) ++counts[s];
    for (std::size_t s = 0; s < states; ++s) m.first_[s + 1] = m.first_[s] + counts[s];
    m.trans_byte_.resize(m.first_[states]);
    m.trans_next_.resize(m.first_[states]);
    std::vector<std::pair<unsigned char, std::uint32_t>> kids;
    for (std::size_t s = 0; s < states; ++s) {
      kids.clear();
      for (std::uint32_t c = child_head[s]; c != kNone; c = sibling[c]) kids.emplace_back(byte_of[c], c);
      std::sort(kids.begin(), kids.end());
      std::uint32_t at = m.first_[s];
      for (auto [b, c] : kids) {
        m.trans_byte_[at] = b;
        m.trans_next_[at] = c;
        ++at;
      }
    }
  }
  std::vector<std::uint32_t>().swap(child_head);
  std::vector<std::uint32_t>().swap(sibling);
  std::vector<unsigned char>().swap(byte_of);

  // Failure links and reported matches, breadth first (leftmost rules: a
  // match state and everything below it fail to the dead state).
  m.fail_.assign(states, kRoot);
  m.fail_[kDead] = kDead;
  m.report_.assign(states, kNone);
  std::vector<std::uint32_t> order;
  order.reserve(states);
  order.push_back(kRoot);
  for (std::size_t qi = 0; qi < order.size(); ++qi) {
    const std::uint32_t s = order[qi];
    for (std::uint32_t k = m.first_[s]; k < m.first_[s + 1]; ++k) {
      const unsigned char b = m.trans_byte_[k];
      const std::uint32_t t = m.trans_next_[k];
      order.push_back(t);
      if (m.own_[t] != kNone) {
        m.fail_[t] = kDead;
        m.report_[t] = m.own_[t];
        continue;
      }
      std::uint32_t f = kRoot;
      if (s != kRoot) {
        f = m.fail_[s];
        while (true) {
          if (f == kDead) break;
          const std::uint32_t g = m.goto_sparse(f, b);
          if (g != kNone) {
            f = g;
            break;
          }
          if (f == kRoot) break;
          f = m.fail_[f];
        }
      }
      m.fail_[t] = f;
      if (f != kDead && f != kRoot) m.report_[t] = m.report_[f];
    }
  }

  // Dense table over byte classes when it fits.
  std::uint32_t classes = 1;
  for (int b = 0; b < 256; ++b) m.class_of_[b] = used[b] ? static_cast<unsigned char>(classes++) : 0;
  if (static_cast<std::uint64_t>(states) * classes <= max_dfa_entries) {
    unsigned char byte_for_class[256] = {};
    for (int b = 0; b < 256; ++b)
      if (used[b]) byte_for_class[m.class_of_[b]] = static_cast<unsigned char>(b);
    // Numbering: dead 0, then the match states, then the rest.
    std::vector<std::uint32_t> id(states, 0);
    std::uint32_t next_id = 1;
    for (std::uint32_t s = 2; s < states; ++s)
      if (m.report_[s] != kNone) id[s] = next_id++;
    const std::uint32_t matches = next_id;
    id[kRoot] = next_id++;
    for (std::uint32_t s = 2; s < states; ++s)
      if (m.report_[s] == kNone) id[s] = next_id++;
    m.classes_ = classes;
    m.special_limit_ = matches * classes;
    m.dfa_root_ = id[kRoot] * classes;
    m.dfa_.assign(static_cast<std::size_t>(states) * classes, 0);
    m.dfa_report_.assign(states, kNone);
    for (std::uint32_t s = 1; s < states; ++s) m.dfa_report_[id[s]] = m.report_[s];
    // Rows in breadth-first order, so a failure target's row is complete.
    for (const std::uint32_t s : order) {
      std::uint32_t* row = &m.dfa_[static_cast<std::size_t>(id[s]) * classes];
      const std::uint32_t* fail_row =
          (s == kRoot || m.fail_[s] == kDead) ? nullptr : &m.dfa_[static_cast<std::size_t>(id[m.fail_[s]]) * classes];
      for (std::uint32_t c = 0; c < classes; ++c) {
        const std::uint32_t g = c == 0 ? kNone : m.goto_sparse(s, byte_for_class[c]);
        if (g != kNone) row[c] = id[g] * classes;
        else if (s == kRoot) row[c] = m.dfa_root_;
        else if (fail_row) row[c] = fail_row[c];
        else row[c] = 0;
      }
    }
  }
  return m;
}

std::uint32_t LeftmostLongest::goto_sparse(std::uint32_t s, unsigned char b) const {
  if (s == kRoot) return root_dense_[b];
  const std::uint32_t lo = first_[s], hi = first_[s + 1];
  if (hi - lo <= 8) {
    for (std::uint32_t k = lo; k < hi; ++k)
      if (trans_byte_[k] == b) return trans_next_[k];
    return kNone;
  }
  const unsigned char* begin = trans_byte_.data() + lo;
  const unsigned char* end = trans_byte_.data() + hi;
  const unsigned char* it = std::lower_bound(begin, end, b);
  if (it != end && *it == b) return trans_next_[lo + static_cast<std::uint32_t>(it - begin)];
  return kNone;
}

std::uint32_t LeftmostLongest::next_sparse(std::uint32_t s, unsigned char b) const {
  while (true) {
    const std::uint32_t g = goto_sparse(s, b);
    if (g != kNone) return g;
    if (s == kRoot) return kRoot;
    s = fail_[s];
    if (s == kDead) return kDead;
  }
}

std::optional<std::uint32_t> LeftmostLongest::find_pattern(std::string_view key) const {
  if (key.empty() || own_.size() < 2) return std::nullopt;
  std::uint32_t s = kRoot;
  for (char ch : key) {
    s = goto_sparse(s, static_cast<unsigned char>(ch));
    if (s == kNone) return std::nullopt;
  }
  if (own_[s] == kNone) return std::nullopt;
  return own_[s];
}

}  // namespace platform
