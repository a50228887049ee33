/*
 * Builds the dictionary of a sound annotation from its settings, leaving out optional entries that
 * are not set.
 */
#include "writer/sound_annotation.h"

#include "pdf_kolim/text_string.h"

namespace pdf_kolim {

Dictionary sound_annotation_dict(const SoundAnnotation& annotation) {
  const Rect& r = annotation.rect;
  Dictionary dict;
  dict.set("Type", Object::name("Annot"));
  dict.set("Subtype", Object::name("Sound"));
  // PDF rectangles hold two corners, not a size: x 10, y 20, width 30, height 40 become 10, 20,
  // 40, 60.
  dict.set("Rect", Object(Array{Object::real(r.x), Object::real(r.y), Object::real(r.x + r.width),
                                 Object::real(r.y + r.height)}));
  dict.set("Name", Object::name(annotation.mic_icon ? "Mic" : "Speaker"));
  if (annotation.contents) dict.set("Contents", Object::string(encode_pdf_text_string(*annotation.contents)));
  // Zero is the default for the flags, so leaving the entry out means the same.
  if (annotation.flags != 0) dict.set("F", Object::integer(annotation.flags));
  if (annotation.title) dict.set("T", Object::string(encode_pdf_text_string(*annotation.title)));
  if (annotation.modified) dict.set("M", Object::string(encode_pdf_text_string(*annotation.modified)));
  return dict;
}

}  // namespace pdf_kolim
