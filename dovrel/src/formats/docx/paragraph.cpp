/*
 * Turns the children of a paragraph or similar element into an ordered list of segments, each
 * holding either inlines or blocks. read_paragraph_content recurses through wrapper elements and
 * hands runs to read_run; what they produce goes through push_inline and push_blocks. Those share
 * the state in ParagraphContent: the current run of inlines, the finished segments and a stack of
 * open fields, which must outlive single runs because a field can span many.
 * finish_paragraph_content has to be called at the end, or open fields and the last inlines never
 * reach the segments.
 */
#include "formats/docx/paragraph.h"

#include "formats/docx/names.h"
#include "shared/fields.h"
#include "shared/math/omml.h"
#include "shared/plain_text.h"
#include "shared/text_clean.h"
#include "shared/uri.h"

namespace dovrel::docx {
namespace {

DocResult<void> read_run(const XmlElement& run, ParagraphContent& content, const StyleFlags& flags);

// An empty run makes no segment, so neighbouring block segments have no empty inline segment
// between them. The clear makes the moved-from vector usable for the next run.
void close_run(ParagraphContent& content) {
  if (content.run.empty()) return;
  content.segments.emplace_back(InlineSegment{std::move(content.run)});
  content.run.clear();
}

void apply_field_result(ParagraphContent& content, std::string_view instruction, std::vector<Inline> result) {
  for (Inline& in : parse_hyperlink_field(instruction, std::move(result))) push_inline(content, std::move(in));
}

DocResult<StyleFlags> run_flags(const XmlElement& run, ParagraphContent& content) {
  const XmlElement* rpr = w_child(run, "rPr");
  if (!rpr) return content.base;
  StyleFlags character;
  if (const auto style = w_child_val(*rpr, "rStyle")) {
    auto toggles = content.context.styles.run_toggles(*style);
    if (!toggles) return std::unexpected(std::move(toggles.error()));
    character = *toggles;
  }
  const DirectRunFlags direct = direct_run_flags(*rpr);
  // Direct formatting decides alone when present. Otherwise the character style toggles the base:
  // bold on a bold base gives plain text, bold on a plain base gives bold.
  auto pick = [](ToggleState d, bool style, bool base) { return d == ToggleState::Absent ? style != base : d == ToggleState::True; };
  StyleFlags out;
  out.bold = pick(direct.bold, character.bold, content.base.bold);
  out.italic = pick(direct.italic, character.italic, content.base.italic);
  out.strikethrough = pick(direct.strikethrough, character.strikethrough, content.base.strikethrough);
  // Code is taken from the base alone; neither the character style nor direct formatting changes
  // it here.
  out.code = content.base.code;
  return out;
}

// The cleaned text of a text element. It nearly always holds a single text
// node, which is read in place rather than gathered into a copy first.
std::string element_text(const XmlElement& e) {
  // If the only child is an element instead of text, this falls through to the gathering path.
  if (e.children.size() == 1)
    if (const XmlString* t = e.children.front().text()) return clean_text(t->view());
  return clean_text(e.text_content());
}

Inline text_inline(std::string text, const StyleFlags& f) {
  return Text{std::move(text), f.bold, f.italic, f.strikethrough, f.code};
}

// A hyperlink or simple field: its children read on their own, flattened.
DocResult<SplitSegments> read_nested(const XmlElement& element, ParagraphContent& content) {
  // Starts with an empty field stack of its own, so field marks inside the element cannot close a
  // field opened outside it, and a field left open inside is settled by finish_paragraph_content
  // here.
  ParagraphContent nested(content.context, content.base);
  if (auto r = read_paragraph_content(element, nested); !r) return std::unexpected(std::move(r.error()));
  return split_segments(finish_paragraph_content(nested));
}

DocResult<void> read_hyperlink(const XmlElement& link, ParagraphContent& content) {
  // A relationship found by id is preferred. If there is no id, or it is unknown, the anchor
  // becomes a target within the document; with neither, the text is kept without a link.
  std::optional<LinkTarget> target;
  if (const auto id = link.attr_ns(kRelNs, "id")) {
    if (auto found = content.context.relationships.find(*id); found != content.context.relationships.end())
      target = make_link_target(found->second.external, found->second.target);
  }
  if (!target)
    if (const auto anchor = w_attr(link, "anchor")) target = LinkTarget{LinkTarget::Kind::Fragment, std::string(*anchor)};
  auto split = read_nested(link, content);
  if (!split) return std::unexpected(std::move(split.error()));
  if (target) {
    push_inline(content, Link{std::move(*target), std::move(split->inlines)});
  } else {
    for (Inline& in : split->inlines) push_inline(content, std::move(in));
  }
  // A Link holds inlines only, so blocks found inside it follow it.
  push_blocks(content, std::move(split->blocks));
  return {};
}

DocResult<void> read_simple_field(const XmlElement& field, ParagraphContent& content) {
  const std::string instruction(w_attr(field, "instr").value_or(""));
  auto split = read_nested(field, content);
  if (!split) return std::unexpected(std::move(split.error()));
  apply_field_result(content, instruction, std::move(split->inlines));
  push_blocks(content, std::move(split->blocks));
  return {};
}

void field_char(const XmlElement& e, ParagraphContent& content) {
  const auto type = w_attr(e, "fldCharType");
  if (!type) return;
  if (*type == "begin") {
    // Fields nested too deep are only counted, so that their "separate" and "end" marks are not
    // taken for those of the field around them. Their contents then go to the innermost tracked
    // field.
    if (content.fields.size() >= kMaxFieldNesting)
      ++content.ignored_fields;
    else
      content.fields.emplace_back();
  } else if (*type == "separate") {
    if (content.ignored_fields > 0) return;
    if (!content.fields.empty()) content.fields.back().result_started = true;
  } else if (*type == "end") {
    if (content.ignored_fields > 0) {
      --content.ignored_fields;
      return;
    }
    // An "end" without an open field is ignored.
    if (content.fields.empty()) return;
    // The field has to leave the stack before its result is applied: push_inline then delivers the
    // result to the enclosing field, or to the run when there is none.
    OpenField field = std::move(content.fields.back());
    content.fields.pop_back();
    apply_field_result(content, field.instruction, std::move(field.result));
  }
}

DocResult<void> read_run(const XmlElement& run, ParagraphContent& content, const StyleFlags& flags) {
  for (const XmlNode& n : run.children) {
    const XmlElement* e = n.element();
    if (!e) continue;
    if (e->matches(kMarkupCompatibilityNs, "AlternateContent")) {
      // The chosen branch holds the same kind of children as the run itself, so it is read by
      // recursion with the same flags. With no usable branch the element gives nothing.
      if (const XmlElement* branch = resolve_alternate_content(*e, kUnderstoodNamespaces))
        if (auto r = read_run(*branch, content, flags); !r) return r;
      continue;
    }
    if (!e->ns.is(kWordNs)) continue;
    const std::string_view name = e->local_name;
    if (same_name(name, "t")) {
      std::string text = element_text(*e);
      if (!text.empty()) push_inline(content, text_inline(std::move(text), flags));
    } else if (same_name(name, "br") || same_name(name, "cr")) {
      push_inline(content, LineBreak{});
    } else if (same_name(name, "tab") || same_name(name, "ptab")) {
      // A tab becomes one plain space without the run's formatting.
      push_inline(content, Text{" "});
    } else if (same_name(name, "noBreakHyphen")) {
      // A visible hyphen that only forbids a line break there ("555-0199").
      push_inline(content, text_inline("-", flags));
    } else if (same_name(name, "ruby")) {
      // The base is the text itself; the guide printed above it is its reading.
      if (const XmlElement* base = w_child(*e, "rubyBase"))
        if (auto r = read_paragraph_content(*base, content); !r) return r;
    } else if (same_name(name, "drawing") || same_name(name, "pict") || same_name(name, "object")) {
      if (auto r = read_docx_drawing(content, *e); !r) return r;
    } else if (same_name(name, "fldChar")) {
      field_char(*e, content);
    } else if (same_name(name, "instrText")) {
      // Word may split an instruction over several runs, so the pieces are joined until the field
      // ends. Instruction text outside a tracked field is dropped.
      if (content.ignored_fields == 0 && !content.fields.empty()) content.fields.back().instruction += e->text_content();
    } else if (same_name(name, "footnoteReference") || same_name(name, "endnoteReference")) {
      if (const auto id = w_attr(*e, "id"))
        push_inline(content, NoteRef{(same_name(name, "footnoteReference") ? "fn" : "en") + std::string(*id)});
    }
  }
  return {};
}

}  // namespace

DocResult<void> read_paragraph_content(const XmlElement& element, ParagraphContent& content) {
  // About one inline per child (runs of text): room for them at once
  // instead of growing through every power of two.
  if (content.run.capacity() == 0) content.run.reserve(element.children.size());
  for (const XmlNode& n : element.children) {
    const XmlElement* e = n.element();
    if (!e) continue;
    if (e->matches(kMarkupCompatibilityNs, "AlternateContent")) {
      if (const XmlElement* branch = resolve_alternate_content(*e, kUnderstoodNamespaces))
        if (auto r = read_paragraph_content(*branch, content); !r) return r;
      continue;
    }
    if (e->matches(kMathNs, "oMathPara")) {
      push_blocks(content, math_blocks_from_tex(math::omml_element_to_math(*e)));
      continue;
    }
    if (e->matches(kMathNs, "oMath")) {
      std::string tex = math::omml_element_to_tex(*e);
      if (!tex.empty()) push_inline(content, Math{std::move(tex)});
      continue;
    }
    if (!e->ns.is(kWordNs)) continue;
    const std::string_view name = e->local_name;
    // Starts as success, so an element with no branch below is skipped together with its text.
    // This is how deleted and moved-away text (w:del, w:moveFrom) stays out, while w:ins and
    // w:moveTo are read.
    DocResult<void> r;
    if (same_name(name, "r")) {
      auto flags = run_flags(*e, content);
      if (!flags) return std::unexpected(std::move(flags.error()));
      r = read_run(*e, content, *flags);
    } else if (same_name(name, "sdt")) {
      if (const XmlElement* inner = w_child(*e, "sdtContent")) r = read_paragraph_content(*inner, content);
    } else if (same_name(name, "ins") || same_name(name, "moveTo") || same_name(name, "smartTag") ||
               same_name(name, "customXml") || same_name(name, "bdo") || same_name(name, "dir")) {
      r = read_paragraph_content(*e, content);
    } else if (same_name(name, "hyperlink")) {
      r = read_hyperlink(*e, content);
    } else if (same_name(name, "fldSimple")) {
      r = read_simple_field(*e, content);
    } else if (same_name(name, "bookmarkStart")) {
      const auto bookmark = w_attr(*e, "name");
      // Word sets _GoBack by itself to remember the last editing position, so it is no anchor a
      // reader would want.
      if (bookmark && *bookmark != "_GoBack") push_inline(content, Anchor{std::string(*bookmark)});
    }
    if (!r) return r;
  }
  return {};
}

void push_inline(ParagraphContent& content, Inline inline_value) {
  // While a field is open nothing reaches the run directly. Inlines before the "separate" mark are
  // dropped, as they belong to the instruction; later ones wait in the innermost field until it
  // ends.
  if (!content.fields.empty()) {
    OpenField& field = content.fields.back();
    if (field.result_started) field.result.push_back(std::move(inline_value));
    return;
  }
  content.run.push_back(std::move(inline_value));
}

void push_blocks(ParagraphContent& content, std::vector<Block> blocks) {
  if (blocks.empty()) return;
  // Closing the run first keeps the inlines read so far ahead of these blocks. Blocks become a
  // segment at once, even while a field is open.
  close_run(content);
  content.segments.emplace_back(BlockSegment{std::move(blocks)});
}

std::vector<ContentSegment> finish_paragraph_content(ParagraphContent& content) {
  // Fields that never ended are unwound from the innermost out. Each passes its result to the
  // field around it, or drops it if that one has no result yet; the outermost adds its result to
  // the run. Their instructions are not applied, so the text survives without a link.
  while (!content.fields.empty()) {
    OpenField field = std::move(content.fields.back());
    content.fields.pop_back();
    for (Inline& in : field.result) {
      if (!content.fields.empty()) {
        if (content.fields.back().result_started) content.fields.back().result.push_back(std::move(in));
      } else {
        content.run.push_back(std::move(in));
      }
    }
  }
  close_run(content);
  return std::move(content.segments);
}

// Gathers all inlines and all blocks in two lists. Order is kept within each list but not between
// them: inlines, block, inlines comes out as one joined inline list and one block.
SplitSegments split_segments(std::vector<ContentSegment> segments) {
  SplitSegments out;
  for (ContentSegment& s : segments) {
    // The first segment of each kind hands over its whole list.
    if (auto* i = std::get_if<InlineSegment>(&s)) {
      if (out.inlines.empty()) out.inlines = std::move(i->inlines);
      else std::move(i->inlines.begin(), i->inlines.end(), std::back_inserter(out.inlines));
    } else {
      auto& b = std::get<BlockSegment>(s).blocks;
      if (out.blocks.empty()) out.blocks = std::move(b);
      else std::move(b.begin(), b.end(), std::back_inserter(out.blocks));
    }
  }
  return out;
}

// Unlike split_segments, this keeps the order across both kinds: each inline segment becomes a
// paragraph of its own, so text, a box and more text give a paragraph, the box's blocks and a
// second paragraph.
std::vector<Block> segments_to_blocks(std::vector<ContentSegment> segments) {
  std::vector<Block> out;
  for (ContentSegment& s : segments) {
    if (auto* i = std::get_if<InlineSegment>(&s)) {
      out.emplace_back(Paragraph{std::move(i->inlines)});
    } else {
      auto& b = std::get<BlockSegment>(s).blocks;
      std::move(b.begin(), b.end(), std::back_inserter(out));
    }
  }
  return out;
}

}  // namespace dovrel::docx
