// The output-intent profile that CMYK images without their own profile are
// converted with.
#include <fmt/format.h>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/document.h"
#include "pdf_kolim/icc_color.h"
#include "platform/log.h"
#include "platform/poison_mutex.h"
#include "resolve.h"

namespace pdf_kolim {
namespace {

using document_detail::kDocumentTarget;

struct OutputIntentCache {
  platform::PoisonMutex<std::optional<SharedIccProfile>> value;
};

std::string ref_text(ObjectRef r) { return fmt::format("{} {} R", r.id, r.gen); }

SharedIccProfile compute(PdfDocument& doc) {
  auto catalog = doc.catalog();
  const Dictionary* cat = catalog ? catalog->dict() : nullptr;
  const Object* intents_entry = cat ? cat->get("OutputIntents") : nullptr;
  if (!intents_entry) return nullptr;
  Object intents = *intents_entry;
  if (auto ref = intents.as_reference()) {
    auto loaded = doc.load_object(*ref);
    if (!loaded) return nullptr;
    intents = std::move(*loaded);
  }
  const Array* arr = intents.as_array();
  if (!arr) return nullptr;
  for (const Object& element : *arr) {
    Object entry = element;
    if (auto ref = element.as_reference()) {
      auto loaded = doc.load_object(*ref);
      if (!loaded) {
        LOG_WARN(kDocumentTarget, "OutputIntents entry {} could not be loaded ({}); skipping", ref_text(*ref),
                 loaded.error().debug());
        continue;
      }
      entry = std::move(*loaded);
    }
    const Dictionary* d = entry.dict();
    const Object* dest = d ? d->get("DestOutputProfile") : nullptr;
    if (!dest) continue;
    const auto dest_ref = dest->as_reference();
    const std::string label =
        dest_ref ? "DestOutputProfile " + ref_text(*dest_ref) : std::string("inline DestOutputProfile");
    Object stream = *dest;
    if (dest_ref) {
      auto loaded = doc.load_object(*dest_ref);
      if (!loaded) {
        LOG_WARN(kDocumentTarget, "OutputIntent {} could not be loaded ({}); skipping", label, loaded.error().debug());
        continue;
      }
      stream = std::move(*loaded);
    }
    const Stream* s = stream.as_stream();
    if (!s) continue;
    const Object* n = s->dict.get("N");
    if (!n || n->as_integer() != 4) continue;
    // Decrypted like every other stream of the document.
    auto bytes = dest_ref ? doc.decode_stream(stream, dest_ref->id, dest_ref->gen) : decode_stream(stream);
    if (!bytes) {
      LOG_WARN(kDocumentTarget, "OutputIntent {} stream failed to decode ({}); skipping", label, bytes.error().debug());
      continue;
    }
    auto profile = icc_profile_is_cmyk(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), 4);
    if (!profile) {
      LOG_WARN(kDocumentTarget, "OutputIntent {} is not a valid N=4 ICC profile; skipping", label);
      continue;
    }
    return std::make_shared<const IccProfile>(std::move(*profile));
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const IccProfile> PdfDocument::output_intent_profile() {
  auto& cache = state<OutputIntentCache>().value;
  {
    auto guard = lock_or_recover(cache);
    if (*guard) return **guard;
  }
  SharedIccProfile result = compute(*this);
  auto guard = lock_or_recover(cache);
  *guard = result;
  return result;
}

}  // namespace pdf_kolim
