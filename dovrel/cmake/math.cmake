# Equations: the TeX writer and its tables, MathML and Office Math to TeX.
target_sources(dovrel PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/math/element_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/math/mathml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/math/omml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/math/tex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shared/math/tex_tables.cpp
)
target_sources(dovrel_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/math/mathml_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/math/omml_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/math/tex_test.cpp
)
