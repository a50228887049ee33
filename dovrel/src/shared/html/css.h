#pragma once
// The little CSS the XHTML conversion needs: bold, italic, strikethrough
// and display none, from simple selectors (element, class, element.class)
// and style attributes. Nothing here fails or logs.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dovrel/xml.h"

namespace dovrel::html {

enum class Tri : std::uint8_t { Unset, Off, On };

struct StyleFlags {
  Tri bold = Tri::Unset;
  Tri italic = Tri::Unset;
  Tri strikethrough = Tri::Unset;
  Tri code = Tri::Unset;
  friend bool operator==(const StyleFlags&, const StyleFlags&) = default;
};

struct DeclaredStyle {
  StyleFlags flags;
  Tri hidden = Tri::Unset;
  bool empty() const { return *this == DeclaredStyle{}; }
  friend bool operator==(const DeclaredStyle&, const DeclaredStyle&) = default;
};

struct StyleRule {
  std::optional<std::string> element;  // ASCII lower-cased
  std::optional<std::string> cls;      // as written
  std::uint32_t priority = 0;
  DeclaredStyle style;
};

struct InlineStyle {
  DeclaredStyle normal;
  DeclaredStyle important;
};

// The declarations of a style attribute or of one rule.
InlineStyle parse_inline_style_flags(std::string_view text);

// One parsed stylesheet, immutable once built, indexed by its selector keys
// so an element looks up only the rules that can match it.
class StyleSheet {
 public:
  static std::shared_ptr<const StyleSheet> parse(std::string_view text);
  const std::vector<StyleRule>& rules() const { return rules_; }
  // The sheet of the first `count` rules (remembered: a capped sheet shared
  // by many chapters is indexed once).
  std::shared_ptr<const StyleSheet> prefix(std::size_t count) const;

  // Per value (bold, italic, strikethrough, code, hidden), the last rule of
  // one selector key and priority that sets it.
  struct Slot {
    std::int64_t order = -1;
    Tri value = Tri::Unset;
  };
  using Summary = std::array<std::array<Slot, 5>, 2>;  // normal, important

  const Summary* by_element(std::string_view element) const;
  const Summary* by_class(std::string_view cls) const;
  const Summary* by_pair(std::string_view element, std::string_view cls) const;

 private:
  void index();
  std::vector<StyleRule> rules_;
  std::unordered_map<std::string, Summary> by_element_, by_class_, by_pair_;
  mutable std::map<std::size_t, std::shared_ptr<const StyleSheet>> prefixes_;
};

// A chapter's rules: its stylesheets in the order they were found, the
// whole set capped at kMaxRules.
class RuleSet {
 public:
  static constexpr std::size_t kMaxRules = 100000;
  void append(std::shared_ptr<const StyleSheet> sheet);
  std::size_t size() const { return size_; }
  std::size_t dropped() const { return dropped_; }
  // The rules in order (for inspection).
  std::vector<StyleRule> rules() const;
  // The cascade over the matching rules and the style attribute.
  DeclaredStyle resolve(std::string_view element, std::string_view class_attr,
                        std::optional<std::string_view> style_attr) const;

 private:
  std::vector<std::shared_ptr<const StyleSheet>> sheets_;
  std::size_t size_ = 0;
  std::size_t dropped_ = 0;
};

void parse_css_stylesheet(RuleSet& rules, std::string_view text);

// The element's declared style: its local name, `class` and `style`.
DeclaredStyle resolve_element_style(const RuleSet& rules, const XmlElement& element);

}  // namespace dovrel::html
