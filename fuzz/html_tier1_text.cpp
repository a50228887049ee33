// The scanner's reference decoder, text runs, inline closers, links and the
// attribute parser on arbitrary text: nothing crashes, valid UTF-8 stays
// valid, and no reference brings back a NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/tier1/parse.h"
#include "converter/tier1/scanner/char_refs.h"
#include "converter/tier1/scanner/inline.h"
#include "converter/tier1/scanner/links.h"
#include "converter/tier1/scanner/text.h"
#include "platform/utf8.h"

namespace {

using namespace vornet::tier1;

// The NUL test applies just when the input had none, since a literal NUL may pass through to the
// output.
void check(std::string_view out, bool valid, bool had_nul) {
  if (valid && !platform::utf8::is_valid(out)) std::abort();
  if (!had_nul && out.find('\0') != std::string_view::npos) std::abort();
}

// Opens an element by hand. The mode is saved before the element's own bits are added, and
// output_start is taken after the opening marker, so it marks where the content begins.
void push(ScannerState& state, std::string_view name) {
  OpenElement e;
  e.descriptor = lookup_tag(name);
  e.saved_mode = state.mode;
  state.current_buffer() += name == "a" ? std::string_view("[") : inline_delimiter(state, e.kind(), state.mode);
  e.output_start = state.current_buffer().size();
  state.mode |= mode_bits_of(e.kind());
  state.open_elements.push_back(e);
}

// Runs the text in one context chosen by `selector`, then closes what was opened.
void run_in_context(std::string_view text, std::uint8_t selector) {
  ScannerState state(text.size());
  static constexpr std::string_view kContexts[] = {"p", "pre", "strong", "em", "code", "a", "li", "h2"};
  // The table and the capture are set up before push, because output_start is an offset into
  // whatever buffer is current at that moment. Selector 0x85, for example, gives a table outside a
  // cell, no capture, and context 5, "a".
  if (selector & 0x80) {
    state.tables.emplace_back();
    state.tables.back().in_cell = (selector & 0x40) != 0;
  }
  if (selector & 0x20) state.push_capture(CaptureKind::Summary);
  push(state, kContexts[selector & 7]);
  if (state.open_elements.back().kind() == TagKind::Anchor) push_link(state, text.substr(0, 8), {}, (selector & 8) != 0);
  if (selector & 0x10) state.list_marker_widths.push_back(2);
  // Two calls make the second run start from the state the first one left. The split is by bytes,
  // so it can fall inside a character.
  const std::size_t half = text.size() / 2;
  if (!emit_text_run(state, text.substr(0, half), {}) || !emit_text_run(state, text.substr(half), {})) return;
  // Copied, not referenced, because pop_back destroys the element; the closers below then run in
  // the mode that held before it was opened.
  const OpenElement e = state.open_elements.back();
  state.open_elements.pop_back();
  state.mode = e.saved_mode;
  if (e.kind() == TagKind::Code) close_code_span(state, e.output_start);
  else if (e.kind() == TagKind::Anchor) (void)close_link(state, e.output_start, {});
  else if (const auto d = inline_delimiter(state, e.kind(), e.saved_mode); !d.empty())
    wrap_inline_marker(state, e.output_start, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = platform::utf8::decode_lossy(raw);
  // Holds for raw as well, since lossy decoding keeps NUL bytes and adds none.
  const bool had_nul = text.find('\0') != std::string::npos;

  std::string decoded;
  decode_char_refs_into(decoded, text);
  check(decoded, true, had_nul);
  if (const auto value = decode_attribute_value(raw)) check(*value, true, had_nul);

  std::string collapsed;
  append_collapsed_text(collapsed, text, true, (selector & 1) != 0);
  check(collapsed, true, had_nul);

  // Looks for crashes alone: the resulting state is dropped unchecked, so raw may be malformed
  // UTF-8 here.
  run_in_context(text, selector);
  run_in_context(raw, selector);

  // The end moves back by 0 to raw.size() bytes, so parsing can stop in mid-attribute: 4 bytes and
  // selector 7 give 7 % 5 = 2 and an end of 2. The + 1 also avoids a modulo by zero when raw is
  // empty.
  for (const TagAttribute& a : parse_tag_attributes(raw, 0, raw.size() - selector % (raw.size() + 1))) {
    if (a.name.data() < raw.data() || a.name.data() + a.name.size() > raw.data() + raw.size()) std::abort();
    if (a.value && a.value->data() + a.value->size() > raw.data() + raw.size()) std::abort();
  }
  return 0;
}
