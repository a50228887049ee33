/*
 * Parses HTML with Gumbo under a memory and a time budget and rebuilds the result as an RcDom. An
 * arena serves Gumbo's allocations and jumps out of the parse when a limit is hit; the guarded
 * call turns that into a null result, which becomes an error message. On success the Gumbo tree is
 * walked with an explicit stack. That tree lies in the arena's blocks, so the arena has to live
 * until the walk is done.
 */
#include "converter/repair/gumbo_adapter.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include <gumbo.h>

#include "text/ascii.h"
#include "vornet/limits.h"

namespace vornet {

namespace {

// Bump allocator for one Gumbo parse. Freed blocks are never reused (Gumbo
// frees only when a buffer grows, so the arena holds about twice the live
// data). Over budget, or when the system allocator fails, it jumps back out
// of the parse: Gumbo's frames hold nothing but arena memory, so nothing
// leaks and nothing needs unwinding.
class GumboArena {
 public:
  // The time budget starts to run here, not at the first allocation.
  explicit GumboArena(const TreeBuildBudget& budget)
      : max_bytes_(budget.max_bytes), deadline_(std::chrono::steady_clock::now() + budget.max_time) {}
  ~GumboArena() {
    // Frees whole blocks, which also covers a parse that was left halfway by the jump.
    while (blocks_) {
      Block* next = blocks_->next;
      std::free(blocks_);
      blocks_ = next;
    }
  }
  GumboArena(const GumboArena&) = delete;
  GumboArena& operator=(const GumboArena&) = delete;

  enum Failure { kNone = 0, kBytes = 1, kTime = 2, kSystem = 3 };

  // Must be set by setjmp before the first allocation, and is valid only while the function that
  // set it is still running.
  std::jmp_buf escape{};
  Failure failure = kNone;

  static void* allocate(void* self, std::size_t size) { return static_cast<GumboArena*>(self)->take(size); }
  static void release(void*, void*) {}

 private:
  struct Block {
    Block* next;
    std::size_t size;
    std::size_t used;
    // The block's payload begins here; malloc is asked for the header plus as many bytes as
    // needed. The alignment works together with the rounding in take(), which keeps offsets at
    // multiples of 16.
    alignas(16) unsigned char data[1];
  };
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr unsigned kClockEvery = 1024;

  [[noreturn]] void fail(Failure why) {
    failure = why;
    std::longjmp(escape, 1);
  }

  void* take(std::size_t size) {
    // Rounds up to a multiple of 16: 1 becomes 16, 16 stays, 17 becomes 32.
    size = (size + 15) & ~std::size_t{15};
    // Reading the clock on each call would be costly, so the deadline is looked at once in 1024
    // allocations.
    if (++calls_ % kClockEvery == 0 && std::chrono::steady_clock::now() > deadline_) fail(kTime);
    if (!blocks_ || blocks_->size - blocks_->used < size) {
      // A request above 256 KiB gets a block of exactly its size; a smaller one opens a new 1 MiB
      // block.
      const std::size_t data_bytes = size > kBlockBytes / 4 ? size : kBlockBytes;
      // The budget counts whole blocks, not the bytes handed out, and is checked before the system
      // is asked. A budget below 1 MiB thus fails at the first small request.
      total_ += data_bytes;
      if (total_ > max_bytes_) fail(kBytes);
      auto* b = static_cast<Block*>(std::malloc(offsetof(Block, data) + data_bytes));
      if (!b) fail(kSystem);
      b->size = data_bytes;
      b->used = 0;
      if (blocks_ && size > kBlockBytes / 4) {
        // A large request gets a block of its own behind the current one.
        b->next = blocks_->next;
        // The head stays the block that small requests are cut from, so its free room is not lost.
        blocks_->next = b;
        b->used = size;
        return b->data;
      }
      // Also taken by a large request when the list is empty; the code below then fills that block
      // completely.
      b->next = blocks_;
      blocks_ = b;
    }
    void* p = blocks_->data + blocks_->used;
    blocks_->used += size;
    return p;
  }

  std::size_t max_bytes_;
  std::chrono::steady_clock::time_point deadline_;
  Block* blocks_ = nullptr;
  std::size_t total_ = 0;
  unsigned calls_ = 0;
};

// Only trivially destructible objects live here between setjmp and the
// jump back, as the jump requires.
GumboOutput* guarded_parse(GumboArena& arena, const GumboOptions* options, const char* data, std::size_t size) {
  // Returns 0 when first called and nonzero when fail() jumps back. The parse has to be called
  // from this same function, since the jump needs this frame to be alive.
  if (setjmp(arena.escape) != 0) return nullptr;
  return gumbo_parse_with_options(options, data, size);
}

std::string lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii::to_lower(c);
  return out;
}

Namespace element_namespace(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
    default: return Namespace::Html;
  }
}

// The element's local name: the standard name of a known tag, else the
// name as written, lowered; SVG names get their camel-case form back.
std::string local_name(const GumboElement& e) {
  std::string name;
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    // Known tags come back in lower case, so an SVG "foreignobject" relies on the step below to
    // become "foreignObject".
    name = gumbo_normalized_tagname(e.tag);
  } else if (e.original_tag.length > 0) {
    GumboStringPiece piece = e.original_tag;
    // Narrows the piece from the whole source tag to the name inside it.
    gumbo_tag_from_original_text(&piece);
    name = lowercase(std::string_view(piece.data, piece.length));
  }
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG && !name.empty()) {
    const GumboStringPiece piece{name.data(), name.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) name = svg;
  }
  return name;
}

