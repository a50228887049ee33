/*
 * Computes edit scripts between two texts, over code points or whole lines, and the count of
 * matched units behind the similarity ratio. Texts become arrays of integer units (bytes, code
 * points or interned line ids). MyersSearch fills a list of runs from within its constructor,
 * Compactor slides and joins the edit runs in place, and merge_into_opcodes turns the list into
 * opcodes; callers that want just the count pass no list and stop after the search. A passed
 * deadline makes the search end early with a coarse result, so the functions that can return an
 * Expiry test the deadline again before they answer.
 */
#include "rank/diff.h"

#include <algorithm>
#include <list>
#include <unordered_map>

#include "platform/utf8.h"
#include "rank/tokens.h"
#include "text/unicode/graphemes.h"

namespace krel {

namespace {

using Clock = Deadline::Clock;

enum class RunKind : std::uint8_t { Equal, Delete, Insert };

// One run of the edit script: units old[o, o + old_len) and new[n, n + new_len).
struct Run {
  RunKind kind;
  // A Delete has new_len 0, an Insert has old_len 0, and an Equal run has the same length on both
  // sides. The side with length 0 still carries its position, because sliding creates Equal runs
  // from both o and n.
  std::uint64_t o, n, old_len, new_len;
};

// The linear-space Myers search (forward and backward furthest-reaching
// D-paths meeting in a middle snake), emitting runs in order, or only
// counting the matched units when `runs` is null.
template <typename T>
class MyersSearch {
 public:
  MyersSearch(const T* a, std::size_t n, const T* b, std::size_t m, SearchDeadline deadline, std::list<Run>* runs,
              std::vector<std::int64_t>& vf, std::vector<std::int64_t>& vb)
      : a_(a), b_(b), deadline_(deadline), runs_(runs), vf_(vf), vb_(vb) {
    // The whole search runs inside the constructor. set_aside_unmatchable returns false before it
    // emits anything, so the plain search can start over without duplicating runs or counts.
    if (!set_aside_unmatchable(n, m)) search(n, m);
  }
  std::uint64_t matched() const { return matched_; }

 private:
  // Ranges at least this long on both sides first set aside the units
  // whose value never occurs on the other side.
  static constexpr std::size_t kSetAsideMin = 64;

  // Used for the filtered units: the unnamed flag just selects this overload, which goes straight
  // to search so that the filter isn't applied a second time.
  MyersSearch(const T* a, std::size_t n, const T* b, std::size_t m, SearchDeadline deadline, std::list<Run>* runs,
              std::vector<std::int64_t>& vf, std::vector<std::int64_t>& vb, bool /*no_set_aside*/)
      : a_(a), b_(b), deadline_(deadline), runs_(runs), vf_(vf), vb_(vb) {
    search(n, m);
  }

  void search(std::size_t n, std::size_t m) {
    // middle_snake keeps d below d_max and reads diagonals k - 1 and k + 1, so indices from -d_max
    // to d_max must fit; offset_ shifts them to positive positions. For n = 3 and m = 2, d_max is
    // 4, offset_ is 5 and each vector has 11 entries. Sub-ranges are shorter, so every level of
    // conquer can share these buffers.
    const std::size_t d_max = (n + m + 1) / 2 + 1;
    offset_ = static_cast<std::int64_t>(d_max) + 1;
    vf_.assign(2 * d_max + 3, 0);
    vb_.assign(2 * d_max + 3, 0);
    conquer(0, n, 0, m);
  }

