#pragma once
// Claim grounding (exact containment, or a windowed diff-ratio scan under
// an optional deadline) and grounding coverage (ROUGE-W recall).
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "text/deadline.h"

namespace krel {

// Whether the claim's bytes occur contiguously in the source's.
bool source_contains_claim(std::string_view claim, std::string_view source);

// A window of up to `width` code points sliding over a text.
class CharWindow {
 public:
  CharWindow(std::string_view text, std::size_t width) : text_(text), width_(width) {}
  struct View {
    const char32_t* chars;
    std::size_t count;
    std::size_t byte_offset;
    bool partial;
  };
  // Drops `step` code points (not on the first call), refills; nothing once
  // the text is exhausted.
  std::optional<View> advance(std::size_t step);
  // Restarts at a byte offset, as if new.
  void reposition(std::size_t byte_offset);
  bool at_end() const { return next_byte_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t width_;
  std::vector<char32_t> chars_;
  std::vector<std::size_t> offsets_;
  std::size_t head_ = 0;  // first live entry of chars_/offsets_
  std::size_t next_byte_ = 0;
  bool fresh_ = true;
  bool exhausted_ = false;
};

std::expected<bool, Expiry> is_grounded_core(std::string_view claim, std::string_view source, double threshold,
                                             std::optional<double> deadline_ms);

double grounding_coverage_core(std::string_view source, std::string_view text);

}  // namespace krel
