// The document's side of encryption: the security handler set up once from
// /Encrypt and /ID, the empty password tried, a caller's password, and
// stream decoding with the handler's key.
#include "document/page_ref_walk.h"
#include <fmt/format.h>

#include "document/resolve.h"
#include "pdf_kolim/filters.h"
#include "platform/log.h"

namespace pdf_kolim {

using document_detail::kDocumentTarget;

namespace {

std::vector<std::uint8_t> file_identifier(const Dictionary& trailer) {
  const Object* id = trailer.get("ID");
  const Array* ids = id ? id->as_array() : nullptr;
  if (!ids) {
    LOG_WARN(kDocumentTarget, "Missing or invalid /ID entry in trailer, using empty file ID");
    return {};
  }
  if (ids->empty()) {
    LOG_WARN(kDocumentTarget, "Empty /ID array, using empty file ID");
    return {};
  }
  const std::string* first = (*ids)[0].as_string();
  if (!first) {
    LOG_WARN(kDocumentTarget, "Invalid /ID array entry (not a string), using empty file ID");
    return {};
  }
  return std::vector<std::uint8_t>(first->begin(), first->end());
}

}  // namespace

PdfResult<void> PdfDocument::init_encryption() {
  {
    auto handler = lock_or_recover(security_handler_);
    if (handler->has_value()) return {};
  }
  if (encrypt_unusable_.load()) return {};
  const Dictionary* trailer = trailer_dict();
  if (!trailer) return {};
  const Object* encrypt = trailer->get("Encrypt");
  if (!encrypt) {
    LOG_DEBUG(kDocumentTarget, "PDF is not encrypted (no /Encrypt entry)");
    return {};
  }
  std::vector<std::uint8_t> id = file_identifier(*trailer);

  Object value;
  if (encrypt->is_dictionary()) {
    value = *encrypt;
  } else if (auto ref = encrypt->as_reference()) {
    LOG_DEBUG(kDocumentTarget, "Loading /Encrypt object reference {} {}", ref->id, ref->gen);
    *lock_or_recover(encrypt_ref_) = *ref;
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    value = std::move(*loaded);
  } else if (encrypt->is_stream()) {
    return std::unexpected(
        PdfError::invalid_pdf(fmt::format("Invalid /Encrypt entry type: {}", encrypt->type_name())));
  } else {
    value = *encrypt;
  }
  if (!value.dict()) {
    // No encryption dictionary to hold a key: nothing in the file can be
    // encrypted with one, so the document is read as it is stored.
    encrypt_unusable_.store(true);
    const std::string message = fmt::format(
        "/Encrypt is {} instead of an encryption dictionary (damaged); the document is read as unencrypted",
        value.type_name());
    LOG_WARN(kDocumentTarget, "{}", message);
    structured_warnings_.push(
        StructuredWarning{WarningCategory::Encryption, std::nullopt, message, std::string_view("7.6.1")});
    return {};
  }

  // Values given by reference (/CF, /O, /U ...) are resolved one level.
  auto resolve_values = [&](Dictionary& dict) {
    for (auto& [key, entry] : dict.entries_mut()) {
      auto ref = entry.as_reference();
      if (!ref) continue;
      auto resolved = load_object(*ref);
      if (!resolved) {
        LOG_WARN(kDocumentTarget, "Failed to resolve indirect ref in /Encrypt dict: {}", resolved.error().display());
        continue;
      }
      entry = std::move(*resolved);
    }
  };
  if (auto* d = value.as_dictionary_mut()) {
    resolve_values(*d);
  } else if (auto* s = value.as_stream_mut()) {
    resolve_values(s->dict);
  }

  auto opened = open_security_handler(value, std::move(id));
  if (!opened) return std::unexpected(std::move(opened.error()));
  SecurityHandler handler = std::move(*opened);

  auto ok = authenticate_password(handler, ByteView{});
  if (!ok) {
    LOG_ERROR(kDocumentTarget, "Failed to initialize encryption: {}", ok.error().display());
    return std::unexpected(std::move(ok.error()));
  }
  if (!*ok && only_embedded_files_encrypted(handler)) {
    LOG_INFO(kDocumentTarget, "Only embedded files are encrypted; the document reads without a password");
  } else if (!*ok) {
    LOG_WARN(kDocumentTarget, "PDF is encrypted and requires a password");
    structured_warnings_.push(StructuredWarning{
        WarningCategory::Encryption, std::nullopt,
        "PDF is encrypted and requires a password; call authenticate() before extracting text", std::string_view("7.6")});
  } else {
    LOG_INFO(kDocumentTarget, "Successfully authenticated with empty password");
  }
  // A handler another thread stored meanwhile (and perhaps unlocked with a
  // caller's password) is kept.
  auto slot = lock_or_recover(security_handler_);
  if (!slot->has_value()) *slot = std::move(handler);
  return {};
}

PdfResult<bool> PdfDocument::authenticate(std::string_view password) {
  if (auto enc = init_encryption(); !enc) return std::unexpected(std::move(enc.error()));
  bool was_unlocked = true;
  {
    auto handler = lock_or_recover(security_handler_);
    was_unlocked = !handler->has_value() || (*handler)->file_key.has_value();
  }
  PdfResult<bool> result = true;
  {
    auto handler = lock_or_recover(security_handler_);
    if (!handler->has_value()) return true;
    result = authenticate_password(**handler, byte_view(password));
  }
  if (result && *result && !was_unlocked) {
    {
      auto cache = lock_or_recover(object_cache_);
      cache->retain_pinned();
    }
    // Pages assembled while locked hold undecrypted strings too; the bulk
    // walk may refill them.
    lock_or_recover(page_cache_)->clear();
    page_walk_done_.store(false);
    lock_or_recover(state<document_detail::PageRefWalk>().result)->reset();
    LOG_DEBUG(kDocumentTarget,
              "authenticate(): object cache cleared after successful authentication to force re-decryption of any "
              "pre-auth cached objects");
  }
  return result;
}

PdfResult<std::vector<std::uint8_t>> PdfDocument::decode_stream(const Object& object, std::uint32_t number,
                                                                std::uint16_t generation) {
  if (object.is_null()) return std::vector<std::uint8_t>{};
  bool excluded = false;
  if (const Stream* s = object.as_stream()) {
    const Object* type = s->dict.get("Type");
    excluded = type && (type->is_name("XRef") || type->is_name("ObjStm"));
  }
  if (object.is_stream() && !excluded) {
    auto handler = lock_or_recover(security_handler_);
    if (handler->has_value() && !only_embedded_files_encrypted(**handler)) {
      const SecurityHandler& h = **handler;
      StreamDecryptor decryptor = [&h, number, generation](ByteSpan bytes) {
        return decrypt_object_data(h, bytes, number, generation, CryptTarget::Stream);
      };
      return pdf_kolim::decode_stream(object, &decryptor, number, generation);
    }
  }
  return pdf_kolim::decode_stream(object, nullptr, number, generation);
}

PdfResult<Object> PdfDocument::decrypt_stream_object(Object object, std::uint32_t number, std::uint16_t generation) {
  Stream* s = object.as_stream_mut();
  if (!s) return object;
  const Object* type = s->dict.get("Type");
  if (type && (type->is_name("XRef") || type->is_name("ObjStm"))) return object;
  std::vector<std::uint8_t> plain;
  {
    auto handler = lock_or_recover(security_handler_);
    if (!handler->has_value()) return object;
    // Under embedded-file-only encryption every other stream is stored in
    // the clear; decrypting it would scramble it.
    if (only_embedded_files_encrypted(**handler) && !(type && type->is_name("EmbeddedFile"))) return object;
    auto decrypted = decrypt_object_data(**handler, s->data.span(), number, generation, CryptTarget::Stream);
    if (!decrypted) return std::unexpected(std::move(decrypted.error()));
    plain = std::move(*decrypted);
  }
  s->dict.set("Length", Object(static_cast<std::int64_t>(plain.size())));
  s->data = platform::SharedBytes(std::string(plain.begin(), plain.end()));
  return object;
}

}  // namespace pdf_kolim
