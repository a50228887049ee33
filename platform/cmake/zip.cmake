# ZIP archives in memory, read through libzip; plain deflated entries are
# inflated whole by zlib when small and by libdeflate otherwise.
target_sources(platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/zip/zip_reader.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/src/zip/central_directory.cpp
                                ${CMAKE_CURRENT_SOURCE_DIR}/src/deflate.cpp)
target_link_libraries(platform PRIVATE PkgConfig::LIBZIP PkgConfig::LIBDEFLATE ZLIB::ZLIB)
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/deflate_test.cpp)
target_link_libraries(platform_tests PRIVATE ZLIB::ZLIB)
