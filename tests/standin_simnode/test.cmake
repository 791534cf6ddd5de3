target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_simnode)
target_compile_definitions(${VX_TEST_TARGET} PRIVATE VX_EXAMPLE_BLOCKS_DIR="${CMAKE_SOURCE_DIR}/examples/blocks")
