# The Excel host's picture code, compiled in from the host's sources; WIC
# decodes its PNGs again, crypt32 its Base64.
target_sources(${VX_TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/standins/excelhost/picture.cpp)
target_link_libraries(${VX_TEST_TARGET} PRIVATE windowscodecs crypt32 gdi32)