  // A unit whose value the other side lacks can never be matched: deleting
  // (inserting) it is forced, so the search runs on the other units only
  // and the set-aside ones rejoin as deletes and inserts at their places.
  // The matched count is the same; among equally short scripts the choice
  // may differ. Large line diffs whose changed lines are unique (the usual
  // document edit) become searches over few edits.
  bool set_aside_unmatchable(std::size_t n, std::size_t m) {
    // The suffix is measured past the prefix so that the two can't overlap. For "aaa" and "aa"
    // prefix is 2 and suffix is 0, which leaves one old unit and an empty new range.
    const std::size_t prefix = common_prefix(0, n, 0, m);
    const std::size_t suffix = common_suffix(prefix, n, prefix, m);
    const std::size_t o0 = prefix, o1 = n - suffix, n0 = prefix, n1 = m - suffix;
    if (o1 - o0 < kSetAsideMin || n1 - n0 < kSetAsideMin) return false;
    std::uint64_t top = 0;
    for (std::size_t i = o0; i < o1; ++i) top = std::max<std::uint64_t>(top, a_[i]);
    for (std::size_t j = n0; j < n1; ++j) top = std::max<std::uint64_t>(top, b_[j]);
    // seen is indexed by unit value, so the largest value sets its size. The cap holds it to 2^24
    // bytes and leaves larger values to the plain search.
    if (top >= (std::uint64_t{1} << 24)) return false;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(top) + 1, 0);  // bit 0: in a, bit 1: in b
    for (std::size_t i = o0; i < o1; ++i) seen[a_[i]] |= 1;
    for (std::size_t j = n0; j < n1; ++j) seen[b_[j]] |= 2;
    std::vector<T> fa, fb;
    std::vector<std::size_t> ia, ib;
    for (std::size_t i = o0; i < o1; ++i) {
      // On false the constructor starts the plain search, whose own deadline test then cuts it
      // short.
      if (i % 1024 == 0 && past_deadline()) return false;
      if (seen[a_[i]] & 2) {
        fa.push_back(a_[i]);
        // ia and ib lead from a filtered index back to the place in the full array. If o0 is 0 and
        // just unit 3 is missing from b, ia[2] is 2 and ia[3] is 4.
        ia.push_back(i);
      }
    }
    for (std::size_t j = n0; j < n1; ++j) {
      if (j % 1024 == 0 && past_deadline()) return false;
      if (seen[b_[j]] & 1) {
        fb.push_back(b_[j]);
        ib.push_back(j);
      }
    }
    // With nothing set aside, the filtered arrays would be copies of the middle ranges and the
    // second search would gain nothing. This is the last point where false may be returned, since
    // emitting starts below.
    if (fa.size() == o1 - o0 && fb.size() == n1 - n0) return false;
    if (prefix) emit(RunKind::Equal, 0, 0, prefix, prefix);
    std::list<Run> inner;
    // The inner search borrows vf_ and vb_ and resizes them. That works because this object does
    // no search of its own once it returns true.
    const std::uint64_t inner_matched =
        MyersSearch(fa.data(), fa.size(), fb.data(), fb.size(), deadline_, runs_ ? &inner : nullptr, vf_, vb_, true)
            .matched();
    if (!runs_) {
      // inner stays empty when only counting, so the total is added here. With a run list the
      // Equal emits below do the counting, and adding inner_matched too would count those units
      // twice.
      matched_ += inner_matched;
    } else {
      std::size_t oi = o0, ni = n0;
      // Emits the set-aside units between the current position and the given one, deletes before
      // inserts, and moves oi and ni there. From oi = 5, ni = 5, flush_to(7, 6) gives a delete of
      // old units 5 and 6, then an insert of new unit 5.
      auto flush_to = [&](std::size_t to_o, std::size_t to_n) {
        if (to_o > oi) emit(RunKind::Delete, oi, ni, to_o - oi, 0);
        oi = to_o;
        if (to_n > ni) emit(RunKind::Insert, oi, ni, 0, to_n - ni);
        ni = to_n;
      };
      for (const Run& r : inner) {
        // A run that is contiguous in the filtered arrays may be broken up in the full ones, so it
        // is replayed unit by unit; emit joins neighbours of one kind again.
        for (std::uint64_t k = 0; k < std::max(r.old_len, r.new_len); ++k) {
          switch (r.kind) {
            case RunKind::Equal:
              flush_to(ia[r.o + k], ib[r.n + k]);
              emit(RunKind::Equal, oi++, ni++, 1, 1);
              break;
            case RunKind::Delete:
              flush_to(ia[r.o + k], ni);
              emit(RunKind::Delete, oi++, ni, 1, 0);
              break;
            case RunKind::Insert:
              flush_to(oi, ib[r.n + k]);
              emit(RunKind::Insert, oi, ni++, 0, 1);
              break;
          }
        }
      }
      // Set-aside units after the last filtered one are still due, up to where the common suffix
      // starts.
      flush_to(o1, n1);
    }
    if (suffix) emit(RunKind::Equal, o1, n1, suffix, suffix);
    return true;
  }

