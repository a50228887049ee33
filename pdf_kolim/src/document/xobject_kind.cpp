// A cheap question asked during text extraction: whether an XObject is a
// form, answered without loading images.
#include <algorithm>
#include <cmath>
#include <set>

#include "pdf_kolim/cache.h"
#include "pdf_kolim/document.h"

namespace pdf_kolim {
namespace {

// XObjects known not to be forms.
struct NonFormXObjects {
  // Keyed by object number and generation; the mutex guards each lookup and insert.
  platform::PoisonMutex<std::set<std::pair<std::uint32_t, std::uint16_t>>> refs;
};

// False as well for an object with no dictionary or no Subtype name.
bool subtype_is_form(const Object& object) {
  const Dictionary* d = object.dict();
  const Object* subtype = d ? d->get("Subtype") : nullptr;
  return subtype && subtype->is_name("Form");
}

}  // namespace

// False means known not to be a form; true also covers "cannot tell", so callers must not read it
// as proof. Negative answers alone are remembered.
bool PdfDocument::is_form_xobject(ObjectRef ref) {
  auto& non_forms = state<NonFormXObjects>();
  const std::pair<std::uint32_t, std::uint16_t> key{ref.id, ref.gen};
  if (lock_or_recover(non_forms.refs)->contains(key)) return false;
  auto remember = [&] {
    lock_or_recover(non_forms.refs)->insert(key);
    return false;
  };
  std::optional<Object> cached;
  {
    // The inner scope releases the cache lock before remember() takes the other mutex.
    auto cache = lock_or_recover(object_cache_);
    if (cache->contains(ref)) cached = cache->get(ref);
  }
  if (cached) return subtype_is_form(*cached) || remember();
  const XrefEntry* entry = xref_.get(ref.id);
  // Raw bytes at an offset can be read just for uncompressed entries in use.
  if (!entry || !entry->in_use || entry->entry_type != XrefEntryType::Uncompressed) return true;
  const std::string_view all = source().all();
  if (entry->offset >= all.size()) return true;
  // Looks at 1024 bytes at most, without parsing the object.
  const std::string_view head = all.substr(entry->offset, 1024);
  const std::size_t at = head.find("/Subtype");
  if (at == std::string_view::npos) return true;
  std::size_t pos = at + 8;
  while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t' || head[pos] == '\r' || head[pos] == '\n')) ++pos;
  const std::string_view rest = head.substr(pos);
  // The name must end after "/Form": "/Form/BBox" matches, "/FormX" does not.
  const bool form = rest.starts_with("/Form") &&
                    (rest.size() == 5 || !(std::isalnum(static_cast<unsigned char>(rest[5])) || rest[5] == '_'));
  return form || remember();
}

}  // namespace pdf_kolim
