target_link_libraries(${VX_TEST_TARGET} PRIVATE standin_excel standin_simnode)
# Block attachment reads the simulator's registry values.
set_tests_properties(${VX_TEST_NAME} PROPERTIES RESOURCE_LOCK registry)
