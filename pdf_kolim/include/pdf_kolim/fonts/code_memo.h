#pragma once
// The memo of a font's decoded codes: code to text, or none when the font
// has nothing for it. Codes below 256 (every code of a simple font) sit in
// a table made at the first such insert; wider codes in a hash map.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace pdf_kolim {

class CodeMemo {
 public:
  using Text = std::optional<std::string>;

  // The remembered text of `code`, or null when the code was never stored.
  const Text* find(std::uint32_t code) const {
    if (code < 256) return low_ && low_->known[code] ? &low_->text[code] : nullptr;
    auto it = high_.find(code);
    return it == high_.end() ? nullptr : &it->second;
  }
  // Stores (or replaces) the text of `code`.
  void insert(std::uint32_t code, Text text) {
    if (code < 256) {
      if (!low_) low_ = std::make_unique<Low>();
      if (!low_->known[code]) ++size_;
      low_->known.set(code);
      low_->text[code] = std::move(text);
      return;
    }
    if (high_.insert_or_assign(code, std::move(text)).second) ++size_;
  }
  // The number of codes stored.
  std::size_t size() const { return size_; }

 private:
  struct Low {
    std::array<Text, 256> text;
    std::bitset<256> known;
  };
  std::unique_ptr<Low> low_;
  std::unordered_map<std::uint32_t, Text> high_;
  std::size_t size_ = 0;
};

}  // namespace pdf_kolim
