#pragma once
// Page furniture recognised by its attributes: navigation containers (by
// role, aria-label, class or id) and listed words in one attribute.
#include <span>
#include <string_view>

#include "parser/document.h"

namespace vornet {

// Whether the attribute's value (invalid UTF-8 replaced, split at Unicode
// white space) holds a word that, with ".", "/", ":" and "_" turned into
// "-" and ASCII lowered, equals one of `words`. False without the attribute.
bool attribute_has_listed_word(const ParsedDocument& doc, NodeId element, std::string_view attribute,
                               std::span<const std::string_view> words);

bool is_navigation_container(const ParsedDocument& doc, NodeId element);

// The words that mark navigation: role values, aria-label substrings, and
// class and id words.
std::span<const std::string_view> navigation_role_words();
std::span<const std::string_view> navigation_label_words();
std::span<const std::string_view> navigation_class_words();

// Class and id words of cookie, consent and advertising boxes.
std::span<const std::string_view> clutter_words();

}  // namespace vornet