  std::int64_t& vf(std::int64_t k) { return vf_[static_cast<std::size_t>(k + offset_)]; }
  std::int64_t& vb(std::int64_t k) { return vb_[static_cast<std::size_t>(k + offset_)]; }

  void emit(RunKind kind, std::uint64_t o, std::uint64_t n, std::uint64_t ol, std::uint64_t nl) {
    if (kind == RunKind::Equal) matched_ += ol;
    if (!runs_) return;
    // Joining compares the kind alone and adds up lengths, so runs must be emitted in order and
    // without gaps.
    if (!runs_->empty() && runs_->back().kind == kind) {
      runs_->back().old_len += ol;
      runs_->back().new_len += nl;
      return;
    }
    runs_->push_back(Run{kind, o, n, ol, nl});
  }

  std::size_t common_prefix(std::size_t o0, std::size_t o1, std::size_t n0, std::size_t n1) const {
    std::size_t k = 0;
    const std::size_t lim = std::min(o1 - o0, n1 - n0);
    while (k < lim && a_[o0 + k] == b_[n0 + k]) ++k;
    return k;
  }
  std::size_t common_suffix(std::size_t o0, std::size_t o1, std::size_t n0, std::size_t n1) const {
    std::size_t k = 0;
    const std::size_t lim = std::min(o1 - o0, n1 - n0);
    while (k < lim && a_[o1 - 1 - k] == b_[n1 - 1 - k]) ++k;
    return k;
  }

  bool past_deadline() const { return deadline_ && Clock::now() > *deadline_; }

  // Walks from both ends of the range, one more edit per round, and returns the absolute position
  // where the walks meet, for conquer to split at. vf(k) is the furthest old offset reached on
  // diagonal k = x - y; vb(k) is the same counted from the end. For "AB" against "BC" delta is 0,
  // the walks meet in round d = 1 and the result is (1, 0): A is deleted on the left, then B
  // matches and C is inserted on the right.
  std::optional<std::pair<std::size_t, std::size_t>> middle_snake(std::size_t o0, std::size_t o1, std::size_t n0,
                                                                  std::size_t n1) {
    const auto n = static_cast<std::int64_t>(o1 - o0);
    const auto m = static_cast<std::int64_t>(n1 - n0);
    const std::int64_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    // No other entries need a seed. Round d writes diagonals -d, -d + 2, ..., d and builds on
    // those of round d - 1, so values left over from an earlier range aren't read and the vectors
    // needn't be cleared between calls.
    vf(1) = 0;
    vb(1) = 0;
    const std::int64_t d_max = (n + m + 1) / 2 + 1;
    for (std::int64_t d = 0; d < d_max; ++d) {
      if (past_deadline()) return std::nullopt;
      for (std::int64_t k = d; k >= -d; k -= 2) {
        // Continues from the neighbour that got further: coming from k + 1 is an insert and keeps
        // x, coming from k - 1 is a delete and adds one. At k = -d and k = d just one neighbour
        // was written in the previous round, so nothing is compared there.
        std::int64_t x = (k == -d || (k != d && vf(k - 1) < vf(k + 1))) ? vf(k + 1) : vf(k - 1) + 1;
        const std::int64_t y = x - k;
        const std::int64_t x0 = x, y0 = y;
        // A step may have taken x or y past its end. common_prefix would then subtract to a huge
        // unsigned length, so such a diagonal is stored without extending it.
        if (x < n && y < m) {
          x += static_cast<std::int64_t>(
              common_prefix(o0 + static_cast<std::size_t>(x), o1, n0 + static_cast<std::size_t>(y), n1));
        }
        vf(k) = x;
        // With an odd delta the walks first overlap in a forward step, tested against the backward
        // values of round d - 1; with an even delta it happens in the backward loop of the same
        // round. -(k - delta) names the same diagonal seen from the other end. The point before
        // the matching units is returned, so they fall into the right half.
        if (odd && std::abs(k - delta) <= d - 1 && vf(k) + vb(-(k - delta)) >= n)
          return std::pair{o0 + static_cast<std::size_t>(x0), n0 + static_cast<std::size_t>(y0)};
      }
      for (std::int64_t k = d; k >= -d; k -= 2) {
        std::int64_t x = (k == -d || (k != d && vb(k - 1) < vb(k + 1))) ? vb(k + 1) : vb(k - 1) + 1;
        std::int64_t y = x - k;
        if (x < n && y < m) {
          const auto adv = static_cast<std::int64_t>(
              common_suffix(o0, o1 - static_cast<std::size_t>(x), n0, n1 - static_cast<std::size_t>(y)));
          x += adv;
          y += adv;
        }
        vb(k) = x;
        // x and y count from the end and already include the matching units, so n - x and m - y
        // again mark the front of the snake.
        if (!odd && std::abs(k - delta) <= d && vb(k) + vf(-(k - delta)) >= n)
          return std::pair{o0 + static_cast<std::size_t>(n - x), n0 + static_cast<std::size_t>(m - y)};
      }
    }
    return std::nullopt;
  }

