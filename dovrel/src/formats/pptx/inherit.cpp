/*
 * Works out the list style of a paragraph from the layers it inherits. Masters and layouts are
 * read through a pruned parse into placeholder entries, a shape is matched to one of these, and
 * resolve_level_style merges the layers from general to specific. load_inherited_styles has to run
 * first for the master and layout to take part.
 */
#include "formats/pptx/context.h"

#include <algorithm>

namespace dovrel::pptx {
namespace {

bool is_title(std::string_view type) { return type == "title" || type == "ctrTitle"; }

ListStyle list_style_of_shape(const XmlElement& shape) {
  // Either element may be absent, and parse_list_style then receives null.
  const XmlElement* body = shape.child(kPresentationNs, "txBody");
  return parse_list_style(body ? body->child(kDrawingNs, "lstStyle") : nullptr);
}

// What masters and layouts are read for: placeholders with their list
// styles and the master's text styles. Bulky parts of no bearing on that
// (fills, fonts, geometry, spacing, prompt paragraphs) stay out of the
// tree; no name looked up below may be among them.
constexpr XmlName kSkippedForStyles[] = {
    {kPresentationNs, "bg"},        {kPresentationNs, "clrMap"},     {kPresentationNs, "clrMapOvr"},
    {kPresentationNs, "sldLayoutIdLst"}, {kPresentationNs, "hf"},   {kPresentationNs, "extLst"},
    {kPresentationNs, "spPr"},      {kPresentationNs, "grpSpPr"},    {kPresentationNs, "nvGrpSpPr"},
    {kPresentationNs, "cNvPr"},     {kPresentationNs, "cNvSpPr"},    {kPresentationNs, "style"},
    {kPresentationNs, "timing"},    {kPresentationNs, "transition"}, {kPresentationNs, "pic"},
    {kDrawingNs, "p"},              {kDrawingNs, "bodyPr"},          {kDrawingNs, "extLst"},
    {kDrawingNs, "lnSpc"},          {kDrawingNs, "spcBef"},          {kDrawingNs, "spcAft"},
    {kDrawingNs, "buClr"},          {kDrawingNs, "buClrTx"},         {kDrawingNs, "buSzPct"},
    {kDrawingNs, "buSzPts"},        {kDrawingNs, "buSzTx"},          {kDrawingNs, "buFont"},
    {kDrawingNs, "buFontTx"},       {kDrawingNs, "tabLst"},          {kDrawingNs, "solidFill"},
    {kDrawingNs, "gradFill"},       {kDrawingNs, "noFill"},          {kDrawingNs, "ln"},
    {kDrawingNs, "latin"},          {kDrawingNs, "ea"},              {kDrawingNs, "cs"},
    {kDrawingNs, "sym"},            {kDrawingNs, "effectLst"},       {kDrawingNs, "highlight"},
};
// The names looked up at any depth; meeting one in a skipped subtree means
// parsing whole.
constexpr XmlName kLookedUpAnywhere[] = {
    {kPresentationNs, "txStyles"}, {kPresentationNs, "spTree"}, {kPresentationNs, "sp"}, {kPresentationNs, "ph"}};
// Trees parsed this way lack their paragraphs, so this suits reading styles only; slides and notes
// are read without it.
constexpr XmlPruning kStylesPruning{kSkippedForStyles, kLookedUpAnywhere};

}  // namespace

const XmlPruning& inherited_styles_pruning() { return kStylesPruning; }

std::optional<PlaceholderInfo> placeholder_of(const XmlElement& shape) {
  const XmlElement* ph = shape.find_descendant(kPresentationNs, "ph");
  if (!ph) return std::nullopt;
  // An absent idx stays unset, which sends match_placeholder straight to the type. A ph with idx 1
  // and no type gives "body" and "1".
  PlaceholderInfo info{std::string(ph->attr(kPresentationNs, "type").value_or("body")), std::nullopt};
  if (const auto idx = ph->attr(kPresentationNs, "idx")) info.idx = std::string(*idx);
  return info;
}

// Order matters, because match_placeholder takes the first entry that fits. Shapes nested in
// groups are included.
std::vector<PlaceholderStyle> collect_placeholders(const XmlElement& shape_tree) {
  std::vector<PlaceholderStyle> out;
  for (const XmlElement& shape : shape_tree.descendants_named(kPresentationNs, "sp")) {
    auto info = placeholder_of(shape);
    if (!info) continue;
    out.push_back(PlaceholderStyle{std::move(*info), list_style_of_shape(shape)});
  }
  return out;
}

DocResult<MasterStyles> load_slide_master(Package& package, std::string_view path) {
  auto part = package.read_xml_part(path, kStylesPruning);
  if (!part) return std::unexpected(std::move(part.error()));
  MasterStyles styles;
  // A master without a readable part gives empty styles and no error, so its layout still loads.
  if (!*part) return styles;
  if (const XmlElement* text_styles = (*part)->find_descendant(kPresentationNs, "txStyles")) {
    styles.title_style = parse_list_style(text_styles->child(kPresentationNs, "titleStyle"));
    styles.body_style = parse_list_style(text_styles->child(kPresentationNs, "bodyStyle"));
    styles.other_style = parse_list_style(text_styles->child(kPresentationNs, "otherStyle"));
  }
  if (const XmlElement* tree = (*part)->find_descendant(kPresentationNs, "spTree"))
    styles.placeholders = collect_placeholders(*tree);
  return styles;
}

// Tries idx, then type, then the first entry that is no title; an idx match wins even if the types
// differ. With entries title and body idx 1, a subTitle with idx 7 fits neither way and gets the
// body entry. A title without a match gets null, not body styles. The result points into entries,
// which must outlive it.
const PlaceholderStyle* match_placeholder(const std::vector<PlaceholderStyle>& entries, const PlaceholderInfo& shape) {
  if (shape.idx)
    for (const auto& entry : entries)
      if (entry.placeholder.idx == shape.idx) return &entry;
  if (is_title(shape.type)) {
    for (const auto& entry : entries)
      if (is_title(entry.placeholder.type)) return &entry;
    return nullptr;
  }
  for (const auto& entry : entries)
    if (entry.placeholder.type == shape.type) return &entry;
  for (const auto& entry : entries)
    if (!is_title(entry.placeholder.type)) return &entry;
  return nullptr;
}

void load_inherited_styles(PptxContext& context) {
  if (!context.load_inherited) return;
  const auto load = std::move(context.load_inherited);
  // Clearing the callback before the call lets the load run at most once per context, even if it
  // fails. A moved-from std::function is not certain to be empty, so it is set to null.
  context.load_inherited = nullptr;
  if (auto r = load(context); !r && !context.inherited_error) context.inherited_error = std::move(r.error());
}

// The order of merging is default style, master text style, master placeholder, layout
// placeholder, then own. Without a placeholder the master gives its other style and the layout is
// passed over.
ListLevelStyle resolve_level_style(const PptxContext& context, const PlaceholderInfo* placeholder,
                                   const ListStyle& own, std::uint64_t level) {
  // Levels beyond the ninth share the last one: level 12 uses index 8. The minimum is taken in 64
  // bits, before the cast could narrow the value.
  const std::size_t l = static_cast<std::size_t>(std::min<std::uint64_t>(level, 8));
  ListLevelStyle style = context.default_text_style[l];
  if (context.master) {
    if (placeholder) {
      style = merge_list_level_style(
          style, (is_title(placeholder->type) ? context.master->title_style : context.master->body_style)[l]);
      if (const auto* hit = match_placeholder(context.master->placeholders, *placeholder))
        style = merge_list_level_style(style, hit->list_style[l]);
    } else {
      style = merge_list_level_style(style, context.master->other_style[l]);
    }
  }
  if (placeholder && context.layout_placeholders)
    if (const auto* hit = match_placeholder(*context.layout_placeholders, *placeholder))
      style = merge_list_level_style(style, hit->list_style[l]);
  return merge_list_level_style(style, own[l]);
}

}  // namespace dovrel::pptx
