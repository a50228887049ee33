#pragma once
// Tests on tag names shared by the tree walk, the handlers and the raw-HTML
// passes: inline, void and block-level elements, and ASCII lower-casing.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parser/document.h"
#include "text/cow_text.h"

namespace vornet {

// True for the 50 inline element names; the name must be lower-case.
bool is_inline_element(std::string_view name);
// True for the 14 void element names, compared ASCII case-insensitively.
bool is_void_element(std::string_view name);
// False when `is_inline` is set; else true for the 32 block-level names
// (lower-case).
bool is_block_tag(std::string_view name, bool is_inline);
// is_block_tag(name, is_inline_element(name)).
bool is_block_element(std::string_view name);
// The name with A-Z lowered: unchanged, without a copy, when it holds no
// ASCII capital; an owned name is lowered in its own buffer.
CowText ascii_lowercase_cow(CowText name);
// The src value (invalid UTF-8 replaced) of the first child element named
// exactly "source"; none when there is no such child or it has no src
// value (a later source child is not consulted).
std::optional<std::string> first_source_src(std::span<const NodeId> children, const ParsedDocument& doc);

}  // namespace vornet
