// Fuzz target: the standard security handler on a hostile /Encrypt
// dictionary. Input: the dictionary in PDF syntax, then "\n%%\n", then a
// password line and the stored data to decrypt.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_kolim/parser.h"
#include "pdf_kolim/security.h"
#include "pdf_kolim/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pdf_kolim;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n%%\n");
  auto parsed = parse_pdf_object(input.substr(0, split));
  (void)take_thread_warnings();
  if (!parsed) return 0;
  std::string_view tail = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);
  const std::size_t eol = tail.find('\n');
  const std::string_view password = tail.substr(0, eol);
  const std::string_view stored = eol == std::string_view::npos ? std::string_view() : tail.substr(eol + 1);

  auto handler = open_security_handler(parsed->object, {0x00, 0x01, 0x02, 0x03});
  if (!handler) return 0;
  (void)authenticate_password(*handler, {});
  (void)authenticate_password(*handler, byte_view(password));
  for (CryptTarget target : {CryptTarget::Stream, CryptTarget::String})
    (void)decrypt_object_data(*handler, byte_view(stored), 1, 0, target);
  (void)write_encrypt_dict(handler->dictionary);
  return 0;
}
