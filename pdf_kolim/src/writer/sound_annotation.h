#pragma once
// The dictionary of a sound annotation as the annotation writer emits it
// (the sound data stream is written separately).
#include <cstdint>
#include <optional>
#include <string>

#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct SoundAnnotation {
  Rect rect;
  bool mic_icon = false;  // icon Mic, else Speaker
  std::optional<std::string> contents;
  std::uint32_t flags = 0;
  std::optional<std::string> title;
  std::optional<std::string> modified;  // the modification date as written
};

// /Type /Annot, /Subtype /Sound, /Rect, /Name, then /Contents, /F, /T and
// /M when present (/F when the flags are not 0); texts as PDF text strings.
Dictionary sound_annotation_dict(const SoundAnnotation& annotation);

}  // namespace pdf_kolim
