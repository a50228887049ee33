#pragma once
// Builds a pass's result in the buffer of its own input, for a chain that
// owns the text it hands to the pass: the pass reads on ahead of what it has
// written, so the output, which starts where the input starts, can take the
// input's place as it goes. Nothing before the first change is moved, and no
// second buffer of the text's size is written. Same calls and positions as
// CowBuilder.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vornet::preprocessing {

class InPlaceBuilder {
 public:
  // The pass reads `text` through a view made before the first change; the
  // buffer keeps its place until finish.
  explicit InPlaceBuilder(std::string& text) : text_(text) {}

  // Input [start, end) becomes `replacement`; start >= every earlier end,
  // and the pass reads nothing before `end` from then on. `replacement`
  // must not lie in the text.
  void replace(std::size_t start, std::size_t end, std::string_view replacement) {
    started_ = true;
    const std::size_t keep = start - copied_;
    if (!spilled_ && written_ + keep + replacement.size() <= end) {
      char* d = text_.data();
      if (written_ != copied_ && keep != 0) std::memmove(d + written_, d + copied_, keep);
      written_ += keep;
      if (!replacement.empty()) std::memcpy(d + written_, replacement.data(), replacement.size());
      written_ += replacement.size();
      copied_ = end;
      return;
    }
    // The output would reach input not read yet: from here on it is built
    // apart and joined on at the end.
    spilled_ = true;
    spill_.append(text_.data() + copied_, keep);
    spill_.append(replacement);
    copied_ = end;
  }
  void insert(std::size_t pos, std::string_view text) { replace(pos, pos, text); }
  void remove(std::size_t start, std::size_t end) { replace(start, end, {}); }

  bool changed() const { return started_; }

  // Puts the rest of the input in place; true when anything changed.
  bool finish() && {
    if (!started_) return false;
    const std::size_t n = text_.size();
    if (!spilled_) {
      if (written_ != copied_) std::memmove(text_.data() + written_, text_.data() + copied_, n - copied_);
      text_.resize(written_ + (n - copied_));
      return true;
    }
    spill_.append(text_.data() + copied_, n - copied_);
    text_.resize(written_);
    text_.append(spill_);
    return true;
  }

 private:
  std::string& text_;
  std::size_t copied_ = 0;   // input before it is in the output
  std::size_t written_ = 0;  // output bytes in the buffer
  bool started_ = false;
  bool spilled_ = false;
  std::string spill_;
};

}  // namespace vornet::preprocessing
