#pragma once
// Writes PowerPoint 97 record streams for tests: records, text atoms and a
// persist-directory layout of a document container, slides and notes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel::testing {

std::string ppt_record(std::uint16_t ver_inst, std::uint16_t type, std::string_view body);
std::string ppt_container(std::uint16_t type, std::string_view children, std::uint16_t instance = 0);
std::string ppt_u32(std::uint32_t v);
// A TextHeaderAtom of `text_type` and a TextCharsAtom of the UTF-16 text.
std::string ppt_text(std::uint8_t text_type, std::u16string_view text);

struct PptSlideText {
  std::u16string title, body, notes;  // empty notes: no notes page
};

// "PowerPoint Document" bytes with a persist directory and slide lists,
// and the matching "Current User" stream.
struct PptStreams {
  std::string document, current_user;
};
// `first_listed` times the first slide is named in the slide list.
PptStreams build_ppt_streams(const std::vector<PptSlideText>& slides, std::size_t first_listed = 1);
// The whole compound file of those streams plus any extra ones.
std::string build_ppt_file(const PptStreams& streams, bool with_current_user = true,
                           const std::vector<std::pair<std::string, std::string>>& extra = {});

}  // namespace dovrel::testing
