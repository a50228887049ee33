#include "converter/list/utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "converter/handler_helpers.h"
#include "platform/unicode_props.h"
#include "text/trim.h"

namespace vornet {

bool ends_with_bare_marker(std::string_view text) {
  // A line of markers alone ends with the space after its last marker.
  if (text.empty() || text.back() != ' ') return false;
  // The library's backward search reads many bytes at a time; the output
  // before a nested list often ends with a long line.
  const void* lf = text.empty() ? nullptr : ::memrchr(text.data(), '\n', text.size());
  std::string_view line =
      lf ? text.substr(static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1) : text;
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty()) return false;
  while (!line.empty()) {
    if (line.size() >= 2 && (line[0] == '*' || line[0] == '+' || line[0] == '-') && line[1] == ' ') {
      line.remove_prefix(2);
      continue;
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > 0 && line.size() >= digits + 2 && line[digits] == '.' && line[digits + 1] == ' ') {
      line.remove_prefix(digits + 2);
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace vornet

namespace vornet {

namespace {

// Inlined so that the name compared is a constant, read without a call.
[[gnu::always_inline]] inline bool is_named(const ParsedDocument& doc, const DomContext& dom, NodeId node,
                                            std::string_view name) {
  if (!doc.is_element(node)) return false;
  const auto tag = dom.tag_name(node, doc);
  return tag && *tag == name;
}

std::span<const NodeId> siblings_of(NodeId node, const ParsedDocument& doc, const DomContext& dom) {
  const NodeId parent = dom.parent(node);
  return parent == kNoNode ? dom.roots() : dom.children(parent, doc);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void list_warning(std::string message, platform::log::Fields fields) {
  fields.insert(fields.begin(), platform::log::Field{"message", message});
  platform::log::write_fields(platform::log::Level::Warn, "vornet::list", std::move(message), std::move(fields));
}

std::int64_t parse_ol_start(std::string_view value) {
  const std::string_view text = trim_white_space(value);
  if (text.empty()) return 1;
  std::size_t pos = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') pos = 1;
  bool digits_only = pos < text.size();
  for (std::size_t i = pos; i < text.size(); ++i) digits_only = digits_only && is_digit(text[i]);
  if (!digits_only) {
    list_warning("ol start attribute is not a valid integer; using default start",
                 {{"raw_value", std::string(text)}, {"default_value", "1"}});
    return 1;
  }
  // Accumulate toward the sign so the smallest value parses too.
  std::int64_t result = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const int d = text[i] - '0';
    const bool overflow = negative
        ? (result < (std::numeric_limits<std::int64_t>::min() + d) / 10)
        : (result > (std::numeric_limits<std::int64_t>::max() - d) / 10);
    if (overflow) {
      const std::int64_t clamped =
          negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
      list_warning(std::string("ol start attribute magnitude out of range; clamping to ") +
                       (negative ? "i64::MIN" : "i64::MAX"),
                   {{"raw_value", std::string(text)}, {"clamped_value", std::to_string(clamped)}});
      return clamped;
    }
    result = negative ? result * 10 - d : result * 10 + d;
  }
  return result;
}

void end_with_blank_line(std::string& out) {
  if (out.ends_with("\n\n")) return;
  out += out.ends_with('\n') ? "\n" : "\n\n";
}

void separate_before_list(std::string& out, const ConversionContext& ctx, const HtmlOptions& options) {
  if (ctx.in_table_cell) {
    if (!out.empty() && out.back() != ' ' && out.back() != '|' && !out.ends_with("<br>")) {
      trim_trailing_blanks(out);
      if (options.br_in_tables) out += "<br>";
      else if (!out.empty()) out += ' ';
    }
    return;
  }
  if (!ctx.in_list && !out.empty()) {
    if (!out.ends_with("\n\n") && !ends_with_bare_marker(out)) out += "\n\n";
    return;
  }
  if (ctx.in_list_item && !out.empty() && !ends_with_bare_marker(out)) {
    if (ctx.loose_list) {
      trim_trailing_blanks(out);
      end_with_blank_line(out);
    } else if (out.back() != '\n') {
      trim_trailing_blanks(out);
      out += '\n';
    }
  }
}

void finish_nested_list(std::string& out, const ConversionContext& ctx) {
  if (!ctx.in_list_item) return;
  if (ctx.loose_list) {
    end_with_blank_line(out);
  } else if (!out.ends_with('\n')) {
    out += '\n';
  }
}

std::optional<std::string_view> list_separating_comment(NodeId list, std::string_view tag,
                                                        const ParsedDocument& doc, const DomContext& dom) {
  const auto sibs = siblings_of(list, doc, dom);
  const auto pos = dom.sibling_position(list);
  std::size_t i = 0;
  if (pos) {
    i = *pos;
  } else {
    while (i < sibs.size() && sibs[i] != list) ++i;
    if (i == sibs.size()) return std::nullopt;
  }
  auto skip_blank = [&](std::size_t& k) {
    while (k > 0 && doc.is_text(sibs[k - 1]) && trim_white_space(doc.text(sibs[k - 1])).empty())
      --k;
  };
  skip_blank(i);
  if (i == 0 || !doc.is_comment(sibs[i - 1])) return std::nullopt;
  const NodeId comment = sibs[--i];
  skip_blank(i);
  if (i == 0 || !is_named(doc, dom, sibs[i - 1], tag)) return std::nullopt;
  return doc.text(comment);
}

bool list_is_loose(NodeId list, const ParsedDocument& doc, const DomContext& dom) {
  // A nested list counts only under a non-last item, and then makes its
  // parent loose exactly when it is loose itself: the answer for the top
  // list is whether any list reachable that way has a direct reason.
  // Lists to visit: a few in place (most lists nest little), the rest on
  // the heap; the order they are visited in does not change the answer.
  if (list == dom.known_loose_list()) return true;
  std::array<NodeId, 16> near{list};
  std::size_t near_count = 1;
  std::vector<NodeId> far;
  while (near_count > 0 || !far.empty()) {
    NodeId current;
    if (!far.empty()) {
      current = far.back();
      far.pop_back();
    } else {
      current = near[--near_count];
    }
    const auto kids = doc.children(current);
    const auto role = [&](NodeId n) -> std::uint8_t {
      const TagInfo* info = dom.name_info(n, doc);
      return info ? info->list_role : 0;
    };
    std::size_t last_item = kids.size();
    for (std::size_t k = kids.size(); k-- > 0;)
      if (role(kids[k]) & kListItemTag) {
        last_item = k;
        break;
      }
    for (std::size_t k = 0; k < kids.size(); ++k) {
      if (!(role(kids[k]) & kListItemTag)) continue;
      const bool last = k == last_item;
      for (NodeId c : doc.children(kids[k])) {
        const std::uint8_t r = role(c);
        // A direct reason makes `current` loose itself.
        if ((r & kParagraphTag) || (!last && (r & kItemBlockTag))) {
          dom.known_loose_list() = current;
          return true;
        }
        if (last) continue;
        if (!(r & kListTag)) continue;
        if (near_count < near.size()) near[near_count++] = c;
        else far.push_back(c);
      }
    }
  }
  return false;
}

namespace {

// The name's facts answer "input" in one load, not a compare per node.
TaskCheckbox checkbox_at(NodeId n, const ParsedDocument& doc, const DomContext& dom) {
  const TagInfo* info = dom.name_info(n, doc);
  if (!info || !(info->list_role & kInputTag)) return {};
  const Attribute* type = doc.find_attribute(n, "type");
  if (type && type->value == "checkbox") return TaskCheckbox{doc.find_attribute(n, "checked") != nullptr, n};
  return {};
}

// The search of a subtree that may reach the depth limit. The subtree is a
// run of the arena in document order, the order a depth-first search would
// take. The ends of the subtrees the scan is in give each node's depth; a
// node past the depth limit is passed over with everything under it, so no
// more than the limit's count are ever open. Out of line: its table would
// weigh on the frame of the common search.
[[gnu::noinline]] TaskCheckbox find_checkbox_within_depth(NodeId node, NodeId end, const ParsedDocument& doc,
                                                          const DomContext& dom, const ConversionContext& ctx,
                                                          std::uint64_t depth) {
  std::array<NodeId, 1025> open_ends;
  std::size_t open = 0;
  for (NodeId n = node; n < end; ++n) {
    while (open > 0 && open_ends[open - 1] <= n) --open;
    if (depth + open >= ctx.shared->depth_limit || open >= open_ends.size()) {
      ctx.shared->depth_limit_hit = true;
      n = doc.subtree_end(n) - 1;
      continue;
    }
    if (doc.subtree_end(n) > n + 1) open_ends[open++] = doc.subtree_end(n);
    if (const TaskCheckbox found = checkbox_at(n, doc, dom); found.found()) return found;
  }
  return {};
}

}  // namespace

TaskCheckbox find_task_checkbox(NodeId node, const ParsedDocument& doc, const DomContext& dom,
                                               const ConversionContext& ctx, std::uint64_t depth) {
  if (!doc.contains(node)) return {};
  const NodeId end = doc.subtree_end(node);
  // A node has fewer open ancestors in the subtree than nodes before it
  // there, so a subtree too small to reach either limit is read straight.
  const std::uint64_t before_last = end - node - 1;
  if (!(before_last < 1025 && depth < ctx.shared->depth_limit && before_last < ctx.shared->depth_limit - depth))
    return find_checkbox_within_depth(node, end, doc, dom, ctx, depth);
  DomContext::CheckboxScan& known = dom.checkbox_scan();
  if (node >= known.from && node <= known.until) {
    if (known.until_is_box && known.until < end)
      return TaskCheckbox{doc.find_attribute(known.until, "checked") != nullptr, known.until};
    if (end <= known.until) return {};
  }
  // Only an input can be the box: the parser's list of them gives the ones
  // in the subtree without reading the nodes between. The items ask in
  // document order, so the first input at or past the node lies a step or
  // two from the last answer; a jump back or far ahead takes the binary
  // search.
  const auto inputs = doc.input_elements();
  std::size_t at = known.next_input;
  if (at > inputs.size() || (at > 0 && inputs[at - 1] >= node)) at = 0;
  for (int step = 0; at < inputs.size() && inputs[at] < node; ++at) {
    if (++step > 4) {
      at = static_cast<std::size_t>(std::lower_bound(inputs.begin() + at, inputs.end(), node) - inputs.begin());
      break;
    }
  }
  for (std::size_t k = at; k < inputs.size() && inputs[k] < end; ++k) {
    if (const TaskCheckbox found = checkbox_at(inputs[k], doc, dom); found.found()) {
      known = {node, inputs[k], true, at};
      return found;
    }
  }
  known = {node, end, false, at};
  return {};
}

bool subtree_contains(NodeId node, NodeId target, const ParsedDocument& doc, const ConversionContext& ctx,
                      std::uint64_t depth) {
  // A subtree is a run of the arena from its root: a target outside the
  // run is not in it, told without a climb.
  if (!doc.contains(node) || target < node || target >= doc.subtree_end(node)) return false;
  // Climb from the target instead of searching down: same answer within
  // the depth limit, without a walk over the whole subtree.
  std::uint64_t steps = 0;
  for (NodeId n = target; n != kNoNode; n = doc.parent(n), ++steps) {
    if (n == node) {
      if (depth + steps >= ctx.shared->depth_limit) {
        ctx.shared->depth_limit_hit = true;
        return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace vornet
