# The toolkit's byte-level operations (pure C++, no Python) and their
# bindings in the _krel module.
add_library(krel_toolkit STATIC
  src/json_repair/validity.cpp
  src/scan/escaped.cpp
  src/text/bytes/base64.cpp
  src/text/unicode/charset.cpp
  src/text/deadline.cpp
  src/text/bytes/digest.cpp
  src/text/bytes/hex.cpp
  src/text/bytes/random.cpp
  src/text/bytes/random_reservoir.cpp
  src/text/bytes/utf16.cpp
  src/text/bytes/utf8_check.cpp
)
target_include_directories(krel_toolkit PUBLIC src)
target_link_libraries(krel_toolkit PUBLIC platform OpenSSL::Crypto)

target_sources(krel PRIVATE
  src/py/_borrow.cpp
  src/py/base64.cpp
  src/py/charset.cpp
  src/py/digest.cpp
  src/py/identifiers.cpp
  src/py/unicode.cpp
  src/py/validity.cpp
)
target_link_libraries(krel PUBLIC krel_toolkit)

target_sources(krel_tests PRIVATE
  tests/toolkit_bytes_test.cpp
)
target_link_libraries(krel_tests PRIVATE krel_toolkit)

# A test-only module beside the real ones in the build tree: it drives the
# frame's shared pieces (iterators, deadlines, panics, conversions) from
# pytest. It is not installed or loaded by the shipped modules.
add_library(krel_testhooks MODULE tests/py_testhooks.cpp)
target_include_directories(krel_testhooks PRIVATE src ${PROJECT_SOURCE_DIR}/dovrel/src)
target_link_libraries(krel_testhooks PRIVATE krel)
set_target_properties(krel_testhooks PROPERTIES
  OUTPUT_NAME "_krel_testhooks.abi3"
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
target_link_options(krel_testhooks PRIVATE -Wl,--exclude-libs,ALL)
