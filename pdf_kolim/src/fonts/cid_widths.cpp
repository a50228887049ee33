// /W and /W2 arrays of a CIDFont: widths and vertical metrics by CID.
#include <cstdint>

#include "pdf_kolim/fonts/font_dict.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

// Turns the width arrays of a CIDFont dictionary into hash maps keyed by 16-bit CID, and reads the
// default vertical metrics as a single value. Both array parsers walk a flat item list with one
// index: an integer starts an entry, and the type of the next item decides whether it is a list of
// per-CID values or a range sharing one value. Malformed entries are stepped over, mostly with a
// warning, so later ones still load. An assignment budget created per call bounds the work a few
// wide ranges can cause.
constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";

// Keeps the low 16 bits, so out-of-range integers wrap instead of being rejected: 65537 becomes 1
// and -1 becomes 65535.
std::uint16_t low16(std::int64_t v) { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFF); }

std::optional<float> number_of(const Object& o) {
  if (auto n = o.as_number()) return static_cast<float>(*n);
  return std::nullopt;
}

// Counts assignments of one array; past the limit nothing more is stored
// and one warning names it.
class AssignmentBudget {
 public:
  AssignmentBudget(std::string_view font, std::string_view key) : font_(font), key_(key) {}
  bool take() {
    // Counts writes, not distinct CIDs, so overlapping ranges use up the budget again for each CID
    // they repeat.
    if (used_ < limits::kMaxCidWidthAssignments) {
      ++used_;
      return true;
    }
    if (!warned_) {
      warned_ = true;
      LOG_WARN(kTarget, "Font '{}': {} array assigns more than {} CIDs; ignoring the rest", font_, key_,
               limits::kMaxCidWidthAssignments);
    }
    return false;
  }
  // Turns true only once a take() has been refused; an array that uses exactly the limit finishes
  // without a warning.
  bool exhausted() const { return warned_; }

 private:
  std::string_view font_;
  std::string_view key_;
  std::uint64_t used_ = 0;
  bool warned_ = false;
};

}  // namespace

// A missing, non-array or empty /W and one that yields no width all give nullopt, so a returned
// map has at least one entry. Later assignments to a CID overwrite earlier ones.
std::optional<std::unordered_map<std::uint16_t, float>> parse_cid_widths(const Dictionary& cid_font,
                                                                         std::string_view font_name) {
  const Object* w = cid_font.get("W");
  const Array* array = w ? w->as_array() : nullptr;
  if (!array || array->empty()) return std::nullopt;
  std::unordered_map<std::uint16_t, float> widths;
  AssignmentBudget budget(font_name, "/W");
  const auto& items = array->items();
  std::size_t i = 0;
  while (i < items.size() && !budget.exhausted()) {
    auto first = items[i].as_integer();
    if (!first) {
      LOG_WARN(kTarget, "Font '{}': /W array element {} is not an integer, skipping", font_name, i);
      ++i;
      continue;
    }
    const std::uint16_t c = low16(*first);
    if (i + 1 >= items.size()) break;
    const Object& next = items[i + 1];
    if (const Array* list = next.as_array()) {
      std::size_t j = 0;
      for (const Object& element : *list) {
        if (auto width = number_of(element)) {
          if (!budget.take()) break;
          // The sum saturates at 65535 rather than wrapping to low CIDs; j is clamped first so
          // that narrowing it to 32 bits loses nothing.
          const std::uint32_t cid = std::min<std::uint32_t>(std::uint32_t{c} + static_cast<std::uint32_t>(std::min<std::size_t>(j, 0xFFFF)), 0xFFFF);
          widths[static_cast<std::uint16_t>(cid)] = *width;
        }
        // Non-numeric elements advance j too, keeping later widths on their own CIDs: 10 [500 /X
        // 600] sets CIDs 10 and 12.
        ++j;
      }
      i += 2;
    } else if (auto last_raw = next.as_integer()) {
      const std::uint16_t c_last = low16(*last_raw);
      if (i + 2 >= items.size()) {
        LOG_WARN(kTarget, "Font '{}': /W array missing width for CID range {}-{}", font_name, c, c_last);
        break;
      }
      if (auto width = number_of(items[i + 2])) {
        // The counter is 32 bits wide because a 16-bit one would wrap at 65535 and never pass
        // c_last. A reversed range assigns nothing.
        for (std::uint32_t cid = c; cid <= c_last; ++cid) {
          // Leaves only this loop; the outer one then stops through exhausted().
          if (!budget.take()) break;
          widths[static_cast<std::uint16_t>(cid)] = *width;
        }
      } else {
        LOG_WARN(kTarget, "Font '{}': /W array has invalid width for CID range {}-{}", font_name, c, c_last);
      }
      i += 3;
    } else {
      LOG_WARN(kTarget, "Font '{}': /W array has unexpected element type after CID {}", font_name, c);
      i += 2;
    }
  }
  if (widths.empty()) return std::nullopt;
  return widths;
}

