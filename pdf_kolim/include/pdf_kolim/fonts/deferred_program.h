#pragma once
// A descendant CIDFont's embedded program kept as its loaded stream and
// decoded on first use: codes covered by ToUnicode and /W never read the
// program, and inflating it is most of a CIDFont's load time.
#include <optional>
#include <string>
#include <string_view>

#include "pdf_kolim/fonts/truetype_cmap.h"
#include "pdf_kolim/object.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {

class PdfDocument;

struct DeferredProgram {
  std::string font_name;
  std::string key;  // FontFile2, FontFile3 or FontFile
  ObjectRef ref;
  Object stream;  // as loaded; its document stores streams in the clear
  bool cid_font_type2 = false;
};

struct DecodedProgram {
  std::optional<platform::SharedBytes> program;
  bool from_font_file2 = false;
};

// The descriptor's one font file as a deferred program: none when the
// document encrypts its streams, when more than one font file is named or
// the entry is not a loadable reference (the eager loader handles those
// with its own messages).
std::optional<DeferredProgram> defer_embedded_font_program(const Dictionary& descriptor, std::string_view font_name,
                                                           bool cid_font_type2, PdfDocument& doc);

// The bytes the eager loader would have kept (bare CFF wrapped into
// OpenType), with its messages.
DecodedProgram decode_deferred_program(const DeferredProgram& deferred);

// A CIDFontType2 descendant's cmap from its FontFile2 bytes, when it maps
// anything; a FontFile2 that gave no bytes is decoded once more for its
// message, as the eager loader does.
std::optional<TrueTypeCmap> deferred_truetype_cmap(const DeferredProgram& deferred, const DecodedProgram& decoded);

}  // namespace pdf_kolim