QualName attribute_name(const GumboAttribute& a) {
  QualName q;
  q.local = a.name;
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: q.ns = Namespace::XLink, q.prefix = "xlink"; break;
    case GUMBO_ATTR_NAMESPACE_XML: q.ns = Namespace::Xml, q.prefix = "xml"; break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      q.ns = Namespace::Xmlns;
      // The plain "xmlns" attribute has no prefix, whereas "xmlns:xlink" is held as prefix "xmlns"
      // and local name "xlink".
      if (q.local != "xmlns") q.prefix = "xmlns";
      break;
    default: break;
  }
  return q;
}

// A MathML annotation-xml element holds HTML content when its encoding names one of two HTML
// types, in any letter case. The first encoding attribute without a namespace decides.
bool is_annotation_xml_integration_point(const GumboElement& e, const std::vector<RcAttribute>& attributes) {
  if (e.tag_namespace != GUMBO_NAMESPACE_MATHML || e.tag != GUMBO_TAG_ANNOTATION_XML) return false;
  for (const RcAttribute& a : attributes)
    if (a.name.ns == Namespace::None && a.name.local == "encoding")
      return ascii::iequals(a.value, "text/html") || ascii::iequals(a.value, "application/xhtml+xml");
  return false;
}

std::span<GumboNode* const> children_of(const GumboVector& v) {
  // Gumbo's vector stores untyped pointers; for child lists they are nodes.
  return std::span<GumboNode* const>(reinterpret_cast<GumboNode* const*>(v.data), v.length);
}

void build(RcDom& dom, const GumboNode* document) {
  const GumboDocument& d = document->v.document;
  if (d.has_doctype)
    dom.append_doctype(d.name ? d.name : "", d.public_identifier ? d.public_identifier : "",
                       d.system_identifier ? d.system_identifier : "");
  switch (d.doc_type_quirks_mode) {
    case GUMBO_DOCTYPE_QUIRKS: dom.set_quirks_mode(QuirksMode::Quirks); break;
    case GUMBO_DOCTYPE_LIMITED_QUIRKS: dom.set_quirks_mode(QuirksMode::LimitedQuirks); break;
    default: dom.set_quirks_mode(QuirksMode::NoQuirks); break;
  }

  struct Work {
    const GumboNode* node;
    Handle parent;
  };
  // An explicit stack instead of recursion, so deeply nested input cannot exhaust the call stack.
  std::vector<Work> stack;
  const auto push_children = [&](std::span<GumboNode* const> kids, const Handle& parent) {
    // Pushed in reverse so that the first child is popped first. For children a and b, a is
    // appended, then its descendants, then b, which is document order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(Work{*it, parent});
  };
  push_children(children_of(d.children), dom.document_node());
  while (!stack.empty()) {
    Work w = std::move(stack.back());
    stack.pop_back();
    const GumboNode* n = w.node;
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        dom.append(w.parent, std::string(n->v.text.text));
        break;
      case GUMBO_NODE_COMMENT:
        dom.append(w.parent, dom.create_comment(n->v.text.text));
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = n->v.element;
        QualName name{element_namespace(e.tag_namespace), local_name(e), {}};
        if (name.local.empty()) {  // no name to write: keep the content in place
          push_children(children_of(e.children), w.parent);
          break;
        }
        std::vector<RcAttribute> attributes;
        attributes.reserve(e.attributes.length);
        for (unsigned k = 0; k < e.attributes.length; ++k) {
          const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[k]);
          attributes.push_back(RcAttribute{attribute_name(*a), a->value});
        }
        ElementFlags flags;
        flags.is_template = n->type == GUMBO_NODE_TEMPLATE;
        // Has to be worked out before the attributes are moved into the new element.
        flags.annotation_xml_integration_point = is_annotation_xml_integration_point(e, attributes);
        Handle element = dom.create_element(std::move(name), std::move(attributes), flags);
        dom.append(w.parent, element);
        // The children of a template belong to its separate contents, not to the element itself.
        push_children(children_of(e.children), flags.is_template ? dom.template_contents(element) : element);
        break;
      }
      case GUMBO_NODE_DOCUMENT: break;
    }
  }
}

}  // namespace

// Both limits are a fixed base plus a share per input byte, so tiny input still gets the base and
// long input gets room in proportion.
TreeBuildBudget repair_budget_for(std::size_t input_bytes) {
  return TreeBuildBudget{
      limits::repair_arena_base_bytes + input_bytes * limits::repair_arena_bytes_per_input_byte,
      std::chrono::milliseconds(limits::repair_time_base_ms) +
          std::chrono::nanoseconds(input_bytes * limits::repair_time_ns_per_input_byte)};
}

std::expected<RcDom, std::string> build_repair_tree(std::string_view html, const TreeBuildBudget& budget) {
  GumboArena arena(budget);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboArena::allocate;
  options.deallocator = &GumboArena::release;
  // Gumbo passes this pointer back as the first argument of allocate, which casts it to the arena.
  options.userdata = &arena;
  options.max_errors = 0;  // parse errors are never reported; keep none
  // The output needs no destroy call, as the arena's destructor releases its memory on each way
  // out of this function.
  const GumboOutput* output = guarded_parse(arena, &options, html.data(), html.size());
  if (!output) {
    switch (arena.failure) {
      case GumboArena::kBytes: return std::unexpected(std::string("tree builder memory budget exceeded (repair_arena_bytes)"));
      case GumboArena::kTime: return std::unexpected(std::string("tree builder time budget exceeded (repair_time)"));
      default: return std::unexpected(std::string("tree builder out of memory"));
    }
  }
  RcDom dom;
  // Must run before the return, which ends the arena and the Gumbo tree with it.
  build(dom, output->document);
  return dom;
}

}  // namespace vornet
