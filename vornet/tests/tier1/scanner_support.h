#pragma once
// Opens and closes elements on a scanner state the way the scanner's tag
// paths do for the kinds these tests use.
#include <gtest/gtest.h>

#include <string_view>

#include "converter/tier1/scanner/inline.h"
#include "converter/tier1/scanner/links.h"
#include "converter/tier1/scanner/state.h"
#include "converter/tier1/scanner/text.h"

namespace vornet::tier1::testing {

inline void open(ScannerState& state, std::string_view name) {
  const TagDescriptor* d = lookup_tag(name);
  ASSERT_NE(d, nullptr) << name;
  OpenElement e;
  e.descriptor = d;
  e.saved_mode = state.mode;
  if (d->kind == TagKind::Anchor) state.current_buffer() += '[';
  else state.current_buffer() += inline_delimiter(state, d->kind, state.mode);
  e.output_start = state.current_buffer().size();
  state.mode |= mode_bits_of(d->kind);
  state.push_open(e);
}

inline void open_link(ScannerState& state, std::optional<std::string> href, std::optional<std::string> title = {}) {
  push_link(state, href ? std::optional<std::string_view>(*href) : std::nullopt, std::move(title));
  open(state, "a");
}

// Pops the innermost element and finishes its Markdown; false when the
// link close refused the document.
inline bool close(ScannerState& state) {
  const OpenElement e = state.open_elements.back();
  state.open_elements.pop_back();
  state.mode = e.saved_mode;
  switch (e.kind()) {
    case TagKind::Code: close_code_span(state, e.output_start); break;
    case TagKind::Anchor: return close_link(state, e.output_start, {}).has_value();
    default: {
      const std::string_view d = inline_delimiter(state, e.kind(), e.saved_mode);
      if (!d.empty()) wrap_inline_marker(state, e.output_start, d);
    }
  }
  return true;
}

inline void text(ScannerState& state, std::string_view run, NextTag next = {}) {
  ASSERT_TRUE(emit_text_run(state, run, next).has_value()) << run;
}

}  // namespace vornet::tier1::testing
