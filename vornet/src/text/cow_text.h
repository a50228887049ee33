#pragma once
// Possibly borrowed text: an operation hands its input back as a view when
// it changes nothing, or a string of its own built at the first change.
// Callers treat both alike.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vornet {

class CowText {
 public:
  CowText() = default;
  static CowText borrowed(std::string_view text) {
    CowText t;
    t.borrowed_ = text;
    return t;
  }
  static CowText owned(std::string text) {
    CowText t;
    t.owned_ = std::move(text);
    t.is_owned_ = true;
    return t;
  }

  bool is_borrowed() const { return !is_owned_; }
  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return view(); }
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

  // The text as a string of its own (a borrowed text is copied).
  std::string into_string() && { return is_owned_ ? std::move(owned_) : std::string(borrowed_); }
  // The owned buffer, made from a copy first when the text is borrowed.
  std::string& to_mut() {
    if (!is_owned_) {
      owned_.assign(borrowed_);
      is_owned_ = true;
    }
    return owned_;
  }

  friend bool operator==(const CowText& a, std::string_view b) { return a.view() == b; }

 private:
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

// Lends a spare buffer to the builders of this thread while it lives: a
// builder that starts its output takes the buffer (and its capacity) instead
// of allocating. A chain of operations hands each replaced result back as
// the next spare, so its steps do not each build in fresh memory.
class SpareBufferScope {
 public:
  explicit SpareBufferScope(std::string& spare) : previous_(slot()) { slot() = &spare; }
  ~SpareBufferScope() { slot() = previous_; }
  SpareBufferScope(const SpareBufferScope&) = delete;
  SpareBufferScope& operator=(const SpareBufferScope&) = delete;

  // The lent buffer, or null outside any scope.
  static std::string* lent() { return slot(); }

 private:
  static std::string*& slot() {
    static thread_local std::string* spare = nullptr;
    return spare;
  }
  std::string* previous_;
};

// Builds an operation's result from its input. Nothing is allocated until
// the first change; from then on unchanged stretches are copied in bulk
// between the replacements. Positions are input offsets and only grow.
class CowBuilder {
 public:
  explicit CowBuilder(std::string_view input, std::size_t extra_capacity = 0)
      : input_(input), extra_(extra_capacity) {}

  // Input [start, end) becomes `replacement`; start >= every earlier end.
  void replace(std::size_t start, std::size_t end, std::string_view replacement) {
    start_output();
    out_.append(input_.data() + copied_, start - copied_);
    out_.append(replacement);
    copied_ = end;
  }
  void insert(std::size_t pos, std::string_view text) { replace(pos, pos, text); }
  void remove(std::size_t start, std::size_t end) { replace(start, end, {}); }

  bool changed() const { return started_; }

  // The input itself when nothing changed, else the built text.
  CowText finish() && {
    if (!started_) return CowText::borrowed(input_);
    out_.append(input_.data() + copied_, input_.size() - copied_);
    return CowText::owned(std::move(out_));
  }

 private:
  void start_output() {
    if (started_) return;
    started_ = true;
    if (std::string* spare = SpareBufferScope::lent(); spare != nullptr && spare->capacity() > 0) {
      out_.swap(*spare);
      out_.clear();
    }
    out_.reserve(input_.size() + extra_);
  }

  std::string_view input_;
  std::size_t extra_;
  std::string out_;
  std::size_t copied_ = 0;
  bool started_ = false;
};

}  // namespace vornet
