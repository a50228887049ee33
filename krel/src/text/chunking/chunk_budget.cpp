// Token-budget chunking: sentences (re-cut at word boundaries when one is
// over the budget) packed greedily into chunks that measure at most
// max_tokens, by a caller's counter or by precomputed token spans.
#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "text/chunking/chunking.h"

namespace krel {

namespace {

struct PackSegment {
  bool measured;
  std::uint64_t count;
  std::uint64_t start;
  std::uint64_t end;
};

// Code-point ranges to byte ranges: direct for ASCII text, else a table of
// 32-bit byte offsets (the bindings refuse texts of 2^32 bytes or more).
class OffsetGrid {
 public:
  explicit OffsetGrid(std::string_view text) : text_(text) {
    if (text.size() > 0xFFFFFFFFull) throw std::logic_error("token-budget packing: text beyond the 32-bit offset grid");
    if (is_ascii(text)) {
      n_ = text.size();
      return;
    }
    grid_.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
      grid_.push_back(static_cast<std::uint32_t>(i));
      decode_at(text, i);
    }
    grid_.push_back(static_cast<std::uint32_t>(text.size()));
    n_ = grid_.size() - 1;
  }
  std::uint64_t length() const { return n_; }
  std::string_view slice(std::uint64_t s, std::uint64_t e) const {
    if (s > e || e > n_) throw std::logic_error("token-budget packing: slice outside the text");
    if (grid_.empty()) return text_.substr(s, e - s);
    return text_.substr(grid_[s], grid_[e] - grid_[s]);
  }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> grid_;
  std::uint64_t n_ = 0;
};

// `measure(s, e)` gives the count of the code-point range or a failure;
// `refuse_zero` makes a zero-measuring sentence a value failure.
template <typename Measure>
std::expected<SpanList, BudgetFailure> pack(std::string_view text, const OffsetGrid& grid, std::uint64_t max_tokens,
                                            std::uint64_t overlap, Measure&& measure, bool refuse_zero) {
  if (max_tokens == 0) throw std::logic_error("max_tokens must be at least 1");
  if (overlap >= max_tokens) throw std::logic_error("overlap must be less than max_tokens");
  std::vector<PackSegment> segs;
  for (const auto& [s, e] : sentence_bound_offsets(text)) {
    auto c = measure(s, e);
    if (!c) return std::unexpected(std::move(c.error()));
    if (*c == 0 && refuse_zero)
      return std::unexpected(BudgetFailure{
          BudgetFailure::Kind::Value,
          fmt::format("token_counter returned 0 for a non-empty sentence (codepoints {}..{}): every sentence must "
                      "measure at least one token",
                      s, e)});
    if (*c > max_tokens) {
      for (const auto& [ws, we] : word_bound_offsets(grid.slice(s, e))) segs.push_back({false, 0, s + ws, s + we});
    } else {
      segs.push_back({true, *c, s, e});
    }
  }
  const std::uint64_t total = grid.length();
  SpanList out;
  std::size_t i = 0, resume = 0;
  std::uint64_t prev_end = 0;
  while (i < segs.size()) {
    const std::uint64_t start = segs[i].start;
    const std::size_t first = i;
    std::uint64_t end = segs[i].end;
    std::uint64_t count;
    if (segs[i].measured) {
      count = segs[i].count;
    } else {
      auto c = measure(start, end);
      if (!c) return std::unexpected(std::move(c.error()));
      count = *c;
    }
    if (count <= max_tokens) {
      while (i + 1 < segs.size()) {
        auto c = measure(start, segs[i + 1].end);
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c > max_tokens) break;
        end = segs[i + 1].end;
        ++i;
      }
    }
    if (!out.empty() && end <= prev_end) {
      i = resume;
      continue;
    }
    out.emplace_back(start, end);
    if (end >= total) break;
    resume = i + 1;
    prev_end = end;
    if (overlap == 0 || i == first) {
      i = resume;
      continue;
    }
    // The shortest suffix of whole segments that holds `overlap` tokens opens
    // the next chunk, unless it is itself over the budget.
    std::size_t next = resume;
    for (std::size_t k = i; k > first; --k) {
      std::uint64_t c;
      if (k == i && segs[i].measured) {
        c = segs[i].count;
      } else {
        auto m = measure(segs[k].start, end);
        if (!m) return std::unexpected(std::move(m.error()));
        c = *m;
      }
      if (c >= overlap) {
        next = c > max_tokens ? resume : k;
        break;
      }
    }
    i = next;
  }
  return out;
}

}  // namespace

std::expected<SpanList, BudgetFailure> pack_token_budget(std::string_view text, std::uint64_t max_tokens,
                                                          std::uint64_t overlap, const TokenMeasure& measure) {
  if (text.empty()) return SpanList{};
  const OffsetGrid grid(text);
  return pack(
      text, grid, max_tokens, overlap, [&](std::uint64_t s, std::uint64_t e) { return measure(grid.slice(s, e)); },
      true);
}

SpanList pack_token_offsets(std::string_view text, const SpanList& tokens, std::uint64_t max_tokens,
                            std::uint64_t overlap) {
  if (text.empty()) return {};
  const OffsetGrid grid(text);
  // Tokens wholly inside [s, e): those ending by e minus those starting before s.
  auto measure = [&](std::uint64_t s, std::uint64_t e) -> std::expected<std::uint64_t, BudgetFailure> {
    const auto ending = std::upper_bound(tokens.begin(), tokens.end(), e,
                                         [](std::uint64_t v, const CodepointSpan& t) { return v < t.second; }) -
                        tokens.begin();
    const auto before = std::lower_bound(tokens.begin(), tokens.end(), s,
                                         [](const CodepointSpan& t, std::uint64_t v) { return t.first < v; }) -
                        tokens.begin();
    return ending > before ? static_cast<std::uint64_t>(ending - before) : 0;
  };
  auto r = pack(text, grid, max_tokens, overlap, measure, false);
  if (!r) throw std::logic_error("internal error: precomputed-offset packing cannot fail measurement");
  return std::move(*r);
}

}  // namespace krel
