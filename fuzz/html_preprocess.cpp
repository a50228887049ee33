// The raw-HTML preprocessing chains on arbitrary text: both run without
// crashing, the full chain gives what its passes give one after the other,
// every pass hands back its input itself when it changes nothing, and a
// pass's output is well-formed UTF-8 when its input is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/utility/preprocessing/hidden_elements.h"
#include "converter/utility/preprocessing/list_items.h"
#include "converter/utility/preprocessing/markup_cleanup.h"
#include "converter/utility/preprocessing/preprocess_html.h"
#include "converter/utility/preprocessing/script_style.h"
#include "platform/utf8.h"

namespace {

void check_pass(vornet::CowText (*pass)(std::string_view), std::string_view in, bool valid) {
  const vornet::CowText out = pass(in);
  if (out.is_borrowed() && out.data() != in.data()) std::abort();
  if (valid && !platform::utf8::is_valid(out.view())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // The converter hands the chain valid UTF-8; raw bytes must not crash it either.
  const std::string text = platform::utf8::decode_lossy(raw);
  for (std::string_view in : {raw, std::string_view(text)}) {
    const bool valid = in.data() == text.data();
    const vornet::CowText full = vornet::run_preprocessing_chain(in);
    const vornet::CowText repair = vornet::run_repair_preprocessing_chain(in);
    if (valid && (!platform::utf8::is_valid(full.view()) || !platform::utf8::is_valid(repair.view()))) std::abort();
    // The chain gives what its passes give run one after the other.
    std::string in_turn(in);
    for (auto* pass : {vornet::strip_script_style, vornet::strip_bogus_markup, vornet::remove_hidden_elements,
                       vornet::normalize_comment_delimiters, vornet::join_broken_end_tags,
                       vornet::close_open_list_items, vornet::preprocess_html}) {
      check_pass(pass, in, valid);
      in_turn = std::string(pass(in_turn).view());
    }
    if (full.view() != in_turn) std::abort();
  }
  return 0;
}
