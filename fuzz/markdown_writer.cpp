// Document models built from bytes through the Markdown writer: valid
// UTF-8 out, the same text twice, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dovrel/markdown.h"
#include "platform/utf8.h"

namespace {

// Reads the model's shape from the input; texts are the input's bytes
// made valid UTF-8, as readers hand them over.
class ModelBytes {
 public:
  ModelBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Blocks are read before notes, so notes get whatever bytes the body leaves. Note ids come from
  // the same four letters as anchors and note references, so two notes can share an id and a
  // reference can lack its note. Note bodies start at depth 1, which lets them be empty.
  dovrel::DocumentModel model() {
    dovrel::DocumentModel m;
    m.blocks = blocks(0);
    const int notes = byte() % 4;
    for (int i = 0; i < notes; ++i) m.notes.push_back(dovrel::Note{id(), blocks(1)});
    return m;
  }

 private:
  // Reached by nesting links, list items, table cells and quotes; a container at this depth is
  // built without children or, for a quote, dropped.
  static constexpr int kMaxDepth = 40;  // past the writer's prefix bound
  static constexpr int kMaxNodes = 4000;

  // Past the end every read gives 0, so counts drawn there are 0 (1 for the top-level blocks,
  // which budget() then stops) and the recursion winds down.
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // One counter serves blocks and inlines across the whole model. The increment comes before the
  // test, so at most 3999 nodes are granted. List items and table slots are not counted
  // themselves; their loops stop at 3 items and 3 by 3 slots.
  bool budget() { return pos_ < size_ && ++nodes_ < kMaxNodes; }

  std::string text() {
    // Read before the room left is measured: reading the length moves on,
    // and the order of a call's arguments is the compiler's choice.
    const std::size_t want = byte() % 32;
    // pos_ stays at or below size_, so the subtraction cannot wrap. With 5 bytes left, a wanted
    // length of 20 becomes 5.
    const std::size_t len = std::min(want, size_ - pos_);
    std::string out = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data_ + pos_), len));
    pos_ += len;
    return out;
  }
  // Four possible ids make matches and duplicates between links, anchors, notes and references
  // frequent.
  std::string id() { return std::string(1, static_cast<char>('a' + byte() % 4)); }

  std::vector<dovrel::Inline> inlines(int depth) {
    std::vector<dovrel::Inline> out;
    const int n = byte() % 6;
    for (int i = 0; i < n && budget(); ++i) {
      switch (byte() % 8) {
        case 0: {
          const std::uint8_t f = byte();
          dovrel::Text t{text()};
          t.bold = f & 1;
          t.italic = f & 2;
          t.strikethrough = f & 4;
          t.code = f & 8;
          out.push_back(std::move(t));
          break;
        }
        case 1: {
          dovrel::Link l;
          l.target.kind = static_cast<dovrel::LinkTarget::Kind>(byte() % 3);
          // An odd byte takes an id, so the target can match an anchor in the model; an even one
          // takes free text, possibly empty.
          l.target.text = byte() % 2 ? id() : text();
          if (depth < kMaxDepth) l.children = inlines(depth + 1);
          out.push_back(std::move(l));
          break;
        }
        case 2: {
          dovrel::Image img{text(), std::nullopt};
          const std::uint8_t s = byte() % 3;
          if (s == 1) img.src = dovrel::ImageSource{dovrel::ImageSource::External{text()}};
          // The asset index is fixed at 0, while model() fills in blocks and notes but no assets.
          if (s == 2) img.src = dovrel::ImageSource{dovrel::ImageSource::Asset{0}};
          out.push_back(std::move(img));
          break;
        }
        case 3:
          out.push_back(dovrel::Anchor{id()});
          break;
        case 4:
          out.push_back(dovrel::NoteRef{id()});
          break;
        case 5:
          out.push_back(dovrel::LineBreak{});
          break;
        case 6:
          out.push_back(dovrel::Math{text()});
          break;
        default:
          out.push_back(dovrel::Checkbox{(byte() & 1) != 0});
          break;
      }
    }
    return out;
  }

  std::vector<dovrel::Block> blocks(int depth) {
    std::vector<dovrel::Block> out;
    // The top level asks for 1 to 4 blocks, deeper levels for 0 to 3, so nested containers may be
    // empty.
    const int n = byte() % 4 + (depth == 0 ? 1 : 0);
    for (int i = 0; i < n && budget(); ++i) {
      switch (byte() % 8) {
        case 0: {
          // Braced initialisers run left to right, so the inlines are read before the last byte,
          // which is passed on unreduced, 0 to 255.
          dovrel::Heading h{inlines(depth), std::nullopt, byte()};
          if (byte() % 2) h.anchor = id();
          out.push_back(std::move(h));
          break;
        }
        case 1:
          out.push_back(dovrel::Paragraph{inlines(depth)});
          break;
        case 2: {
          dovrel::List l;
          l.kind = static_cast<dovrel::ListKind>(byte() % 6);
          // The start is either 0 to 255 or within 255 of the 64-bit maximum. A start of
          // UINT64_MAX with two items makes the second number overflow.
          l.start = byte() % 2 ? byte() : UINT64_MAX - byte();
          const int items = byte() % 4;
          for (int k = 0; k < items; ++k) {
            dovrel::ListItem item;
            if (depth < kMaxDepth) item.blocks = blocks(depth + 1);
            if (byte() % 4 == 0) item.label = text();
            l.items.push_back(std::move(item));
          }
          out.push_back(std::move(l));
          break;
        }
        case 3: {
          dovrel::Table t;
          const int rows = byte() % 4, cols = byte() % 4;
          for (int r = 0; r < rows; ++r) {
            std::vector<dovrel::TableSlot> row;
            for (int c = 0; c < cols; ++c) {
              // Covered slots are placed at random while every cell spans 1 by 1, so no cell's
              // span accounts for them.
              if (byte() % 4 == 0) row.push_back(dovrel::TableSlot{dovrel::TableSlot::Covered{}});
              else row.push_back(dovrel::TableSlot{dovrel::TableSlot::Cell{depth < kMaxDepth ? blocks(depth + 1) : std::vector<dovrel::Block>{}, 1, 1}});
            }
            t.rows.push_back(std::move(row));
          }
          // Drawn independently of the rows, so 2 header rows can meet a table with none.
          t.header_rows = byte() % 3;
          t.single_cell = byte() % 2;
          out.push_back(std::move(t));
          break;
        }
        case 4:
          if (depth < kMaxDepth) out.push_back(dovrel::Quote{blocks(depth + 1)});
          break;
        case 5: {
          dovrel::CodeBlock c{text(), std::nullopt};
          if (byte() % 2) c.language = text();
          out.push_back(std::move(c));
          break;
        }
        case 6:
          out.push_back(dovrel::ThematicBreak{});
          break;
        default:
          out.push_back(dovrel::MathBlock{text()});
          break;
      }
    }
    return out;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int nodes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const dovrel::DocumentModel model = ModelBytes(data, size).model();
  const std::string out = dovrel::render_markdown(model);
  if (!platform::utf8::is_valid(out)) std::abort();
  // Empty output is allowed, as empty input gives a model without blocks or notes.
  if (!out.empty() && out.back() != '\n') std::abort();
  if (dovrel::render_markdown(model) != out) std::abort();
  // Again into a handed-back buffer that still holds a text.
  std::string stale = out + "stale";
  // The buffer's old text is longer than the next output, so any leftover shows up in the
  // comparison below.
  dovrel::recycle_markdown_buffer(std::move(stale));
  if (dovrel::render_markdown(model) != out) std::abort();
  return 0;
}
