// Where a link leads: its destination and its action.
#include <unordered_set>

#include "pdf_kolim/annotations.h"
#include "pdf_kolim/document.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// Destinations that name each other through references end here.
constexpr int kMaxDestinationHops = 32;

PdfError invalid_destination() { return PdfError::invalid_pdf("Invalid destination format"); }

std::string lossy(const std::string& bytes) { return platform::utf8::decode_lossy(bytes); }

Destination explicit_destination(const Array& items) {
  Destination::Explicit d;
  const Object& first = items[0];
  if (auto ref = first.as_reference()) d.page = ref->id;
  else if (auto i = first.as_integer()) d.page = static_cast<std::uint32_t>(*i);
  if (items.size() > 1) {
    if (const std::string* fit = items[1].as_name()) d.fit = *fit;
  }
  for (std::size_t i = 2; i < items.size(); ++i) {
    if (auto n = items[i].as_number()) d.params.push_back(static_cast<float>(*n));
  }
  return Destination{std::move(d)};
}

}  // namespace

PdfResult<Destination> PdfDocument::read_destination(const Object& value) {
  Object current = value;
  std::unordered_set<ObjectRef, ObjectRefHash> seen;
  for (int hops = 0;; ++hops) {
    if (const std::string* s = current.as_string()) return Destination{Destination::Named{lossy(*s)}};
    if (const std::string* n = current.as_name()) return Destination{Destination::Named{*n}};
    if (const Array* items = current.as_array(); items && !items->empty()) return explicit_destination(*items);
    auto ref = current.as_reference();
    if (!ref || hops >= kMaxDestinationHops || !seen.insert(*ref).second) return std::unexpected(invalid_destination());
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    current = std::move(*loaded);
  }
}

PdfResult<LinkAction> PdfDocument::read_link_action(const Object& value) {
  Object holder;
  const Object* action = &value;
  if (auto ref = value.as_reference()) {
    auto loaded = load_object(*ref);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    holder = std::move(*loaded);
    action = &holder;
  }
  const Dictionary* d = action->dict();
  if (!d) return std::unexpected(PdfError::invalid_pdf("Action is not a dictionary"));
  const Object* s = d->get("S");
  const std::string* kind = s ? s->as_name() : nullptr;
  if (!kind) return std::unexpected(PdfError::invalid_pdf("Action missing /S field"));
  if (*kind == "URI") {
    const Object* uri = d->get("URI");
    const std::string* bytes = uri ? uri->as_string() : nullptr;
    if (!bytes) return std::unexpected(PdfError::invalid_pdf("URI action missing /URI field"));
    return LinkAction{LinkAction::Uri{lossy(*bytes)}};
  }
  if (*kind == "GoTo") {
    const Object* dest = d->get("D");
    if (!dest) return std::unexpected(PdfError::invalid_pdf("GoTo action missing /D field"));
    auto read = read_destination(*dest);
    if (!read) return std::unexpected(std::move(read.error()));
    return LinkAction{LinkAction::GoTo{std::move(*read)}};
  }
  if (*kind == "GoToR") {
    const Object* file = d->get("F");
    auto file_text = file ? file_specification_text(*file) : std::nullopt;
    if (!file_text) return std::unexpected(PdfError::invalid_pdf("GoToR action missing /F field"));
    LinkAction::GoToR remote{std::move(*file_text), std::nullopt};
    if (const Object* dest = d->get("D")) {
      if (auto read = read_destination(*dest)) remote.destination = std::move(*read);
    }
    return LinkAction{std::move(remote)};
  }
  return LinkAction{LinkAction::Other{*kind}};
}

std::optional<std::string> file_specification_text(const Object& value) {
  if (const std::string* s = value.as_string()) return lossy(*s);
  if (const Dictionary* d = value.as_dictionary(); d && !d->empty()) {
    const Object* f = d->get("F");
    if (const std::string* s = f ? f->as_string() : nullptr) return lossy(*s);
  }
  return std::nullopt;
}

}  // namespace pdf_kolim
