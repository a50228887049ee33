/*
 * Decides by tag, preset and attributes whether an element is dropped before conversion. The
 * checks run from the general switches to the costlier attribute tests, and the first that applies
 * settles the answer.
 */
#include "converter/removal.h"

#include "converter/navigation.h"

namespace vornet {

bool is_removable_by_preprocessing(std::string_view tag, const ParsedDocument& doc, NodeId element,
                                   const HtmlOptions& options) {
  if (!options.preprocess || options.preprocessing_preset == PreprocessingPreset::Minimal) return false;
  const bool aggressive = options.preprocessing_preset == PreprocessingPreset::Aggressive;
  // Forms and noscript are settled before the navigation switch, so they can go even when
  // navigation is kept.
  if (tag == "form" && options.remove_forms) return true;
  if (tag == "noscript" && aggressive) return true;
  if (!options.remove_navigation) return false;
  if (tag == "nav") return true;
  // The attribute tests are pure, so they run only where they decide.
  if (tag == "header") return is_navigation_container(doc, element);
  // The aggressive preset drops these without looking at their attributes.
  if (tag == "footer" || tag == "aside") return aggressive || is_navigation_container(doc, element);
  // Below the aggressive preset, other tags are not judged by their attributes.
  if (!aggressive) return false;
  return is_navigation_container(doc, element) || attribute_has_listed_word(doc, element, "class", clutter_words()) ||
         attribute_has_listed_word(doc, element, "id", clutter_words());
}

}  // namespace vornet
