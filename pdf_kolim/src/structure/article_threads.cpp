// Article threads: chains of beads across pages. Each chain stops at its
// first repeated bead or after kMaxArticleThreadBeads beads, and the whole
// document gets kMaxArticleBeadLoads bead loads, since /Threads may name
// one long chain any number of times.
#include <unordered_map>
#include <unordered_set>

#include "pdf_kolim/document.h"
#include "pdf_kolim/limits.h"
#include "pdf_kolim/structure.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

constexpr std::string_view kTarget = "pdf_kolim::structure::parser";

// A direct value comes back as it is; a reference is loaded through the document. A failed load
// becomes nullopt with nothing logged, so callers handle it like an absent entry.
std::optional<Object> resolve_quietly(PdfDocument& doc, const Object& value) {
  auto ref = value.as_reference();
  if (!ref) return value;
  auto loaded = doc.load_object(*ref);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

// The pointers taken below lead into `info`, which has to stay alive until the title bytes are
// decoded. Any missing or mistyped step gives nullopt, and the thread is then kept without a
// title.
std::optional<std::string> thread_title(PdfDocument& doc, const Dictionary& thread) {
  const Object* info_value = thread.get("I");
  if (!info_value) return std::nullopt;
  auto info = resolve_quietly(doc, *info_value);
  const Dictionary* d = info ? info->dict() : nullptr;
  const Object* title = d ? d->get("Title") : nullptr;
  const std::string* bytes = title ? title->as_string() : nullptr;
  if (!bytes) return std::nullopt;
  return platform::utf8::decode_lossy(*bytes);
}

// x1 y1 x2 y2 as a box with non-negative extent.
std::optional<Rect> bead_rect(const Object* r) {
  const Array* a = r ? r->as_array() : nullptr;
  if (!a || a->size() != 4) return std::nullopt;
  float v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto n = (*a)[i].as_number();
    if (!n) return std::nullopt;
    v[i] = static_cast<float>(*n);
  }
  Rect rect;
  // The two corners may come in either order on each axis: 100 50 20 80 gives x 20, width 80, y
  // 50, height 30.
  rect.x = v[2] >= v[0] ? v[0] : v[2];
  rect.width = v[2] >= v[0] ? v[2] - v[0] : v[0] - v[2];
  rect.y = v[3] >= v[1] ? v[1] : v[3];
  rect.height = v[3] >= v[1] ? v[3] - v[1] : v[1] - v[3];
  return rect;
}

}  // namespace

std::vector<ArticleThread> read_article_threads(PdfDocument& doc) {
  std::vector<ArticleThread> threads;
  auto catalog = doc.catalog();
  if (!catalog) return threads;
  const Dictionary* cat = catalog->dict();
  const Object* threads_value = cat && !cat->empty() ? cat->get("Threads") : nullptr;
  if (!threads_value) return threads;
  auto list = resolve_quietly(doc, *threads_value);
  const Array* items = list ? list->as_array() : nullptr;
  if (!items) return threads;

  // Maps a page's reference to its zero-based index; emplace keeps the first index if a reference
  // repeats. When the page list can't be read the map stays empty, no bead finds a page, and the
  // result is empty.
  std::unordered_map<ObjectRef, std::size_t, ObjectRefHash> page_of;
  if (auto refs = doc.page_refs()) {
    for (std::size_t i = 0; i < refs->size(); ++i) page_of.emplace((*refs)[i], i);
  }

  // Counted over all threads, unlike `visited`, which starts afresh for each one.
  std::uint64_t loads = 0;
  for (const Object& item : *items) {
    auto thread_object = resolve_quietly(doc, item);
    const Dictionary* thread = thread_object ? thread_object->dict() : nullptr;
    if (!thread || thread->empty()) continue;
    ArticleThread out;
    out.title = thread_title(doc, *thread);
    const Object* first = thread->get("F");
    std::optional<ObjectRef> next = first ? first->as_reference() : std::nullopt;
    std::unordered_set<ObjectRef, ObjectRefHash> visited;
    while (next) {
      // A ring A, B, C, A ends here when A comes round again, with at most three beads. The size
      // test counts only beads kept; skipped ones are bounded by `visited` and the load budget.
      if (!visited.insert(*next).second || out.beads.size() >= limits::kMaxArticleThreadBeads) break;
      if (loads == limits::kMaxArticleBeadLoads) {
        LOG_WARN(kTarget, "Article threads: bead budget of {} exhausted, remaining threads skipped",
                 limits::kMaxArticleBeadLoads);
        if (!out.beads.empty()) threads.push_back(std::move(out));
        return threads;
      }
      // Counted before the load, so a failing one uses up budget too.
      ++loads;
      auto bead = doc.load_object(*next);
      // Ends only this chain; the beads gathered so far are still stored after the loop.
      if (!bead) break;
      const Dictionary* b = bead->dict();
      if (!b) break;
      const Object* p = b->get("P");
      auto page_ref = p ? p->as_reference() : std::nullopt;
      auto page = page_ref ? page_of.find(*page_ref) : page_of.end();
      if (page != page_of.end()) {
        // A bead with an unknown page or unusable rectangle is left out, yet the walk goes on
        // through its "N".
        if (auto rect = bead_rect(b->get("R"))) out.beads.push_back(ThreadBead{*rect, page->second});
      }
      const Object* n = b->get("N");
      next = n ? n->as_reference() : std::nullopt;
    }
    if (!out.beads.empty()) threads.push_back(std::move(out));
  }
  return threads;
}

}  // namespace pdf_kolim