std::unordered_map<std::uint16_t, VerticalMetrics> parse_vertical_metrics(const Dictionary& cid_font,
                                                                          std::string_view font_name) {
  std::unordered_map<std::uint16_t, VerticalMetrics> out;
  const Object* w2 = cid_font.get("W2");
  const Array* array = w2 ? w2->as_array() : nullptr;
  if (!array) return out;
  AssignmentBudget budget(font_name, "/W2");
  const auto& items = array->items();
  std::size_t t = 0;
  while (t < items.size() && !budget.exhausted()) {
    auto first = items[t].as_integer();
    if (!first) {
      LOG_WARN(kTarget, "Font '{}': /W2 array element {} is not an integer, skipping", font_name, t);
      ++t;
      continue;
    }
    const std::uint16_t c = low16(*first);
    if (t + 1 >= items.size()) break;
    const Object& next = items[t + 1];
    if (const Array* list = next.as_array()) {
      const auto& values = list->items();
      // Only complete triples are read: seven values give two, and the last value is ignored.
      for (std::size_t k = 0; (k + 1) * 3 <= values.size(); ++k) {
        const std::uint32_t cid = std::uint32_t{c} + static_cast<std::uint32_t>(k);
        if (cid > 0xFFFF) {
          LOG_WARN(kTarget, "Font '{}': /W2 Form A starting at CID {} would assign beyond u16::MAX at emitted offset {}; stopping",
                   font_name, c, k);
          break;
        }
        auto w1y = number_of(values[3 * k]);
        auto vx = number_of(values[3 * k + 1]);
        auto vy = number_of(values[3 * k + 2]);
        if (!w1y || !vx || !vy) {
          LOG_WARN(kTarget,
                   "Font '{}': /W2 Form A triple starting at CID {} (offset {}) is malformed; dropping it (keeping CID alignment)",
                   font_name, c, k);
          continue;
        }
        if (!budget.take()) break;
        out[static_cast<std::uint16_t>(cid)] = VerticalMetrics{*w1y, *vx, *vy};
      }
      t += 2;
    } else if (auto last_raw = next.as_integer()) {
      // A range takes five items: first CID, last CID, w1y, vx, vy.
      if (t + 5 > items.size()) {
        LOG_WARN(kTarget, "Font '{}': /W2 range starting at CID {} truncated", font_name, c);
        break;
      }
      const std::uint16_t c_last = low16(*last_raw);
      auto w1y = number_of(items[t + 2]);
      auto vx = number_of(items[t + 3]);
      auto vy = number_of(items[t + 4]);
      if (w1y && vx && vy) {
        for (std::uint32_t cid = c; cid <= c_last; ++cid) {
          if (!budget.take()) break;
          out[static_cast<std::uint16_t>(cid)] = VerticalMetrics{*w1y, *vx, *vy};
        }
      }
      // All five items are consumed even when a metric is not numeric, so the next entry starts in
      // the right place.
      t += 5;
    } else {
      LOG_WARN(kTarget, "Font '{}': /W2 array has unexpected element type after CID {}", font_name, c);
      t += 2;
    }
  }
  return out;
}

VerticalMetrics parse_default_vertical_metrics(const Dictionary& cid_font) {
  const Object* dw2 = cid_font.get("DW2");
  const Array* array = dw2 ? dw2->as_array() : nullptr;
  if (array && array->size() >= 2) {
    auto vy = number_of((*array)[0]);
    auto w1y = number_of((*array)[1]);
    // The array holds vy before w1y, the reverse of the struct, and has no vx, which is set to
    // 500: [880 -1000] gives {-1000, 500, 880}.
    if (vy && w1y) return VerticalMetrics{*w1y, 500.0f, *vy};
  }
  return VerticalMetrics{};
}

}  // namespace pdf_kolim
