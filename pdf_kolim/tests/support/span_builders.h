#pragma once
// Hand-made spans and random pages for the reading-order tests.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim::testing {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

struct SpanSpec {
  std::string text = "w";
  float x = 0;
  float y = 0;
  float width = 10;
  float height = 10;
  float font_size = 10;
  float rotation = 0;
  std::uint8_t wmode = 0;
};

inline TextSpan make_span(const SpanSpec& spec) {
  TextSpan s;
  s.text = spec.text;
  s.bbox = {spec.x, spec.y, spec.width, spec.height};
  s.font_size = spec.font_size;
  s.rotation_degrees = spec.rotation;
  s.wmode = spec.wmode;
  return s;
}

// A 10-unit span of size 10 at (x, y).
inline TextSpan at(std::string text, float x, float y, float width = 10, float height = 10) {
  return make_span({std::move(text), x, y, width, height});
}

// A span of `chars` letters: the XY-cut stages estimate text ends from
// character counts.
inline TextSpan text_span(std::size_t chars, float x, float y, float width, float height = 10, float size = 10) {
  return make_span({std::string(chars, 'a'), x, y, width, height, size});
}

// Every index of `spans`, in order.
inline std::vector<std::size_t> all_of(const std::vector<TextSpan>& spans) {
  std::vector<std::size_t> all(spans.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

// The texts of ordered records, in record order.
inline std::vector<std::string> texts(const std::vector<OrderedSpan>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.span.text);
  return out;
}

// Spans whose `sequence` is their input position, so that any reordering
// can be traced back.
inline std::vector<TextSpan> numbered(std::vector<TextSpan> spans) {
  for (std::size_t i = 0; i < spans.size(); ++i) spans[i].sequence = i;
  return spans;
}

// Random pages: mostly ordinary lines and columns, salted with NaN,
// infinities, huge values, duplicates, rotations and vertical spans.
class RandomPages {
 public:
  explicit RandomPages(std::uint64_t seed) : rng_(seed) {}

  float pick(std::initializer_list<float> values) {
    auto it = values.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(below(values.size())));
    return *it;
  }
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }

  // One odd value now and then, else `normal`.
  float salt(float normal, int percent) {
    if (!chance(percent)) return normal;
    return pick({kNaN, kInf, -kInf, 1e38f, -1e38f, 0.0f, -0.0f, 3e9f});
  }

  // `n` spans on a page-like grid with coordinates from a small set, so
  // that lines, overlaps and ties are frequent.
  std::vector<TextSpan> page(std::size_t n, int odd_percent) {
    std::vector<TextSpan> spans;
    const float step = pick({0.5f, 1.0f, 2.5f, 12.0f});
    for (std::size_t i = 0; i < n; ++i) {
      if (!spans.empty() && chance(5)) {
        spans.push_back(spans[below(spans.size())]);  // exact duplicate
        continue;
      }
      SpanSpec spec;
      spec.text = chance(15) ? (chance(50) ? " " : "") : (chance(10) ? "\u05E9\u05DC" : "ab");
      spec.x = salt(static_cast<float>(below(40)) * pick({3.0f, 7.5f, 25.0f}), odd_percent);
      spec.y = salt(700.0f - static_cast<float>(below(30)) * step + pick({0.0f, 0.4f, 1.6f, 2.9f}), odd_percent);
      spec.width = salt(pick({0.0f, 1.0f, 2.5f, 8.0f, 10.0f, 30.0f, 200.0f, -5.0f}), odd_percent);
      spec.height = salt(pick({10.0f, 4.0f, 12.0f, 20.0f, 0.0f, -3.0f}), odd_percent);
      spec.font_size = salt(pick({10.0f, 10.0f, 4.0f, 12.0f, 20.0f, 0.1f}), odd_percent);
      spec.rotation = chance(85) ? 0.0f : salt(pick({90.0f, 0.3f, -0.4f, 45.0f, 180.0f, 270.2f}), odd_percent);
      spec.wmode = chance(10) ? 1 : 0;
      spans.push_back(make_span(spec));
    }
    return spans;
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace pdf_kolim::testing
