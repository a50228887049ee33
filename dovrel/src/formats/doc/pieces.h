#pragma once
// The Word 97 piece table (Clx) and the document text rebuilt from it in
// the document's code page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "formats/doc/context.h"
#include "platform/encoding/encoding.h"

namespace dovrel::doc {

// The pieces of a PlcPcd; Prm0 values the converter knows become 3-byte
// grpprls appended to `grpprls`.
DocResult<std::vector<DocPiece>> parse_piece_table(std::string_view plcpcd, std::vector<std::string>& grpprls);

// The Clx at fcClx / lcbClx: its Prc grpprls into `grpprls`, then its pieces.
DocResult<std::vector<DocPiece>> parse_clx(std::string_view clx, std::vector<std::string>& grpprls);

// The 8-bit code page of a language id.
platform::encoding::Encoding code_page_of_language(std::uint16_t language);

// Appends the characters of the pieces, up to `total` positions, to
// ctx.chars and ctx.piece_starts. Stops (with a warning) once as many
// characters as the stream has bytes were produced.
void assemble_text(std::string_view word_document, const std::vector<DocPiece>& pieces, std::uint64_t total,
                   platform::encoding::Encoding code_page, WordTextContext& ctx);

}  // namespace dovrel::doc
