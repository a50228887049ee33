# C exports. Their objects go into the engine and, directly, into the shared
# library, whose link hides every symbol that comes from a static archive.
add_library(pdf_kolim_ffi OBJECT
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/char_list.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/document_warnings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/page_geometry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/strings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/ffi/structured_page.cpp
)
target_include_directories(pdf_kolim_ffi PRIVATE include src)
target_link_libraries(pdf_kolim_ffi PRIVATE platform)
target_sources(pdf_kolim PRIVATE $<TARGET_OBJECTS:pdf_kolim_ffi>)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/ffi_frame_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/ffi_settings_test.cpp
)