  void conquer(std::size_t o0, std::size_t o1, std::size_t n0, std::size_t n1) {
    // Stripping the common ends settles many ranges without a search. It also means middle_snake
    // gets two non-empty ranges whose first units differ and whose last units differ.
    const std::size_t prefix = common_prefix(o0, o1, n0, n1);
    if (prefix) emit(RunKind::Equal, o0, n0, prefix, prefix);
    o0 += prefix;
    n0 += prefix;
    const std::size_t suffix = common_suffix(o0, o1, n0, n1);
    o1 -= suffix;
    n1 -= suffix;
    if (o0 == o1 && n0 == n1) {
    } else if (n0 == n1) {
      emit(RunKind::Delete, o0, n0, o1 - o0, 0);
    } else if (o0 == o1) {
      emit(RunKind::Insert, o0, n0, 0, n1 - n0);
    } else if (auto split = middle_snake(o0, o1, n0, n1)) {
      // Left before right, with the suffix after both, keeps the runs in text order, as emit
      // needs.
      conquer(o0, split->first, n0, split->second);
      conquer(split->first, o1, split->second, n1);
    } else {
      // Out of time: the caller's expiry test discards this.
      emit(RunKind::Delete, o0, n0, o1 - o0, 0);
      emit(RunKind::Insert, o1, n0, 0, n1 - n0);
    }
    if (suffix) emit(RunKind::Equal, o1, n1, suffix, suffix);
  }

  const T* a_;
  const T* b_;
  SearchDeadline deadline_;
  std::list<Run>* runs_;
  std::vector<std::int64_t>& vf_;
  std::vector<std::int64_t>& vb_;
  std::int64_t offset_ = 0;
  std::uint64_t matched_ = 0;
};

// Slides delete and insert runs along equal runs (see compact()).
template <typename T>
class Compactor {
 public:
  using It = std::list<Run>::iterator;
  Compactor(std::list<Run>& runs, const T* a, const T* b) : runs_(runs), a_(a), b_(b) {}

  // Deletes are handled over the whole list first, then inserts. slide_up may join the run into an
  // earlier one and erase it, so the loop continues from the returned iterator and must not touch
  // the old one.
  void run() {
    for (RunKind kind : {RunKind::Delete, RunKind::Insert}) {
      for (It it = runs_.begin(); it != runs_.end();) {
        if (it->kind != kind) {
          ++it;
          continue;
        }
        It x = slide_down(slide_up(it));
        it = std::next(x);
      }
    }
  }

 private:
  // The units of a run: old units for equal and delete runs, new for inserts.
  const T* units(const Run& r) const { return r.kind == RunKind::Insert ? b_ + r.n : a_ + r.o; }
  static std::uint64_t length(const Run& r) { return r.kind == RunKind::Insert ? r.new_len : r.old_len; }

  std::uint64_t common_suffix(const Run& p, const Run& x) const {
    const T* pu = units(p);
    const T* xu = units(x);
    const std::uint64_t pl = length(p), xl = length(x);
    const std::uint64_t lim = std::min(pl, xl);
    std::uint64_t k = 0;
    while (k < lim && pu[pl - 1 - k] == xu[xl - 1 - k]) ++k;
    return k;
  }
  std::uint64_t common_prefix(const Run& x, const Run& n) const {
    const T* xu = units(x);
    const T* nu = units(n);
    const std::uint64_t lim = std::min(length(x), length(n));
    std::uint64_t k = 0;
    while (k < lim && xu[k] == nu[k]) ++k;
    return k;
  }

