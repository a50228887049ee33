# Shortest float spelling in the host Python's repr() layout.
target_sources(platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/float_repr.cpp)
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/float_repr_test.cpp)
# Our shortest digits checked against fmt's, the reference.
target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/shortest_decimal_test.cpp)
