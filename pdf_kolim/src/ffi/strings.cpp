#include "pdf_kolim/ffi/strings.h"

#include <cstring>
#include <string>

#include "ffi/frame.h"
#include "platform/utf8.h"

namespace pdf_kolim::ffi {

std::optional<std::string_view> c_text(const char* text) {
  if (!text) return std::nullopt;
  std::string_view bytes(text, std::strlen(text));
  if (!platform::utf8::is_valid(bytes)) return std::nullopt;
  return bytes;
}

char* to_c_string(std::string_view text) {
  std::size_t kept = 0;
  for (char c : text) kept += c != '\0';
  char* out = new char[kept + 1];
  char* at = out;
  for (char c : text) {
    if (c != '\0') *at++ = c;
  }
  *at = '\0';
  return out;
}

}  // namespace pdf_kolim::ffi

extern "C" void free_string(char* text) {
  if (!text) return;
  // The allocation is found from the pointer alone; the first byte is
  // cleared so a stale copy of the pointer reads as empty.
  text[0] = '\0';
  delete[] text;
}

extern "C" void FreeString(char* text) { free_string(text); }

extern "C" void office_kolim_free_string(char* text) { free_string(text); }