  // Exchanges the adjacent edit runs `first` and `second` (second moves to
  // the front, both keep their lengths).
  void swap_adjacent(It first, It second) {
    // A delete of 2 at (4, 7) followed by an insert of 3 at (6, 7) becomes the insert at (4, 7)
    // and the delete at (4, 10). splice relinks the node, so iterators held by the callers stay
    // valid.
    const std::uint64_t o = first->o, n = first->n;
    second->o = o;
    second->n = n;
    first->o = o + second->old_len;
    first->n = n + second->new_len;
    runs_.splice(first, runs_, second);
  }

  // Moves x towards the front: through an equal run by trading matching ends, past the other kind
  // of edit by swapping, into its own kind by joining. With old text "ab" and new text "abcab", an
  // equal "ab" followed by an insert of "cab" at n = 2 shares a suffix of 2, so the insert becomes
  // "abc" at n = 0 with the equal run after it.
  It slide_up(It x) {
    while (x != runs_.begin()) {
      It p = std::prev(x);
      if (p->kind == RunKind::Equal) {
        // A delete enters an equal run just when another delete lies beyond it, one it might join.
        // Inserts have no such condition.
        if (x->kind == RunKind::Delete && (p == runs_.begin() || std::prev(p)->kind != RunKind::Delete)) break;
        const std::uint64_t s = common_suffix(*p, *x);
        if (s == 0) {
          // An empty equal run also gives s = 0; dropping it lets the loop look at the run before
          // it.
          if (p->old_len == 0) {
            runs_.erase(p);
            continue;
          }
          break;
        }
        p->old_len -= s;
        p->new_len -= s;
        x->o -= s;
        x->n -= s;
        // The s traded units now lie below x. They extend a following equal run at its front, or
        // become a new run when an edit or the end of the list follows.
        It after = std::next(x);
        if (after != runs_.end() && after->kind == RunKind::Equal) {
          after->o -= s;
          after->n -= s;
          after->old_len += s;
          after->new_len += s;
        } else {
          runs_.insert(after, Run{RunKind::Equal, x->o + x->old_len, x->n + x->new_len, s, s});
        }
        if (p->old_len == 0) runs_.erase(p);
      } else if (p->kind != x->kind) {
        swap_adjacent(p, x);
      } else {
        p->old_len += x->old_len;
        p->new_len += x->new_len;
        runs_.erase(x);
        x = p;
      }
    }
    return x;
  }

  // The mirror of slide_up: matching first units pass to the equal run above and x moves down by
  // s. The insert "abc" from the example there returns to "cab" at n = 2, so an edit that could
  // sit in several places ends at the last one reached.
  It slide_down(It x) {
    for (;;) {
      It nx = std::next(x);
      if (nx == runs_.end()) break;
      if (nx->kind == RunKind::Equal) {
        if (x->kind == RunKind::Delete) {
          It after = std::next(nx);
          if (after == runs_.end() || after->kind != RunKind::Delete) break;
        }
        const std::uint64_t s = common_prefix(*x, *nx);
        if (s == 0) {
          if (nx->old_len == 0) {
            runs_.erase(nx);
            continue;
          }
          break;
        }
        // The equal units go in at the place x holds now, so this has to happen before x->o and
        // x->n are advanced.
        if (x != runs_.begin() && std::prev(x)->kind == RunKind::Equal) {
          std::prev(x)->old_len += s;
          std::prev(x)->new_len += s;
        } else {
          runs_.insert(x, Run{RunKind::Equal, x->o, x->n, s, s});
        }
        x->o += s;
        x->n += s;
        nx->o += s;
        nx->n += s;
        nx->old_len -= s;
        nx->new_len -= s;
        if (nx->old_len == 0) runs_.erase(nx);
      } else if (nx->kind != x->kind) {
        swap_adjacent(x, nx);
      } else {
        x->old_len += nx->old_len;
        x->new_len += nx->new_len;
        runs_.erase(nx);
      }
    }
    return x;
  }

