# The readers of the line formats, and what every file of examples/ and of the
# session tests' data parses to.
target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_simnode)
target_compile_definitions(${VX_TEST_TARGET} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
