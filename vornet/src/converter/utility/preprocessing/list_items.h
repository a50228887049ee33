#pragma once
// The raw-HTML pass that makes the implicit ends of li, dt and dd items
// explicit: "</li>", "</dt>" or "</dd>" inserted where the next item, the
// end of the list or the end of the text closes an open item.
#include <cstddef>
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

enum class ListItemKind : unsigned char { Li, Dt, Dd };

CowText close_open_list_items(std::string_view text);

// Copies the text up to `target`, then the closing tag of `kind`.
void insert_closing_tag(CowBuilder& out, std::size_t target, ListItemKind kind);

}  // namespace vornet
