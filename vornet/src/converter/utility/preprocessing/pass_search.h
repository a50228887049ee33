#pragma once
// The searches that a raw-HTML pass makes ahead of its walk: the end of a
// tag (the first '>' outside quotes), the next '>', and the end tag of a
// script or style element. One PassSearch serves one run of one pass over
// one text and holds the work budget they share.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vornet::preprocessing {

inline constexpr std::size_t npos = std::string_view::npos;

// The first '>' in [from, limit) outside quotes (a double or single quote
// opens a stretch only the same character closes), or npos.
std::size_t find_tag_end(std::string_view text, std::size_t from, std::size_t limit = npos);

// Which budget a search draws on: the walk's own tag-end searches, or the
// searches for the end of an element (end tags, comment ends, nested tags
// met on the way). Each holds the budget factor times the input length, so
// that running out of one leaves the other's results as they are.
enum class Work { Walk, EndSearch };

// The first `quote` in [from, end), or npos: short values are read byte by
// byte, long ones (addresses, inline data) with a byte search.
std::size_t find_quote_end(std::string_view text, char quote, std::size_t from, std::size_t end);

class PassSearch {
 public:
  explicit PassSearch(std::string_view text);

  std::string_view text() const { return text_; }

  // find_tag_end, charged to `work`; npos once that budget is spent.
  std::size_t tag_end(std::size_t from, Work work, std::size_t limit = npos) {
    const std::size_t end = limit < text_.size() ? limit : text_.size();
    const std::size_t stop = std::min(end, reach(from, work));
    const std::size_t gt = find_tag_end(text_, from, stop);
    if (gt != npos) {
      charge(from, gt + 1, work);
      return gt;
    }
    if (stop < end) budget(work) = 0;  // cut short by the budget
    else charge(from, stop, work);
    return npos;
  }
  // The first '>' at or after `from`, quotes not considered; the last answer
  // is remembered, so a run of tags without '>' is read once.
  std::size_t next_gt(std::size_t from);

  // How far a search from `from` may read: the end of the text, or less
  // when the budget left does not reach it.
  std::size_t reach(std::size_t from, Work work) const {
    if (from >= text_.size()) return text_.size();
    return text_.size() - from <= budget(work) ? text_.size() : from + budget(work);
  }
  // Records that a search read [from, to).
  void charge(std::size_t from, std::size_t to, Work work) {
    if (to <= from) return;
    std::size_t& left = budget(work);
    left = to - from >= left ? 0 : left - (to - from);
  }
  bool spent(Work work) const { return budget(work) == 0; }

 private:
  std::size_t& budget(Work work) { return work == Work::Walk ? walk_budget_ : end_budget_; }
  std::size_t budget(Work work) const { return work == Work::Walk ? walk_budget_ : end_budget_; }

  std::string_view text_;
  std::size_t walk_budget_;
  std::size_t end_budget_;
  std::size_t gt_from_ = npos;  // the first '>' at or after gt_from_ is gt_at_
  std::size_t gt_at_ = npos;
};

// One search for the end of an element: it visits the '<' after its start
// and reads no further than the end-search budget allows. The stretch it
// walks is charged when it ends; reads past its position (a tag or comment
// without its end) are charged at once and shrink its reach.
class EndScan {
 public:
  EndScan(PassSearch& search, std::size_t from);
  ~EndScan();
  EndScan(const EndScan&) = delete;
  EndScan& operator=(const EndScan&) = delete;

  // The next '<' at or after the scan position, which moves just past it;
  // npos once the reach is exhausted.
  std::size_t next_lt();
  // find_tag_end within the reach.
  std::size_t tag_end(std::size_t from);
  // The first `pattern` at or after `from` within the reach.
  std::size_t find(std::string_view pattern, std::size_t from);
  // Goes on at `to`, past a tag or a stretch read by another search; what
  // lies before it counts as read.
  void resume_at(std::size_t to);

 private:
  void read_past(std::size_t from);

  PassSearch& search_;
  std::size_t from_;
  std::size_t pos_;
  std::size_t limit_;
};

// The end of a script or style element's content: the first end tag of its
// name that the content does not hide. A script's content follows the HTML
// standard's escaped states: after "<!--", a "<script" start makes the next
// "</script" leave that state instead of ending the element, and "-->"
// returns to plain content. The last search is remembered, so that a text
// full of unclosed elements is not searched again at every one of them.
class CloseTagSearch {
 public:
  struct Found {
    std::size_t start;  // the end tag's '<'
    std::size_t end;    // just after its '>'
  };

  // `name`: "script" or "style", lower-case.
  CloseTagSearch(PassSearch& search, std::string_view name);

  // The end tag ending content that starts at `from`; start == npos when
  // there is none.
  Found find(std::size_t from);

 private:
  Found scan(std::size_t from);
  bool answer_from_memo(std::size_t from) const;

  PassSearch& search_;
  std::string_view name_;
  bool escapable_;
  // The last search: from memo_from_, it found memo_ (or nothing); it was in
  // plain content on [memo_from_, left_plain_] and on [plain_again_, the end
  // tag]; the last end tag it passed in the double-escaped state ended at
  // last_hidden_.
  bool memo_valid_ = false;
  std::size_t memo_from_ = 0;
  Found memo_{npos, npos};
  std::size_t left_plain_ = npos;
  std::size_t plain_again_ = npos;
  std::size_t last_hidden_ = npos;
};

// When an end tag of `name` ("</" + name, ASCII case-insensitive, then tab,
// LF, FF, CR, space or '>', then a '>') starts at p: the position after its
// '>'; else npos.
std::size_t close_tag_at(PassSearch& search, std::size_t p, std::string_view name);

}  // namespace vornet::preprocessing
