#pragma once
// Which handler family an element goes to, by its lower-case tag name.
#include <cstdint>
#include <string_view>

namespace vornet {

enum class TagFamily : std::uint8_t {
  Link,             // a
  InlineFormat,     // emphasis, ruby, keyboard and phrasing tags
  Paragraph,        // p
  Heading,          // h1 to h6
  LineBreak,        // br
  HorizontalRule,   // hr
  Division,         // div, search, hgroup, center, address
  SectionElement,   // q, nav, main, header, footer, aside, article, section, figure, ...
  Embedded,         // svg, math, iframe, audio, video, picture
  Container,        // time, data, body, html
  FormControl,      // form, label, input, ...
  ScriptStyleHead,  // head, style, script
  Caption,          // caption
  Blockquote,       // blockquote
  ListElement,      // ul, ol, li, dl, dt, dd
  Image,            // img
  Graphic,          // graphic
  Table,            // table
  Pre,              // pre
  Code,             // code
  Dropped,          // tr, th, td, thead, tbody, tfoot, wbr, source, template, noscript
  Unknown,          // any other name
};

// Compares by length first, then by bytes; allocates nothing.
TagFamily classify_tag(std::string_view name);

// The part an element plays in a table's layout, for the table passes
// that ask it of every row and cell.
enum class TablePart : std::uint8_t {
  None,
  Cell,     // td, th, cell
  Row,      // tr
  AltRow,   // row
  Section,  // thead, tbody, tfoot
  Column,   // col, colgroup
  Caption,  // caption
  Table,    // table
};

TablePart table_part_of(std::string_view name);

}  // namespace vornet
