# Every third-party library the components link, found once here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
# fmt as the components link it: the header-only form where the library
# is built against another C++ standard library than the system's fmt.
add_library(krel_fmt INTERFACE)
if(KREL_FMT_HEADER_ONLY)
  target_link_libraries(krel_fmt INTERFACE fmt::fmt-header-only)
else()
  target_link_libraries(krel_fmt INTERFACE fmt::fmt)
endif()
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Snowball stemmers (libstemmer-dev ships no pkg-config file).
find_path(STEMMER_INCLUDE_DIR libstemmer.h REQUIRED)
find_library(STEMMER_LIBRARY stemmer REQUIRED)
add_library(Stemmer::Stemmer UNKNOWN IMPORTED)
set_target_properties(Stemmer::Stemmer PROPERTIES IMPORTED_LOCATION ${STEMMER_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${STEMMER_INCLUDE_DIR})
# HTML5 tree construction for the HTML converter's markup repair.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# ICC colour management: embedded profiles to sRGB.
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
# Image output: PNG encoding and JPEG decoding (TurboJPEG reports errors by
# return code, so no longjmp crosses our frames).
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# One-shot DEFLATE decompression where whole streams are inflated at once.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# Correctly rounded decimal-to-double conversion (header only).
find_path(FAST_FLOAT_INCLUDE_DIR fast_float/fast_float.h REQUIRED)
add_library(FastFloat::fast_float INTERFACE IMPORTED)
set_target_properties(FastFloat::fast_float PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${FAST_FLOAT_INCLUDE_DIR})
# The fax decoder behind our own CCITT decoder; the tests also write CCITT
# fixtures with it.
find_package(TIFF REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
# The Daitch-Mokotoff rule table is generated from the rule file inside this
# jar (libcommons-codec-java), read as a ZIP archive: no Java at build time.
find_file(KREL_COMMONS_CODEC_JAR commons-codec.jar PATHS /usr/share/java NO_DEFAULT_PATH REQUIRED)

# Headers only: the extension links no libpython (stable ABI).
set(Python3_EXECUTABLE /usr/bin/python3)
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
# Linear-time regular expressions (the HTML converter's self-closing rewrite).
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# JSON Schema conformance cases (Debian's json-schema-test-suite), read by the validator's tests.
set(KREL_JSON_SCHEMA_TEST_SUITE /usr/share/json-schema-test-suite/tests)
if(NOT EXISTS ${KREL_JSON_SCHEMA_TEST_SUITE}/draft7)
  message(FATAL_ERROR "json-schema-test-suite is not installed (scripts/setup installs it)")
endif()
