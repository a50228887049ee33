#pragma once
// Whether a start tag hides its element: a `hidden` attribute, or an inline
// style with display "none", visibility "hidden" or a zero font size. The
// one definition of a hidden element, shared by the tree path's removal
// pass and the one-pass scanner; no style sheet, class or inherited style is
// considered.
#include <optional>
#include <string_view>

namespace vornet {

enum class FontSizeState : unsigned char { NonZero = 0, Zero = 1, Absent = 2 };

// What one style attribute value says about visibility; the last
// declaration of each property decides.
struct InlineStyleVisibility {
  bool display_none = false;
  bool visibility_hidden = false;
  FontSizeState font_size = FontSizeState::Absent;
};

// `tag`: one start tag from its '<' through its '>' (the '>' may be missing
// at the end of a document).
bool has_hidden_attribute(std::string_view tag);
// The value of the first `style` attribute without its quotes; nothing when
// there is none or it has no "=".
std::optional<std::string_view> find_style_attribute(std::string_view tag);
InlineStyleVisibility parse_inline_style_visibility(std::string_view style);

// has_hidden_attribute and find_style_attribute in one walk over the tag.
struct HiddenMarkers {
  bool hidden_attribute = false;
  std::optional<std::string_view> style;
};
HiddenMarkers find_hidden_markers(std::string_view tag);

}  // namespace vornet
