#include "converter/utility/preprocessing/list_items.h"

#include <cstring>
#include <optional>
#include <vector>

#include "converter/utility/preprocessing/pass_search.h"
#include "text/ascii.h"
#include "text/byte_search.h"

namespace vornet {

namespace {

using preprocessing::npos;

constexpr std::size_t kInsertionRoom = 64;

std::string_view closing_tag(ListItemKind kind) {
  switch (kind) {
    case ListItemKind::Li: return "</li>";
    case ListItemKind::Dt: return "</dt>";
    case ListItemKind::Dd: return "</dd>";
  }
  return "";
}

std::optional<ListItemKind> item_kind(std::string_view name) {
  if (ascii::iequals(name, "li")) return ListItemKind::Li;
  if (ascii::iequals(name, "dt")) return ListItemKind::Dt;
  if (ascii::iequals(name, "dd")) return ListItemKind::Dd;
  return std::nullopt;
}

bool is_list(std::string_view name) {
  return ascii::iequals(name, "ul") || ascii::iequals(name, "ol") || ascii::iequals(name, "dl");
}

bool is_raw_text(std::string_view name) {
  return ascii::iequals(name, "pre") || ascii::iequals(name, "code") || ascii::iequals(name, "style") ||
         ascii::iequals(name, "script");
}

bool has_list_item_tag(std::string_view text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    i = bytes::find_near(text, '<', i, text.size() - 2);
    if (i == npos) return false;
    if (ascii::matches_at(text, i + 1, "li") || ascii::matches_at(text, i + 1, "dd") ||
        ascii::matches_at(text, i + 1, "dt"))
      return true;
  }
  return false;
}

// The items saved at list starts: a fixed array for ordinary nesting, heap
// memory only for lists nested deeper than that.
class SavedItems {
 public:
  void push(std::optional<ListItemKind> item) {
    if (size_ < kInline) inline_[size_] = item;
    else overflow_.push_back(item);
    ++size_;
  }
  // The last saved item, or none when nothing is saved.
  std::optional<ListItemKind> pop() {
    if (size_ == 0) return std::nullopt;
    --size_;
    if (size_ < kInline) return inline_[size_];
    const auto item = overflow_.back();
    overflow_.pop_back();
    return item;
  }

 private:
  static constexpr std::size_t kInline = 64;
  std::optional<ListItemKind> inline_[kInline];
  std::vector<std::optional<ListItemKind>> overflow_;
  std::size_t size_ = 0;
};

}  // namespace

void insert_closing_tag(CowBuilder& out, std::size_t target, ListItemKind kind) {
  out.insert(target, closing_tag(kind));
}

CowText close_open_list_items(std::string_view text) {
  if (text.size() <= 3 || !has_list_item_tag(text)) return CowText::borrowed(text);
  const std::size_t n = text.size();
  CowBuilder out(text, kInsertionRoom);
  std::optional<ListItemKind> open;
  SavedItems saved;
  std::size_t raw_depth = 0;
  std::size_t p = 0;
  while (p < n) {
    p = bytes::find_near(text, '<', p, n);
    if (p == npos) break;
    if (p + 1 < n && text[p + 1] == '!' && text.substr(p, 4) == "<!--") {
      const std::size_t close = text.find("-->", p + 4);
      if (close == npos) break;
      p = close + 3;
      continue;
    }
    std::size_t q = p + 1;
    if (q == n) break;
    const bool end_tag = text[q] == '/';
    if (end_tag && ++q == n) break;
    while (q < n && ascii::is_html_space(static_cast<unsigned char>(text[q]))) ++q;
    if (q == n) break;
    std::size_t name_end = q;
    while (name_end < n && !ascii::is_html_space(static_cast<unsigned char>(text[name_end])) && text[name_end] != '/' &&
           text[name_end] != '>')
      ++name_end;
    if (name_end == q) {
      p = q;
      continue;
    }
    const std::string_view name = text.substr(q, name_end - q);
    // Most tags end right after their name ("</div>", "<li>").
    const std::size_t gt = name_end < n && text[name_end] == '>' ? name_end : preprocessing::find_tag_end(text, name_end);
    const std::size_t tag_start = p;
    p = gt == npos ? n : gt + 1;

    // The names acted on below are two to six bytes long.
    if (name.size() < 2 || name.size() > 6) continue;
    if (is_raw_text(name)) {
      if (!end_tag) ++raw_depth;
      else if (raw_depth > 0) --raw_depth;
      continue;
    }
    if (raw_depth > 0) continue;
    if (const auto kind = item_kind(name)) {
      if (end_tag) {
        open.reset();
      } else {
        if (open) insert_closing_tag(out, tag_start, *open);
        open = kind;
      }
    } else if (is_list(name)) {
      if (!end_tag) {
        saved.push(open);
        open.reset();
      } else {
        if (open) insert_closing_tag(out, tag_start, *open);
        open = saved.pop();
      }
    }
  }
  if (open) insert_closing_tag(out, n, *open);
  return std::move(out).finish();
}

}  // namespace vornet
