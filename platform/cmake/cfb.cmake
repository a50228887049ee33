# Compound files (OLE2 structured storage): our own reader.
target_sources(platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/cfb/compound_file.cpp)
