#include "converter/utility/preprocessing/list_items.h"

#include <array>
#include <cstdint>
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

// What a tag name means to the walk. Names of two to six bytes are folded
// into one word and compared whole, one comparison per name instead of a
// case-insensitive compare against each name in turn.
enum class NameRole : std::uint8_t { Other, Li, Dt, Dd, List, RawText };

// The length sits in the top byte, so that a NUL inside a name cannot pass
// for a shorter name.
constexpr std::uint64_t name_word(std::string_view name) {
  std::uint64_t w = std::uint64_t{name.size()} << 56;
  for (std::size_t i = 0; i < name.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return w;
}

// `name`: two to six bytes. Every name acted on is letters only, and a byte
// ORed with 0x20 equals a lower-case letter only when it is that letter in
// either case, so the fold needs no test per byte.
NameRole name_role(std::string_view name) {
  const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i); };
  // Adjacent byte reads combine into one load.
  std::uint64_t w = byte(0) | byte(1);
  if (name.size() >= 4) {
    w |= byte(2) | byte(3);
    if (name.size() > 4) w |= byte(4);
    if (name.size() > 5) w |= byte(5);
  } else if (name.size() == 3) {
    w |= byte(2);
  }
  w |= 0x0000202020202020ull >> (8 * (6 - name.size()));
  w |= std::uint64_t{name.size()} << 56;
  switch (w) {
    case name_word("li"): return NameRole::Li;
    case name_word("dt"): return NameRole::Dt;
    case name_word("dd"): return NameRole::Dd;
    case name_word("ul"):
    case name_word("ol"):
    case name_word("dl"): return NameRole::List;
    case name_word("pre"):
    case name_word("code"):
    case name_word("style"):
    case name_word("script"): return NameRole::RawText;
    default: return NameRole::Other;
  }
}

// Bytes that end a tag name: HTML white space, '/' and '>'.
constexpr std::array<bool, 256> kNameEnd = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'\t', '\n', '\f', '\r', ' ', '/', '>'}) t[c] = true;
  return t;
}();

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

// The last '<' that may start an item tag as the walk reads one: '<', white
// space, then "li", "dt" or "dd" in any case; npos when none. Past it, a
// walk with no item open or saved can insert nothing more.
std::size_t last_item_start(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t end = n; end > 0;) {
#if defined(__GLIBC__)
    const void* hit = memrchr(text.data(), '<', end);
    if (hit == nullptr) return npos;
    const auto q = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
#else
    const std::size_t q = text.rfind('<', end - 1);
    if (q == npos) return npos;
#endif
    end = q;
    std::size_t j = q + 1;
    while (j < n && ascii::is_html_space(static_cast<unsigned char>(text[j]))) ++j;
    if (ascii::matches_at(text, j, "li") || ascii::matches_at(text, j, "dt") || ascii::matches_at(text, j, "dd")) return q;
  }
  return npos;
}

// The items saved at list starts: a fixed array for ordinary nesting, heap
// memory only for lists nested deeper than that.
class SavedItems {
 public:
  void push(std::optional<ListItemKind> item) {
    if (size_ < kInline) inline_[size_] = item;
    else overflow_.push_back(item);
    ++size_;
    if (item) ++items_;
  }
  // The last saved item, or none when nothing is saved.
  std::optional<ListItemKind> pop() {
    if (size_ == 0) return std::nullopt;
    --size_;
    std::optional<ListItemKind> item;
    if (size_ < kInline) {
      item = inline_[size_];
    } else {
      item = overflow_.back();
      overflow_.pop_back();
    }
    if (item) --items_;
    return item;
  }
  // Whether an open item is among the saved ones.
  bool holds_items() const { return items_ != 0; }

 private:
  static constexpr std::size_t kInline = 64;
  std::optional<ListItemKind> inline_[kInline];
  std::vector<std::optional<ListItemKind>> overflow_;
  std::size_t size_ = 0;
  std::size_t items_ = 0;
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
  const std::size_t last_item = last_item_start(text);
  std::size_t p = 0;
  while (p < n) {
    p = bytes::find_near(text, '<', p, n);
    if (p == npos) break;
    // No item tag ahead and none open: the rest of the walk changes nothing.
    if (p > last_item && !open && !saved.holds_items()) break;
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
    std::size_t name_end = q + 2;
    // A two-byte name closed by '>' ("<li>", "</ul>"), the commonest tag of
    // list-heavy pages: no white space to pass and no name to scan.
    if (name_end >= n || text[name_end] != '>' || kNameEnd[static_cast<unsigned char>(text[q])] ||
        kNameEnd[static_cast<unsigned char>(text[q + 1])]) {
      while (q < n && ascii::is_html_space(static_cast<unsigned char>(text[q]))) ++q;
      if (q == n) break;
      name_end = q;
      while (name_end < n && !kNameEnd[static_cast<unsigned char>(text[name_end])]) ++name_end;
      if (name_end == q) {
        p = q;
        continue;
      }
    }
    const std::string_view name = text.substr(q, name_end - q);
    // Most tags end right after their name ("</div>", "<li>").
    const std::size_t gt = name_end < n && text[name_end] == '>' ? name_end : preprocessing::find_tag_end(text, name_end);
    const std::size_t tag_start = p;
    p = gt == npos ? n : gt + 1;

    // The names acted on below are two to six bytes long.
    if (name.size() < 2 || name.size() > 6) continue;
    const NameRole role = name_role(name);
    if (role == NameRole::Other) continue;
    if (role == NameRole::RawText) {
      if (!end_tag) ++raw_depth;
      else if (raw_depth > 0) --raw_depth;
      continue;
    }
    if (raw_depth > 0) continue;
    if (role != NameRole::List) {
      if (end_tag) {
        open.reset();
      } else {
        if (open) insert_closing_tag(out, tag_start, *open);
        open = role == NameRole::Li ? ListItemKind::Li : role == NameRole::Dt ? ListItemKind::Dt : ListItemKind::Dd;
      }
    } else if (!end_tag) {
      saved.push(open);
      open.reset();
    } else {
      if (open) insert_closing_tag(out, tag_start, *open);
      open = saved.pop();
    }
  }
  if (open) insert_closing_tag(out, n, *open);
  return std::move(out).finish();
}

}  // namespace vornet
