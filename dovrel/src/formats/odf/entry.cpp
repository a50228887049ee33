// The ODF entry: the package, the encryption check, the style sheet and
// the choice of body walker.
#include "formats/odf/context.h"

namespace dovrel::odf {

DocResult<DocumentModel> read_odf(std::string_view data) {
  auto package = Package::open(data);
  if (!package) return std::unexpected(std::move(package.error()));
  auto manifest = package->read_xml_part("META-INF/manifest.xml");
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Tested before the other parts are read, so that an encrypted document is reported as encrypted
  // and not as malformed XML. A package without a manifest passes this test.
  if (*manifest && (*manifest)->find_descendant(kManifestNs, "encryption-data") != nullptr)
    return std::unexpected(DocError::encrypted());
  // The sheet refers into both parsed parts; they live until the return.
  auto styles_part = package->read_xml_part("styles.xml");
  if (!styles_part) return std::unexpected(std::move(styles_part.error()));
  auto content = package->read_xml_part_strict("content.xml");
  if (!content) return std::unexpected(std::move(content.error()));

  OdfStyleSheet sheet;
  // The styles part is optional and is collected first: when content.xml defines a style with the
  // same family and name, its entry replaces the one stored here.
  if (*styles_part)
    for (const XmlNode& node : (*styles_part)->children)
      if (const XmlElement* root = node.element()) collect_odf_styles(sheet, *root);
  for (const XmlNode& node : content->children)
    if (const XmlElement* root = node.element()) collect_odf_styles(sheet, *root);

  const XmlElement* document = nullptr;
  for (const XmlNode& node : content->children) {
    const XmlElement* el = node.element();
    if (el != nullptr && el->matches(kOfficeNs, "document-content")) {
      document = el;
      break;
    }
  }
  const XmlElement* body = document ? document->child(kOfficeNs, "body") : nullptr;
  if (body == nullptr) return std::unexpected(DocError::malformed_in("content.xml", "no office:body"));

  AssetStore assets;
  OdfContext ctx(sheet, *package, assets);
  // The first body child found decides the walker, tried in the order text, spreadsheet,
  // presentation. The walkers share one context, so notes and assets pile up there while the
  // blocks are returned.
  DocResult<std::vector<Block>> blocks = std::vector<Block>{};
  if (const XmlElement* text = body->child(kOfficeNs, "text")) blocks = odf_text_to_blocks(*text, ctx);
  else if (const XmlElement* sheet_body = body->child(kOfficeNs, "spreadsheet")) blocks = read_odf_spreadsheet(*sheet_body, ctx);
  else if (const XmlElement* pres = body->child(kOfficeNs, "presentation")) blocks = odf_presentation_to_blocks(*pres, ctx);
  else
    return std::unexpected(DocError::malformed_in(
        "content.xml", "no recognized office body (text, spreadsheet, or presentation)"));
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  // Notes and assets may be taken only now, because the body walk is what fills them.
  return DocumentModel{std::move(*blocks), std::move(ctx.notes), assets.take_assets()};
}

}  // namespace dovrel::odf
