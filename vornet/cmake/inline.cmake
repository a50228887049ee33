# Inline handlers: emphasis, ruby, keyboard and phrasing elements, links,
# images and graphics, code, inline SVG and MathML, preserved raw HTML.
target_sources(vornet PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/dispatch.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/emphasis.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/ruby.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/keyboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/phrasing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/inline/link.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/link.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/graphic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/handlers/code_block.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/list/utils.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/media/svg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/media/embedded.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/converter/preserve.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/text/attribute_quote.cpp
)
# Base64 of inline SVG.
target_link_libraries(vornet PRIVATE OpenSSL::Crypto)
target_sources(vornet_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/convert/inline_test.cpp
)
