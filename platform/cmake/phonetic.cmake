# Phonetic codes. The Daitch-Mokotoff rule table is generated at build time
# from the rule file inside the reference jar (read as a ZIP archive).
set(_dm_rules ${CMAKE_CURRENT_BINARY_DIR}/generated/phonetic/dm_rules.inc)
add_custom_command(
  OUTPUT ${_dm_rules}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/gen_dm_rules.py --jar ${KREL_COMMONS_CODEC_JAR} --out ${_dm_rules}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen_dm_rules.py ${KREL_COMMONS_CODEC_JAR}
  COMMENT "Generating the Daitch-Mokotoff rule table"
  VERBATIM)
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/ascii_letters.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/soundex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/double_metaphone.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/nysiis.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/daitch_mokotoff.cpp
  ${_dm_rules}
)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/phonetic/daitch_mokotoff.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/generated/phonetic)
target_include_directories(platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/phonetic_test.cpp)
