/*
 * Puts off decoding an embedded font program until it is needed. defer_embedded_font_program loads
 * the stream object while the document is at hand and keeps it with its key and reference;
 * decode_deferred_program and deferred_truetype_cmap later work from that record without the
 * document. Documents with encryption or a security handler are refused, because the later decode
 * passes no handler.
 */
#include "pdf_kolim/fonts/deferred_program.h"

#include "fonts/font_dict_steps.h"
#include "pdf_kolim/cache.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/filters.h"
#include "pdf_kolim/fonts/opentype_wrapper.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = fonts::kFontDictTarget;

// What PdfDocument::decode_stream gives for a document without a security
// handler.
PdfResult<platform::SharedBytes> decode(const DeferredProgram& deferred) {
  // A null object gives empty data, which the caller treats as no program, without a warning.
  if (deferred.stream.is_null()) return platform::SharedBytes();
  return pdf_kolim::decode_stream_shared(deferred.stream, nullptr, deferred.ref.id, deferred.ref.gen);
}

bool has_security(PdfDocument& doc) {
  return doc.is_encrypted() || lock_or_recover(doc.security_handler())->has_value();
}

}  // namespace

PdfResult<platform::SharedBytes> fonts::decode_font_file(PdfDocument& doc, const Object& stream, ObjectRef ref) {
  if (!stream.is_null() && !has_security(doc)) return pdf_kolim::decode_stream_shared(stream, nullptr, ref.id, ref.gen);
  auto data = doc.decode_stream(stream, ref.id, ref.gen);
  if (!data) return std::unexpected(std::move(data.error()));
  return platform::SharedBytes(std::move(*data));
}

std::optional<DeferredProgram> defer_embedded_font_program(const Dictionary& descriptor, std::string_view font_name,
                                                           bool cid_font_type2, PdfDocument& doc) {
  if (has_security(doc)) return std::nullopt;
  const char* key = nullptr;
  for (const char* k : {"FontFile2", "FontFile3", "FontFile"}) {
    if (!descriptor.contains(k)) continue;
    // A record holds a single stream, so it cannot fall back from one key to another. With two
    // keys present the caller must load at once.
    if (key) return std::nullopt;
    key = k;
  }
  if (!key) return std::nullopt;
  auto ref = descriptor.get(key)->as_reference();
  if (!ref) return std::nullopt;
  auto loaded = doc.load_object(*ref);
  if (!loaded) return std::nullopt;
  return DeferredProgram{std::string(font_name), key, *ref, std::move(*loaded), cid_font_type2};
}

DecodedProgram decode_deferred_program(const DeferredProgram& deferred) {
  DecodedProgram out;
  auto data = decode(deferred);
  if (!data) {
    LOG_WARN(kTarget, "Font '{}': Failed to decode {} stream: {}", deferred.font_name, deferred.key,
             data.error().display());
    return out;
  }
  if (data->empty()) return out;
  // Raw CFF data starts with its major version, 1, whereas an OpenType file starts with 'OTTO' or
  // a zero byte.
  if (deferred.key == "FontFile3" && data->size() >= 5 && data->view()[0] == 1) {
    LOG_INFO(kTarget, "Font '{}': Wrapping raw CFF in OpenType container ({} bytes)", deferred.font_name, data->size());
    out.program = platform::SharedBytes(wrap_raw_cff_in_opentype(data->view()));
  } else {
    out.program = std::move(*data);
  }
  LOG_INFO(kTarget, "Font '{}': Extracted embedded font from {} ({} bytes)", deferred.font_name, deferred.key,
           out.program->size());
  out.from_font_file2 = deferred.key == "FontFile2";
  return out;
}

std::optional<TrueTypeCmap> deferred_truetype_cmap(const DeferredProgram& deferred, const DecodedProgram& decoded) {
  if (!deferred.cid_font_type2) return std::nullopt;
  // This flag is set only after a program was stored, so the dereference holds.
  if (decoded.from_font_file2) return fonts::truetype_cmap_of_program(decoded.program->view(), deferred.font_name);
  if (deferred.key != "FontFile2") return std::nullopt;
  // A FontFile2 stream reaches this point only if its first decode failed or came out empty. The
  // second decode serves the warning alone; the result is none either way.
  auto data = decode(deferred);
  if (!data) {
    LOG_WARN(kTarget, "Font '{}': Failed to decrypt/decode FontFile2 stream {}: {}", deferred.font_name,
             deferred.ref.debug(), data.error().display());
  }
  return std::nullopt;
}

}  // namespace pdf_kolim
