# A page's annotations: the one reader of /Annots, the annotation records,
# and the texts that form-field widgets show.
target_sources(pdf_kolim PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotations/annotation_slots.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotations/form_value_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotations/form_field_texts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotations/annotation_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/document/annotations/link_actions.cpp
)
target_sources(pdf_kolim_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/form_field_texts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_annotations_test.cpp
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/document/form_field_texts_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/page_annotations_test.cpp
  PROPERTIES
  COMPILE_DEFINITIONS "PDF_KOLIM_FIXTURE_ROOT=\"${PROJECT_SOURCE_DIR}/../shared/fixtures\"")
