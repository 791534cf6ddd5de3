target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_simnode)
