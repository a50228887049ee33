// The RTF lexer over arbitrary bytes: never a crash, every token inside the
// input, progress on every token, and destination slices inside the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/rtf/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto inside = [&](std::string_view s) {
    return s.empty() || (s.data() >= bytes.data() && s.data() + s.size() <= bytes.data() + bytes.size());
  };
  dovrel::rtf::RtfLexer lexer(bytes);
  std::size_t last = 0, count = 0;
  while (const auto token = lexer.next_token()) {
    if (lexer.position() <= last || lexer.position() > size) std::abort();
    last = lexer.position();
    // A backslash before a line end is \par, named by the lexer itself.
    if (!inside(token->name) && !token->is_word("par")) std::abort();
    if (++count > size) std::abort();
  }
  if (lexer.next_token()) std::abort();
  for (const auto slice : dovrel::rtf::find_destination_groups(bytes, "fonttbl"))
    if (!inside(slice)) std::abort();

  // Text runs hand out exactly the bytes that single Text tokens would.
  std::string by_token, by_run;
  dovrel::rtf::RtfLexer tokens(bytes), runs(bytes);
  while (const auto token = tokens.next_token())
    by_token += token->kind == dovrel::rtf::RtfToken::Kind::Text ? std::string(1, static_cast<char>(token->byte))
                                                                 : "\x01" + std::to_string(tokens.position());
  for (;;) {
    bool printable = true;
    const std::string_view run = runs.take_text_run(printable);
    // The run's printable flag says what its bytes say.
    if (printable != std::all_of(run.begin(), run.end(), [](char c) {
          return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
        }))
      std::abort();
    by_run += run;
    const auto token = runs.next_token();
    if (!token) break;
    by_run += token->kind == dovrel::rtf::RtfToken::Kind::Text ? std::string(1, static_cast<char>(token->byte))
                                                               : "\x01" + std::to_string(runs.position());
  }
  if (by_token != by_run) std::abort();

  // One pass for several names finds what one pass per name finds.
  static constexpr std::string_view kNames[] = {"fonttbl", "f", "stylesheet", "info"};
  const auto together = dovrel::rtf::find_destination_groups(bytes, kNames);
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (together[i] != dovrel::rtf::find_destination_groups(bytes, kNames[i])) std::abort();
  return 0;
}