  std::list<Run>& runs_;
  const T* a_;
  const T* b_;
};

// Replace merging and conversion into opcodes.
std::vector<DiffOpcode> merge_into_opcodes(const std::list<Run>& runs) {
  std::vector<DiffOpcode> out;
  // i and j are rebuilt by adding up lengths; the positions stored in the runs aren't used. Edits
  // between two equal runs become one opcode whatever their order: at i = 4, j = 4, a delete of 2
  // and an insert of 3 give a Replace of 4 to 6 by 4 to 7.
  std::uint64_t i = 0, j = 0;              // the current position
  std::uint64_t del = 0, ins = 0;          // pending edit lengths since the last equal
  auto flush = [&]() {
    if (del && ins) out.push_back({OpcodeTag::Replace, i, i + del, j, j + ins});
    else if (del) out.push_back({OpcodeTag::Delete, i, i + del, j, j});
    else if (ins) out.push_back({OpcodeTag::Insert, i, i, j, j + ins});
    i += del;
    j += ins;
    del = ins = 0;
  };
  for (const Run& r : runs) {
    switch (r.kind) {
      case RunKind::Delete: del += r.old_len; break;
      case RunKind::Insert: ins += r.new_len; break;
      case RunKind::Equal:
        // Leaving before flush keeps an empty equal run from splitting the edits around it into
        // two opcodes.
        if (r.old_len == 0) break;
        flush();
        if (!out.empty() && out.back().tag == OpcodeTag::Equal) {
          out.back().i2 += r.old_len;
          out.back().j2 += r.old_len;
        } else {
          out.push_back({OpcodeTag::Equal, i, i + r.old_len, j, j + r.old_len});
        }
        i += r.old_len;
        j += r.old_len;
        break;
    }
  }
  // Edits after the last equal run are still pending here.
  flush();
  return out;
}

template <typename T>
std::vector<DiffOpcode> diff_pipeline(const T* a, std::size_t n, const T* b, std::size_t m, SearchDeadline deadline) {
  std::list<Run> runs;
  std::vector<std::int64_t> vf, vb;
  MyersSearch<T>(a, n, b, m, deadline, &runs, vf, vb);
  Compactor<T>(runs, a, b).run();
  return merge_into_opcodes(runs);
}

template <typename T>
std::uint64_t matched_units(const T* a, std::size_t n, const T* b, std::size_t m, SearchDeadline deadline,
                            DiffScratch& scratch) {
  return MyersSearch<T>(a, n, b, m, deadline, nullptr, scratch.vf, scratch.vb).matched();
}

// Interns lines as integer ids: equal ids exactly for byte-equal lines.
// One flat open-addressing table for both texts (no node per line).
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> intern_lines(std::string_view a,
                                                                                std::string_view b) {
  const std::vector<std::string_view> la = split_keepend_lines(a), lb = split_keepend_lines(b);
  // A power of two lets cap - 1 act as the index mask, and twice the line count leaves free slots,
  // so each probe ends. Ten lines in all give a cap of 32.
  std::size_t cap = 16;
  while (cap < 2 * (la.size() + lb.size())) cap *= 2;
  std::vector<std::uint32_t> slot_id(cap, 0);  // id + 1, 0 for empty
  std::vector<std::uint64_t> slot_hash(cap);
  std::vector<std::string_view> by_id;
  const TokenHash hash;
  // Both walks share the table and by_id, which makes the ids comparable between the texts. Ids
  // count up from 0 by first appearance: lines x, y, x and then y, z give 0, 1, 0 and 1, 2.
  auto walk = [&](const std::vector<std::string_view>& lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) {
      const std::uint64_t h = hash(line);
      std::size_t i = h & (cap - 1);
      for (;; i = (i + 1) & (cap - 1)) {
        if (slot_id[i] == 0) {
          by_id.push_back(line);
          // The line is pushed first, so the size is already id + 1 and can't be mistaken for an
          // empty slot.
          slot_id[i] = static_cast<std::uint32_t>(by_id.size());
          slot_hash[i] = h;
          break;
        }
        if (slot_hash[i] == h && by_id[slot_id[i] - 1] == line) break;
      }
      out.push_back(slot_id[i] - 1);
    }
    return out;
  };
  auto ia = walk(la);
  auto ib = walk(lb);
  return {std::move(ia), std::move(ib)};
}

}  // namespace

