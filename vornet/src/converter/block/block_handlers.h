#pragma once
// Block containers and the handlers behind them: sectioning elements,
// divisions, block quotes, details / dialogs / summaries, menus, captions
// outside tables, the document shell, head, horizontal rules, unknown tags,
// figures, form controls and embedded media.
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/context.h"
#include "converter/dom_context.h"
#include "parser/document.h"
#include "vornet/convert.h"

namespace vornet {

// nav, main, aside, header, footer, article, section, menu, dialog,
// details, summary, figure, figcaption, q.
void handle_section_element(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                            const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                            const DomContext& dom);
// div, search, hgroup, center, address.
void handle_div(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_blockquote(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                       const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void handle_caption(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
// head (content left inside it only), script and style.
void handle_script_style_head(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                              const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                              const DomContext& dom);
void handle_horizontal_rule(NodeId node, const ParsedDocument& doc, std::string& out, const ConversionContext& ctx,
                            const DomContext& dom);
void handle_unknown_element(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// figure and figcaption.
void render_figure(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                   const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                   const DomContext& dom);
// The fourteen form tags; false for any other.
bool render_form_control(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                         const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                         const DomContext& dom);
// audio and video.
void render_media(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);
void render_iframe(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                   const ConversionContext& ctx);
void render_picture(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

// The children rendered into a new text, with the backslash line-break fix
// when that style is on.
std::string render_children(NodeId node, const ParsedDocument& doc, const HtmlOptions& options,
                            const ConversionContext& ctx, std::uint64_t depth, const DomContext& dom);

}  // namespace vornet