std::vector<char32_t> decode_code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(platform::utf8::next_code_point(text, pos));
  return out;
}

std::vector<std::string_view> split_keepend_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    // "a\nb" gives "a\n" and "b"; "a\n" gives one piece with no empty one after it; an empty text
    // gives none.
    if (lf == std::string_view::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, lf + 1 - pos));
    pos = lf + 1;
  }
  return out;
}

DiffResult diff_chars_with_deadline(std::string_view a, std::string_view b, std::optional<double> deadline_ms) {
  const Deadline deadline(deadline_ms, Deadline::Clock::now());
  std::vector<DiffOpcode> ops;
  if (a == b) {
    const std::uint64_t n = count_code_points(a);
    if (n) ops.push_back({OpcodeTag::Equal, 0, n, 0, n});
  } else {
    const std::vector<char32_t> ca = decode_code_points(a), cb = decode_code_points(b);
    ops = diff_pipeline(ca.data(), ca.size(), cb.data(), cb.size(), deadline.search_deadline());
  }
  // An expired search fills its open ranges with plain deletes and inserts. This test keeps such a
  // script from being returned.
  if (auto e = deadline.check()) return std::unexpected(*e);
  return ops;
}

DiffResult diff_lines_with_deadline(std::string_view a, std::string_view b, std::optional<double> deadline_ms) {
  const Deadline deadline(deadline_ms, Deadline::Clock::now());
  std::vector<DiffOpcode> ops;
  if (a == b) {
    const std::uint64_t n = split_keepend_lines(a).size();
    if (n) ops.push_back({OpcodeTag::Equal, 0, n, 0, n});
  } else {
    // The units are line ids here, so opcode positions count lines.
    auto [ia, ib] = intern_lines(a, b);
    ops = diff_pipeline(ia.data(), ia.size(), ib.data(), ib.size(), deadline.search_deadline());
  }
  if (auto e = deadline.check()) return std::unexpected(*e);
  return ops;
}

// Expiry isn't reported from here: matched may then be too low, and a caller that sets a deadline
// has to test it afterwards.
MatchCount diff_match_count(std::string_view a, std::string_view b, SearchDeadline deadline, DiffScratch* scratch) {
  if (a == b) {
    const std::uint64_t n = count_code_points(a);
    return {n, 2 * n};
  }
  DiffScratch local;
  DiffScratch& s = scratch ? *scratch : local;
  // One ASCII byte is one code point, so the bytes serve as units and the total is the same as
  // after decoding.
  if (is_ascii(a) && is_ascii(b)) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    return {matched_units(pa, a.size(), pb, b.size(), deadline, s), a.size() + b.size()};
  }
  auto decode_into = [](std::string_view t, std::vector<char32_t>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < t.size()) out.push_back(platform::utf8::next_code_point(t, pos));
  };
  decode_into(a, s.ca);
  decode_into(b, s.cb);
  return {matched_units(s.ca.data(), s.ca.size(), s.cb.data(), s.cb.size(), deadline, s), s.ca.size() + s.cb.size()};
}

std::uint64_t match_count_units(std::span<const char32_t> a, std::span<const char32_t> b, SearchDeadline deadline) {
  DiffScratch s;
  return matched_units(a.data(), a.size(), b.data(), b.size(), deadline, s);
}

std::expected<double, Expiry> similarity_ratio_core(std::string_view a, std::string_view b,
                                                    std::optional<double> deadline_ms) {
  const Deadline deadline(deadline_ms, Deadline::Clock::now());
  const MatchCount mc = diff_match_count(a, b, deadline.search_deadline());
  if (auto e = deadline.check()) return std::unexpected(*e);
  // Two empty texts count as identical, which also avoids dividing 0 by 0. "abcd" and "bcde" have
  // 3 matched units and a total of 8, giving 0.75.
  if (mc.total == 0) return 1.0;
  return static_cast<double>(mc.matched) * 2.0 / static_cast<double>(mc.total);
}

}  // namespace krel
